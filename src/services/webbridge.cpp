/*
 * Serves the page over HTTP and joins WebSockets to call programs through pipes, in a single loop
 * around one wait. Bytes from a caller gather in a connection's in buffer, are unwrapped from
 * their frames into input and written to the program; the program's output is framed into out and
 * written to the socket. Handlers do not remove a connection: they mark it by closing its
 * descriptor or setting closeWhenSent, and the loop's next sweep drops it. Programs are tracked
 * apart from connections, because they may outlast them and must still be signalled and reaped.
 */
#include "services/webbridge.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>

#include "platform/descriptor.h"
#include "platform/environment.h"
#include "platform/explain.h"
#include "platform/netserve.h"
#include "services/webpage.h"
#include "services/webprotocol.h"

namespace gatehouse::web {

namespace {


constexpr int REQUEST_IDLE_MS = 15000;   // an HTTP connection with no request for this long goes
constexpr int CLOSING_MS = 2000;         // the close handshake's longest wait
constexpr int HANG_UP_GRACE_MS = 3000;   // from the connection's end to SIGTERM for the door
constexpr int KILL_AFTER_MS = 10000;     // and to SIGKILL
constexpr int STOP_LIMIT_MS = 12000;     // a stopping server waits this long for its doors
// Compared before a read and not within it, so a queue can pass the limit by what one read or
// frame brings.
constexpr size_t BUFFER_LIMIT = 65536;   // queued bytes in one direction before reading waits
constexpr size_t READ_SIZE = 16384;
constexpr int CONNECTIONS_IN_ALL = 1024;

constexpr uint16_t CLOSE_NORMAL = 1000, CLOSE_GOING_AWAY = 1001, CLOSE_PROTOCOL = 1002, CLOSE_TOO_BIG = 1009,
                   CLOSE_TRY_LATER = 1013;

// A connection moves forward only: HTTP to SOCKET at the upgrade, SOCKET to CLOSING once a close
// frame is queued.
enum class State { HTTP, SOCKET, CLOSING };

// One caller's socket with its buffers and pipes. An fd of -1 means the socket is closed and the
// next sweep in Run removes the entry.
struct Connection {
  int fd = -1;
  std::string peer;
  State state = State::HTTP;
  std::string in;
  std::string out;
  std::string_view body;      // an asset's bytes still to send after out (the page outlives us)
  // Once set, no further bytes are read and no further request is handled; the sweep closes the
  // socket when out and body are empty.
  bool closeWhenSent = false;
  int64_t deadline = 0;       // HTTP: idle limit; CLOSING: the handshake's limit
  int64_t lastHeard = 0;
  int64_t nextBeat = 0;
  // Stays set through CLOSING, so a call holds its place in the limits until its connection is
  // removed.
  bool call = false;          // counted as a call (a WebSocket)
  pid_t pid = -1;             // the call program, while it runs
  int toChild = -1, fromChild = -1;
  std::string input;          // the caller's bytes on their way to the call program
};

// When a call program is to be signalled. A time of 0 means no signal is due, either because the
// call still runs or because the signal was sent.
struct Child {
  int64_t termAt = 0;  // 0 while its connection lasts
  int64_t killAt = 0;
};

// Owns the listener, the connections and the record of running programs. Everything happens on one
// thread inside Run, so the methods share these without locks, but a handler that blocked would
// hold up all callers.
class Bridge {
 public:
  explicit Bridge(const BridgeSettings& settings) : settings_(settings) {}
  int Run();

 private:
  void Accept(int64_t now);
  void ReadSocket(Connection& c, int64_t now);
  void HandleRequests(Connection& c, int64_t now);
  void Answer(Connection& c, const Request& request);
  void Upgrade(Connection& c, const Request& request, int64_t now);
  void HandleFrames(Connection& c, int64_t now);
  void ReadChild(Connection& c, int64_t now);
  void WriteChild(Connection& c);
  void WriteSocket(Connection& c, int64_t now);
  void StartClosing(Connection& c, uint16_t code, std::string_view reason, int64_t now);
  void HangUp(Connection& c, int64_t now);
  void Timers(Connection& c, int64_t now);
  void ReapAndSignal(int64_t now);
  int NextWake(int64_t now) const;
  int CountFrom(const std::string& peer, bool callsOnly) const;

  // A reference, so the settings must outlive the bridge.
  const BridgeSettings& settings_;
  Page page_;
  int listener_ = -1;
  std::vector<std::unique_ptr<Connection>> connections_;
  // By process id. An entry stays until the process is reaped, which may be well after its
  // connection went.
  std::map<pid_t, Child> children_;
  // Raised in Upgrade and lowered only in Run's sweep, by the connection's call flag, so the two
  // must change together.
  int calls_ = 0;
};

// Content-Length gives the body's size even when headOnly keeps the body back, as HTTP has it for
// HEAD.
void Respond(Connection& c, std::string_view status, const std::string& headers, std::string_view body,
             bool headOnly, bool keepAlive) {
  c.out += "HTTP/1.1 ";
  c.out += status;
  c.out += "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\n";
  if (!keepAlive) c.out += "Connection: close\r\n";
  c.out += "\r\n";
  if (!headOnly) c.body = body;
  c.closeWhenSent = !keepAlive;
}

void Plain(Connection& c, std::string_view status, std::string_view text, bool keepAlive, bool headOnly = false) {
  Respond(c, status, "Content-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n", text, headOnly,
          keepAlive);
}

// Closed sockets still waiting for the sweep are not counted against their address.
int Bridge::CountFrom(const std::string& peer, bool callsOnly) const {
  int n = 0;
  for (const auto& c : connections_)
    if (c->fd >= 0 && c->peer == peer && (!callsOnly || c->call)) ++n;
  return n;
}

void Bridge::Accept(int64_t now) {
  int fd;
  std::string peer;
  // The total is tested before accepting, so when the server is full new callers are left waiting
  // at the listener instead of being taken and dropped.
  while (static_cast<int>(connections_.size()) < CONNECTIONS_IN_ALL &&
         platform::AcceptConnection(listener_, fd, peer) == 0) {
    // The newcomer is not in the list yet, hence >=: with a limit of 32, the 33rd connection is
    // closed without an answer.
    if (CountFrom(peer, false) >= settings_.connectionsPerAddress) {
      platform::CloseDescriptor(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->peer = peer;
    c->deadline = now + REQUEST_IDLE_MS;
    connections_.push_back(std::move(c));
  }
}

void Bridge::ReadSocket(Connection& c, int64_t now) {
  char buffer[READ_SIZE];
  size_t count = 0;
  if (platform::PeerGone(platform::ReadAvailable(c.fd, buffer, sizeof buffer, count))) {
    // The door is hung up before the entry is marked closed, so its signal times start now and not
    // at the next sweep.
    HangUp(c, now);
    platform::CloseDescriptor(c.fd);
    c.fd = -1;
    return;
  }
  if (count == 0) return;
  c.in.append(buffer, count);
  c.lastHeard = now;
  if (c.state == State::HTTP) HandleRequests(c, now);
  else HandleFrames(c, now);
}

void Bridge::HandleRequests(Connection& c, int64_t now) {
  // One request at a time: the next is read once the answer to this one has gone.
  while (c.state == State::HTTP && c.out.empty() && c.body.empty() && !c.closeWhenSent) {
    Request request;
    size_t used = 0;
    HeadResult head = ParseRequestHead(c.in, request, used);
    if (head == HeadResult::INCOMPLETE) return;
    if (head == HeadResult::BAD) {
      Plain(c, "400 Bad Request", "Bad request.\n", false);
      c.in.clear();
      return;
    }
    c.in.erase(0, used);
    c.deadline = now + REQUEST_IDLE_MS;
    if (!request.Header("upgrade").empty()) Upgrade(c, request, now);
    else Answer(c, request);
  }
}

void Bridge::Answer(Connection& c, const Request& request) {
  bool keepAlive = request.KeepAlive();
  bool head = request.method == "HEAD";
  if (request.method != "GET" && !head) {
    Respond(c, "405 Method Not Allowed", "Allow: GET, HEAD\r\nContent-Type: text/plain\r\n", "GET or HEAD only.\n",
            false, false);
    return;
  }
  // A request with a body is not one the page makes; its body is not read.
  if (!request.Header("content-length").empty() || !request.Header("transfer-encoding").empty()) {
    // The connection must close here: on one kept alive, the unread body would be parsed as the
    // next request.
    Plain(c, "400 Bad Request", "No request bodies here.\n", false);
    return;
  }
  const Asset* asset = page_.Find(request.path);
  if (!asset) {
    Plain(c, "404 Not Found", "Not found.\n", keepAlive, head);
    return;
  }
  bool gzip = !asset->gzip.empty() && request.HeaderHasToken("accept-encoding", "gzip");
  std::string headers = "Content-Type: " + asset->type + "\r\n";
  headers += asset->immutable ? "Cache-Control: public, max-age=31536000, immutable\r\n" : "Cache-Control: no-cache\r\n";
  // Sent with the plain form too whenever a compressed one exists, so a cache does not hand gzip
  // bytes to a client that did not ask for them.
  if (!asset->gzip.empty()) headers += "Vary: Accept-Encoding\r\n";
  if (gzip) headers += "Content-Encoding: gzip\r\n";
  Respond(c, "200 OK", headers, gzip ? asset->gzip : asset->plain, head, keepAlive);
}

// Turns an HTTP connection into a call. Refusals before the switch are HTTP answers; after it, the
// browser is speaking WebSocket, so trouble is told in a frame followed by a close.
void Bridge::Upgrade(Connection& c, const Request& request, int64_t now) {
  std::string problem = UpgradeProblem(request);
  if (problem.empty() && !OriginAllowed(request.Header("origin"), request.Header("host"), settings_.origins))
    problem = "this page may not open calls here (its Origin is not the web node's)";
  if (!problem.empty()) {
    Plain(c, "403 Forbidden", "Refused: " + problem + ".\n", false);
    c.in.clear();
    return;
  }
  c.out += "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           AcceptKey(request.Header("sec-websocket-key")) + "\r\n\r\n";
  c.state = State::SOCKET;
  c.lastHeard = now;
  c.nextBeat = now + HEARTBEAT_MS;
  // Counted before the limits are tested, so a call turned away is taken off again by the sweep
  // like any other.
  c.call = true;
  ++calls_;

  // Too many calls: said in words, as the door says that all its lines are busy.
  std::string_view busy;
  // Both counts already include this call, hence >: with 64 allowed, the 64th passes and the 65th
  // is told the lines are busy.
  if (calls_ > settings_.calls) busy = "All the web node's lines are busy. Please call again later.\r\n";
  else if (CountFrom(c.peer, true) > settings_.callsPerAddress)
    busy = "Too many calls from your address at once. Please call again later.\r\n";
  if (!busy.empty()) {
    c.out += ServerFrame(Opcode::BINARY, busy);
    StartClosing(c, CLOSE_TRY_LATER, "busy", now);
    return;
  }

  std::vector<std::string> environment;
  for (const std::string& name : settings_.passEnvironment) {
    std::string value = platform::EnvironmentValue(name);
    // A variable that is unset or empty is left out rather than passed on empty.
    if (!value.empty()) environment.push_back(name + "=" + value);
  }
  environment.push_back("QUERY_STRING=" + request.query);
  environment.push_back("REMOTE_ADDR=" + c.peer);
  int error = platform::SpawnOnPipes(settings_.program, environment, c.pid, c.toChild, c.fromChild);
  if (error != 0) {
    std::fprintf(stderr, "web-node: %s cannot be run: %s\n", settings_.program[0].c_str(),
                 platform::SystemErrorText(error).c_str());
    // With no process id, HangUp finds no program to set signal times for.
    c.pid = -1;
    c.out += ServerFrame(Opcode::BINARY, "The game cannot be started here just now. Please call again later.\r\n");
    StartClosing(c, CLOSE_TRY_LATER, "no door", now);
    return;
  }
  // Programs are reaped only at the top of Run's loop, so even one that ended at once has its
  // entry before it is looked for.
  children_[c.pid] = Child{};
  HandleFrames(c, now);  // keys sent with the upgrade
}

void Bridge::HandleFrames(Connection& c, int64_t now) {
  // Frames are still read while CLOSING, because the browser's own close frame is what ends the
  // handshake early.
  while (c.state != State::HTTP && !c.in.empty()) {
    Frame frame;
    size_t used = 0;
    FrameResult r = ParseClientFrame(c.in, frame, used);
    if (r == FrameResult::INCOMPLETE) return;
    if (r != FrameResult::COMPLETE) {
      c.in.clear();
      StartClosing(c, r == FrameResult::TOO_LARGE ? CLOSE_TOO_BIG : CLOSE_PROTOCOL, "bad frame", now);
      return;
    }
    c.in.erase(0, used);
    switch (frame.opcode) {
      case Opcode::TEXT:
      case Opcode::BINARY:
      case Opcode::CONTINUATION:
        // Text and binary frames are treated alike, as a plain run of bytes; where one message
        // ends and the next begins is not passed on. Once the program's input is closed, keys are
        // dropped.
        if (c.state == State::SOCKET && c.toChild >= 0) c.input += frame.payload;
        break;
      case Opcode::PING:
        if (c.state == State::SOCKET) c.out += ServerFrame(Opcode::PONG, frame.payload);
        break;
      case Opcode::PONG:
        break;
      case Opcode::CLOSE:
        // In SOCKET the browser closes first and our close frame is the reply; in CLOSING ours is
        // already queued and this is the browser's reply. Either way the socket goes once out is
        // sent.
        if (c.state == State::SOCKET) StartClosing(c, CLOSE_NORMAL, "", now);
        c.in.clear();
        c.closeWhenSent = true;
        return;
    }
    if (c.input.size() > BUFFER_LIMIT) return;  // the rest waits until the door has taken this
  }
}

void Bridge::ReadChild(Connection& c, int64_t now) {
  char buffer[READ_SIZE];
  size_t count = 0;
  int result = platform::ReadAvailable(c.fromChild, buffer, sizeof buffer, count);
  // Framed before the end is looked at, so the door's last words go out ahead of the close frame.
  if (count > 0) c.out += ServerFrame(Opcode::BINARY, std::string_view(buffer, count));
  if (platform::PeerGone(result)) StartClosing(c, CLOSE_NORMAL, "The call has ended.", now);
}

void Bridge::WriteChild(Connection& c) {
  size_t written = 0;
  int result = platform::WriteAvailable(c.toChild, c.input, written);
  c.input.erase(0, written);
  if (platform::PeerGone(result)) {
    // Only the input side is closed. The output pipe is still read, so what the door wrote before
    // it stopped reading can reach the caller.
    platform::CloseDescriptor(c.toChild);
    c.toChild = -1;
    c.input.clear();
  }
  // An emptied string keeps its storage, so what a large paste took is given back here.
  if (c.input.empty() && c.input.capacity() > READ_SIZE) c.input.shrink_to_fit();
}

void Bridge::WriteSocket(Connection& c, int64_t now) {
  size_t written = 0, sent = 0;
  int result = 0;
  if (!c.out.empty()) {
    result = platform::WriteAvailable(c.fd, c.out, written);
    c.out.erase(0, written);
    sent += written;
    if (c.out.empty() && c.out.capacity() > READ_SIZE) c.out.shrink_to_fit();
  }
  // The body follows only when the headers have gone completely; writing it earlier would put its
  // bytes in the middle of them.
  if (result == 0 && c.out.empty() && !c.body.empty()) {
    result = platform::WriteAvailable(c.fd, c.body, written);
    c.body.remove_prefix(written);
    sent += written;
  }
  // A slow line that takes what is sent is not idle: a 56k caller needs some 20 s for the page.
  if (sent > 0 && c.state != State::SOCKET)
    c.deadline = std::max(c.deadline, now + (c.state == State::HTTP ? REQUEST_IDLE_MS : CLOSING_MS));
  if (platform::PeerGone(result)) {
    // What is left can't be delivered. Emptying both lets the sweep close the socket, and its
    // HangUp then ends the door.
    c.out.clear();
    c.body = {};
    c.closeWhenSent = true;
  }
}

// The first reason given stands; later calls change nothing. Output already queued stays ahead of
// the close frame, so the caller still sees it.
void Bridge::StartClosing(Connection& c, uint16_t code, std::string_view reason, int64_t now) {
  if (c.state == State::CLOSING) return;
  HangUp(c, now);
  c.out += CloseFrame(code, reason);
  c.state = State::CLOSING;
  c.deadline = now + CLOSING_MS;
}

// The call's end for the door: its input ends (which the door takes as the caller gone), and
// signals follow if it does not go by itself.
void Bridge::HangUp(Connection& c, int64_t now) {
  platform::CloseDescriptor(c.toChild);
  platform::CloseDescriptor(c.fromChild);
  c.toChild = c.fromChild = -1;
  c.input.clear();
  // The id is cleared after the first hang-up, so a repeated call does not push the signals back.
  // A hang-up at 50000 sets SIGTERM for 53000 and SIGKILL for 60000.
  if (c.pid > 0) {
    auto child = children_.find(c.pid);
    if (child != children_.end()) child->second = Child{now + HANG_UP_GRACE_MS, now + KILL_AFTER_MS};
    c.pid = -1;
  }
}

void Bridge::Timers(Connection& c, int64_t now) {
  if (c.fd < 0) return;
  if (c.state == State::SOCKET) {
    // With a beat every 2000 ms and a limit of 6000, about three beats go unanswered before the
    // call is given up. Whatever the browser sends counts as an answer, as ReadSocket notes the
    // time of any bytes.
    if (now - c.lastHeard >= LINK_LOST_MS) {
      // Nothing came back, not even the answer to a ping: the link is gone.
      HangUp(c, now);
      platform::CloseDescriptor(c.fd);
      c.fd = -1;
      return;
    }
    if (now >= c.nextBeat) {
      c.out += ServerFrame(Opcode::PING, "");
      c.out += ServerFrame(Opcode::TEXT, "");
      // Counted from now and not from the beat that was due, so a late wake sends one beat and not
      // a burst to catch up.
      c.nextBeat = now + HEARTBEAT_MS;
    }
  } else if (now >= c.deadline) {
    if (c.state == State::CLOSING) HangUp(c, now);
    platform::CloseDescriptor(c.fd);
    c.fd = -1;
  }
}

void Bridge::ReapAndSignal(int64_t now) {
  // Ended programs are reaped first, so the loop below does not signal an id that the system may
  // have given to another process.
  pid_t pid;
  while (platform::ReapChild(pid)) children_.erase(pid);
  for (auto& [id, child] : children_) {
    if (child.termAt != 0 && now >= child.termAt) {
      platform::SignalChild(id, SIGTERM);
      // Zeroed so that the signal is sent once and NextWake stops waking for it.
      child.termAt = 0;
    }
    if (child.killAt != 0 && now >= child.killAt) {
      platform::SignalChild(id, SIGKILL);
      child.killAt = 0;
    }
  }
}

// How long the wait may last before some timer is due; -1 when nothing is timed. A time already
// past gives 0, so next 1500 at now 2000 returns at once, and no timed wait is longer than a
// minute.
int Bridge::NextWake(int64_t now) const {
  int64_t next = -1;
  auto consider = [&](int64_t at) {
    if (at > 0 && (next < 0 || at < next)) next = at;
  };
  for (const auto& c : connections_) {
    if (c->state == State::SOCKET) {
      consider(c->nextBeat);
      consider(c->lastHeard + LINK_LOST_MS);
    } else {
      consider(c->deadline);
    }
  }
  for (const auto& [id, child] : children_) {
    consider(child.termAt);
    consider(child.killAt);
  }
  if (next < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(next - now, 0, 60000));
}

// Each round runs timers and removals first, then builds the watches, waits, and handles what
// came. Removal happens only before the watches are built, so connections keep their places while
// events are matched to them.
int Bridge::Run() {
  if (std::string problem = page_.Load(settings_.page); !problem.empty()) {
    std::fprintf(stderr, "web-node: the page cannot be read: %s\n", problem.c_str());
    return 2;
  }
  platform::ReleaseFreeMemory();  // what reading and compressing the page took and let go
  if (int error = platform::ListenTcp(settings_.address, settings_.port, listener_); error != 0) {
    std::fprintf(stderr, "web-node: cannot serve on %s port %d: %s\n", settings_.address.c_str(), settings_.port,
                 platform::SystemErrorText(error).c_str());
    return 2;
  }
  std::vector<platform::Watch> watches;
  int64_t stopUntil = 0;
  while (true) {
    int64_t now = platform::MonotonicMilliseconds();
    // Entered once, as stopUntil is not zero afterwards. Idle HTTP connections go in this round's
    // sweep; others finish the answer they are sending.
    if (platform::StopRequested() && stopUntil == 0) {
      stopUntil = now + STOP_LIMIT_MS;
      platform::CloseDescriptor(listener_);
      listener_ = -1;
      for (auto& c : connections_) {
        if (c->state == State::SOCKET) StartClosing(*c, CLOSE_GOING_AWAY, "The web node is stopping.", now);
        else c->closeWhenSent = true;
      }
      // Must follow the StartClosing calls above, whose HangUp sets the longer times. This brings
      // SIGTERM forward to the ReapAndSignal just below, and SIGKILL to three seconds from now.
      for (auto& [id, child] : children_) child = Child{now, now + HANG_UP_GRACE_MS};
    }
    ReapAndSignal(now);
    for (auto& c : connections_) Timers(*c, now);

    // Connections done with go, and with the last of them the memory of the burst.
    size_t before = connections_.size();
    std::erase_if(connections_, [&](const std::unique_ptr<Connection>& c) {
      bool sent = c->out.empty() && c->body.empty();
      if (c->fd >= 0 && sent && c->closeWhenSent) {
        platform::CloseDescriptor(c->fd);
        c->fd = -1;
      }
      if (c->fd >= 0) return false;
      // Catches calls whose socket was lost without a hang-up, so no door is left without its
      // signal times.
      HangUp(*c, now);
      if (c->call) --calls_;
      return true;
    });
    if (connections_.empty() && before > 0) {
      connections_.shrink_to_fit();
      watches = {};
      platform::ReleaseFreeMemory();
    }
    // Leaves as soon as the last caller and door are gone, or at the limit, when doors still
    // running are killed.
    if (stopUntil != 0 && ((connections_.empty() && children_.empty()) || now >= stopUntil)) {
      for (auto& [id, child] : children_) platform::SignalChild(id, SIGKILL);
      return 0;
    }

    watches.clear();
    // The order of the watches is a contract with the loop after the wait: the listener, then for
    // each connection its socket, the program's output and the program's input, the last two only
    // when wanted.
    if (listener_ >= 0 && connections_.size() < static_cast<size_t>(CONNECTIONS_IN_ALL))
      watches.push_back({listener_, true, false});
    for (const auto& c : connections_) {
      bool sending = !c->out.empty() || !c->body.empty();
      // Reading waits while what came is still to be handled: the door has not taken the
      // keys, or the answer to the last request is still going out.
      bool room = c->in.size() <= BUFFER_LIMIT && c->input.size() <= BUFFER_LIMIT && !c->closeWhenSent;
      watches.push_back({c->fd, room, sending});
      // With more than 64 KB queued for a slow caller the door's output is left in its pipe, so a
      // full pipe slows the door instead of filling memory here.
      if (c->fromChild >= 0) watches.push_back({c->fromChild, c->out.size() <= BUFFER_LIMIT, false});
      if (c->toChild >= 0 && !c->input.empty()) watches.push_back({c->toChild, false, true});
    }
    platform::WaitForEvents(watches, NextWake(now));
    now = platform::MonotonicMilliseconds();

    size_t w = 0;
    // The same test as when the watches were built, and nothing in between changes it. The index
    // moves past the listener only if the listener was watched, whether or not it is readable.
    if (listener_ >= 0 && connections_.size() < static_cast<size_t>(CONNECTIONS_IN_ALL) && watches[w++].readable)
      Accept(now);
    // Only the connections that were watched (Accept appends new ones after them).
    size_t watched = connections_.size();
    for (size_t i = 0; i < watched && w < watches.size(); ++i) {
      Connection& c = *connections_[i];
      if (watches[w].fd != c.fd) break;
      platform::Watch socket = watches[w++];
      platform::Watch fromChild{-1, false, false}, toChild{-1, false, false};
      // The program's watches are optional, so they are recognised by descriptor. They are taken
      // before any handler runs, because a handler may close the pipes and set both to -1.
      if (w < watches.size() && watches[w].fd == c.fromChild && c.fromChild >= 0) fromChild = watches[w++];
      if (w < watches.size() && watches[w].fd == c.toChild && c.toChild >= 0) toChild = watches[w++];
      if (fromChild.readable) ReadChild(c, now);
      if (toChild.writable) WriteChild(c);
      if (socket.readable && c.fd >= 0) ReadSocket(c, now);
      // Also tried when a handler has just queued something, so an answer or the door's output
      // need not wait for another round.
      if (c.fd >= 0 && (socket.writable || !c.out.empty())) WriteSocket(c, now);
      // Takes up a request that arrived while the previous answer was still being sent; its bytes
      // are already here, so the socket may not become readable again for it.
      if (c.fd >= 0 && c.state == State::HTTP && c.out.empty() && c.body.empty() && !c.in.empty())
        HandleRequests(c, now);
      // Keys that ReadSocket unwrapped in this round go to the door now, which also makes room for
      // the frames handled next.
      if (c.toChild >= 0 && !c.input.empty()) WriteChild(c);
      // Resumes frames that HandleFrames left in c.in when the door's queue was over its limit.
      if (c.fd >= 0 && c.state != State::HTTP && !c.in.empty() && c.input.size() <= BUFFER_LIMIT)
        HandleFrames(c, now);
    }
  }
}

// Empty parts are dropped, so "a,,b," gives a and b, and an empty text gives no parts.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string part = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return parts;
}

constexpr const char* BRIDGE_USAGE =
    "usage: tilehunt --web-bridge [--address A] [--port P] --page DIR [--origin LIST] [--calls N]\n"
    "                             [--calls-per-address N] [--pass-env LIST] -- PROGRAM [ARGUMENTS]\n";

}  // namespace

int RunBridge(const BridgeSettings& settings) { return Bridge(settings).Run(); }

int RunWebBridge(const std::vector<std::string>& arguments) {
  BridgeSettings settings;
  size_t i = 1;
  // Accepts a whole number from 1 to 65535 with nothing after it, for ports and call limits alike.
  // On failure the setting keeps its old value.
  auto number = [&](const std::string& text, int& into) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return false;
    into = value;
    return true;
  };
  for (; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Ends the options, so the program's own arguments may begin with dashes without being read as
    // ours.
    if (option == "--") {
      ++i;
      break;
    }
    if (i + 1 >= arguments.size()) {
      std::fprintf(stderr, "tilehunt --web-bridge: %s needs a value\n%s", option.c_str(), BRIDGE_USAGE);
      return 2;
    }
    const std::string& value = arguments[++i];
    bool good = true;
    if (option == "--address") settings.address = value;
    else if (option == "--port") good = number(value, settings.port);
    else if (option == "--page") settings.page = value;
    else if (option == "--origin") settings.origins = SplitList(value);
    else if (option == "--calls") good = number(value, settings.calls);
    else if (option == "--calls-per-address") good = number(value, settings.callsPerAddress);
    else if (option == "--pass-env") settings.passEnvironment = SplitList(value);
    else good = false;
    if (!good) {
      std::fprintf(stderr, "tilehunt --web-bridge: %s %s is not understood\n%s", option.c_str(), value.c_str(),
                   BRIDGE_USAGE);
      return 2;
    }
  }
  // The min matters when there are no arguments at all: i starts at 1, past the end of an empty
  // list. Without "--" the program comes out empty and the usage text follows.
  settings.program.assign(arguments.begin() + static_cast<std::ptrdiff_t>(std::min(i, arguments.size())),
                          arguments.end());
  if (settings.page.empty() || settings.program.empty()) {
    std::fputs(BRIDGE_USAGE, stderr);
    return 2;
  }
  // Leaves an address at its call limit at least eight connections for fetching the page. With 40
  // calls allowed the limit becomes 48; with the default 8 it stays at 32.
  settings.connectionsPerAddress = std::max(settings.connectionsPerAddress, settings.callsPerAddress + 8);
  return RunBridge(settings);
}

}  // namespace gatehouse::web
