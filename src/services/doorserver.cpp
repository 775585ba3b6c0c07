/*
 * Takes calls that member boards pass on by rlogin and turns each into a running door.
 * RunDoorServer listens on the main port and on the members' own ports and starts a child for each
 * connection, while RunDoorCall serves the one on standard input. Both lead to ServeConnection,
 * which reads the handshake, lets Admit match it to a member, claims a line of that board and a
 * node of the server, writes the node's files and starts the door on the socket. A refusal ends
 * only the process serving that call. The member list is read again for each connection, but the
 * listening ports are fixed at the start.
 */
#include "services/doorserver.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/rlogin.h"
#include "platform/signals.h"
#include "platform/tcpconnect.h"
#include "platform/wait.h"
#include "services/guest.h"
#include "services/nodeclaim.h"

namespace gatehouse {

namespace {
constexpr const char* USAGE =
    "Usage: tilehunt --door-server DIR [--port 5513] [--address 127.0.0.1]\n"
    "       tilehunt --door-call DIR       (one connection on standard input and output)\n";
constexpr double REFUSAL_DRAIN_SECONDS = 1;
constexpr const char* MEMBERS_FILE = "members.cfg";

void Log(const std::string& line) {
  platform::LocalTime now = platform::Now();
  std::string text = platform::DateText(now) + " " + platform::TimeText(now).substr(0, 8) + " door-server: " + line + "\n";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// The text is parsed whether or not the read worked; found is what tells an unreadable file from
// one that lists no boards.
MemberList ReadMembers(const std::string& dir, bool& found) {
  std::string bytes;
  found = platform::ReadWholeFile(dir + "/" + MEMBERS_FILE, bytes) == 0;
  return ParseMembers(bytes);
}

// The zero byte first (a client drops a connection that starts with anything else), the
// line, then a close that lets the client read it all.
[[noreturn]] void Refuse(int fd, std::string_view line, const std::string& who, const std::string& why) {
  Log("refused " + who + ": " + why);
  // The zero byte is built by count, because a "\0" literal would convert to an empty string.
  std::string bytes = std::string(1, '\0') + std::string(line) + "\r\n";
  // A short or failed write is let go, since the client is being turned away in any case.
  size_t written = 0;
  (void)platform::WriteAvailable(fd, bytes, written);
  platform::CloseGracefully(fd, REFUSAL_DRAIN_SECONDS);
  platform::EndProcess(0);
}

// The handshake, within HANDSHAKE_SECONDS. Only its own bytes are taken off the connection:
// whatever the client sent after it (a tunnel's client does not wait for our zero byte) is
// the caller's and stays there for the door.
HandshakeStatus AwaitHandshake(int fd, RloginHandshake& handshake, std::string& why) {
  // Handshake bytes already consumed. The parser is given the whole handshake so far on each
  // round, so they have to be kept.
  std::string taken;
  // Set once for the whole handshake: a client that sends one byte at a time gets no extra time.
  double deadline = platform::MonotonicSeconds() + HANDSHAKE_SECONDS;
  for (;;) {
    double left = deadline - platform::MonotonicSeconds();
    if (left <= 0) {
      why = "no whole handshake within " + std::to_string(static_cast<int>(HANDSHAKE_SECONDS)) + " s";
      return HandshakeStatus::MALFORMED;
    }
    if (!platform::WaitForInputOrTimeout({fd}, left)) continue;
    char buffer[RLOGIN_HANDSHAKE_LIMIT];
    size_t count = 0;
    // Peeks only into the room that is left, so the bytes taken and the new ones together never
    // exceed RLOGIN_HANDSHAKE_LIMIT.
    if (platform::PeekAvailable(fd, buffer, sizeof buffer - taken.size(), count) != 0) {
      why = "the connection closed during the handshake";
      return HandshakeStatus::INCOMPLETE;
    }
    std::string seen = taken + std::string(buffer, count);
    HandshakeStatus status = ParseRloginHandshake(seen, handshake);
    if (status == HandshakeStatus::MALFORMED) {
      why = "a malformed handshake: " + handshake.problem;
      return status;
    }
    // handshake.length counts from the first byte of the handshake, so what earlier rounds took is
    // subtracted. With 10 bytes taken, 25 peeked and a length of 30, 20 are consumed and the last
    // 5 stay for the door. While the handshake is incomplete, all peeked bytes belong to it.
    size_t mine = status == HandshakeStatus::COMPLETE ? handshake.length - taken.size() : count;
    if (platform::Consume(fd, mine) != 0) {
      why = "the connection closed during the handshake";
      return HandshakeStatus::INCOMPLETE;
    }
    taken += std::string(buffer, mine);
    if (status == HandshakeStatus::COMPLETE) return status;
  }
}

std::string NodeFile(const std::string& dir, int node, const char* name) {
  return dir + "/node" + std::to_string(node) + "/" + name;
}

// The node's configuration as a BBS writes one: the drop file, the board's name, the sysop.
bool WriteNodeConfig(const std::string& dir, int node, const Member& member) {
  // Node directories are used again by later callers, so this replaces the previous caller's file.
  // Call it only while the node's claim is held.
  std::string text = NodeFile(dir, node, "DOOR.SYS") + "\r\n" + member.boardName + "\r\nDoor\r\nServer\r\n";
  return platform::ReplaceFile(NodeFile(dir, node, "door.cfg"), text, platform::Durability::Unsynced) == 0;
}

// Never returns: each path ends the process or hands it to the door. The order matters. Nothing is
// claimed until the board and the name are accepted, and no node file is written until the node is
// claimed, or two calls could write the same files.
[[noreturn]] void ServeConnection(const std::string& dir, int fd) {
  platform::InstallLineSignals();  // a write to a closed connection fails instead of ending us
  platform::NetAddress peer;
  uint16_t localPort = 0;
  if (platform::PeerOf(fd, peer) != 0 || platform::LocalPortOf(fd, localPort) != 0)
    Refuse(fd, UNKNOWN_BOARD_LINE, "a caller", "not a TCP connection");
  std::string who = platform::NetAddressText(peer);
  RloginHandshake handshake;
  std::string why;
  switch (AwaitHandshake(fd, handshake, why)) {
    case HandshakeStatus::COMPLETE:
      break;
    case HandshakeStatus::INCOMPLETE:
      // The client has already gone, so there is a log line but no refusal to send.
      Log(who + " left: " + why);
      platform::CloseConnection(fd);
      platform::EndProcess(0);
    case HandshakeStatus::MALFORMED:
      Refuse(fd, UNKNOWN_BOARD_LINE, who, why);
  }
  bool found = false;
  // Read for this call, so an edited member list applies to the next caller without a restart. The
  // admission's member points into this list, which therefore has to outlive it.
  const MemberList members = ReadMembers(dir, found);
  Admission admission = Admit(members, handshake, peer, localPort);
  // Without this the log would blame the caller's tag or address when the real cause is the
  // missing list.
  if (!found) admission.why = "there is no " + dir + "/" + MEMBERS_FILE;
  if (!admission.member) Refuse(fd, admission.refusal, who, admission.why);
  const Member& member = *admission.member;
  who += " (" + member.tag + ", " + member.boardName + ")";

  // Relative to the door directory: the lock paths put dir in front, while the door gets it as it
  // stands and is started from dir.
  const std::string boardDir = "boards/" + member.tag;
  // Two limits apply in turn: the board's own number of lines, then the nodes all boards share. A
  // board with 2 nodes has its third simultaneous caller refused even when the server has nodes
  // free. A claim numbered 0 means none was free.
  Claim line = ClaimFirstFree(member.nodes, [&](int n) { return dir + "/" + boardDir + "/line" + std::to_string(n) + ".lock"; });
  if (line.number == 0) Refuse(fd, BOARD_BUSY_LINE, who, "all " + std::to_string(member.nodes) + " of its lines are busy");
  Claim node = ClaimFirstFree(TotalNodes(members), [&](int n) { return dir + "/" + NodeLockPath(n); });
  if (node.number == 0) Refuse(fd, BOARD_BUSY_LINE, who, "every node of the server is busy");

  try {
    WriteGuestDoorSys(NodeFile(dir, node.number, "DOOR.SYS"), node.number, admission.name,
                      {.minutes = member.minutes, .city = member.boardName});
  } catch (const std::exception& e) {
    // The caller sees only the busy line; the real reason goes to the log.
    Refuse(fd, BOARD_BUSY_LINE, who, std::string("cannot write its DOOR.SYS: ") + e.what());
  }
  // Links the pieces: door.cfg names the DOOR.SYS just written and is itself the argument the door
  // is started with.
  if (!WriteNodeConfig(dir, node.number, member)) Refuse(fd, BOARD_BUSY_LINE, who, "cannot write its door.cfg");

  // Handshake taken; then ask for the window size, whose reports the door drops.
  size_t written = 0;
  (void)platform::WriteAvailable(fd, std::string(1, '\0'), written);
  (void)platform::SendUrgent(fd, platform::RLOGIN_WINDOW_REQUEST);
  Log("node " + std::to_string(node.number) + ": " + admission.name + " of board " + member.tag + " (" +
      member.boardName + "), line " + std::to_string(line.number) + ", from " + platform::NetAddressText(peer) +
      ", terminal " + handshake.terminal);

  platform::StartOwnSession();
  // Bytes that followed the handshake are still unread in the socket, so the door receives them as
  // its first input.
  platform::UseAsStandardIo(fd);
  platform::ClearEnvironment("GATEHOUSE_HOME");
  platform::SetEnvironment("PCBNODE", std::to_string(node.number));
  // Has to be said outright: left unset, a TCP socket is taken to speak telnet (see TelnetWanted),
  // but this line carries rlogin.
  platform::SetEnvironment("GATEHOUSE_TELNET", "off");
  platform::SetEnvironment("GATEHOUSE_RLOGIN", "on");
  platform::SetEnvironment("GATEHOUSE_CHARSET", member.charset);
  platform::SetEnvironment("TILEHUNT_BOARD", member.tag);
  platform::SetEnvironment("TILEHUNT_BOARD_SCORES", boardDir);
  platform::ChangeDirectory(dir);  // the door's files are named by absolute paths either way
  // Runs this same program again as the door. Control comes back only when that failed, so the
  // lines below are the error path.
  int failure = platform::RunProgram(platform::OwnProgramPath(), {"tilehunt", NodeFile(dir, node.number, "door.cfg"), "/FD"});
  Log("node " + std::to_string(node.number) + ": cannot start the door: " + std::strerror(failure));
  platform::EndProcess(1);
}

// The whole text must be a number from 1 to 65535: "5513x" fails because parsing stops before the
// end, and 70000 fails the range test, made on an int before the value is narrowed. port is left
// alone on failure.
bool ParsePort(const std::string& text, uint16_t& port) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 1 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// The door directory as an absolute path, made when missing.
std::optional<std::string> DoorDirectory(const std::string& given) {
  if (platform::MakeDirectories(given) != 0) return std::nullopt;
  std::string resolved = platform::AbsolutePath(given);
  if (resolved.empty()) return std::nullopt;
  return resolved;
}

// Returns 2 as the exit status for a wrong command line or setup; a port that cannot be opened
// gives 1 instead. An empty problem prints the usage alone.
int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "door-server: %s\n", problem.c_str());
  std::fputs(USAGE, stderr);
  return 2;
}
}  // namespace

// Finds the board, then checks the peer's address, then the name, and stops at the first that
// fails. Each refusal returns with member unset, which is how ServeConnection recognises it. The
// client gets the same line for an unknown tag and a wrong address; only why, meant for the log,
// tells them apart.
Admission Admit(const MemberList& members, const RloginHandshake& handshake, const platform::NetAddress& peer,
                uint16_t localPort) {
  Admission a;
  a.refusal = UNKNOWN_BOARD_LINE;
  const std::string& user = handshake.serverUser;
  const Member* member = MemberByPort(members, localPort);
  std::string_view name = user;
  if (member) {
    // The port alone has settled the board here, so the tag matters only as something to cut from
    // the front of the name.
    name.remove_prefix(BoardTagLength(name, member->tag));
  } else {
    member = MemberByTag(members, user);
    if (!member) {
      a.why = "no member's tag starts the server user \"" + user + "\"";
      return a;
    }
    name.remove_prefix(BoardTagLength(name, member->tag));
  }
  if (!MemberAllows(*member, peer)) {
    a.why = "board " + member->tag + " does not call from " + platform::NetAddressText(peer);
    return a;
  }
  // Leading blanks are dropped. A name that is empty or all blanks leaves accepted unset and is
  // refused like an unusable one.
  size_t first = name.find_first_not_of(' ');
  std::optional<std::string> accepted;
  if (first != std::string_view::npos) accepted = GuestNameFromText(name.substr(first));
  if (!accepted) {
    a.refusal = NAME_REFUSED_LINE;
    a.why = "board " + member->tag + " sent the name \"" + std::string(name) + "\" (1 to " +
            std::to_string(GUEST_NAME_LIMIT) + " characters)";
    return a;
  }
  a.member = member;
  a.name = *accepted;
  return a;
}

int RunDoorCall(const std::vector<std::string>& arguments) {
  if (arguments.size() != 2) return Usage("");
  std::optional<std::string> dir = DoorDirectory(arguments[1]);
  if (!dir) return Usage("no door directory " + arguments[1]);
  ServeConnection(*dir, platform::STANDARD_INPUT);
}

int RunDoorServer(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return Usage("");
  uint16_t port = DOOR_SERVER_PORT;
  std::string address = "127.0.0.1";
  // Options come in pairs after the mode word (index 0) and the directory (index 1).
  for (size_t i = 2; i < arguments.size(); i += 2) {
    if (i + 1 >= arguments.size()) return Usage(arguments[i] + " needs a value");
    if (arguments[i] == "--port") {
      if (!ParsePort(arguments[i + 1], port)) return Usage("not a port: " + arguments[i + 1]);
    } else if (arguments[i] == "--address") {
      address = arguments[i + 1];
    } else {
      return Usage("unknown option " + arguments[i]);
    }
  }
  // Done after the options are checked, so a mistyped option does not create a directory.
  std::optional<std::string> dir = DoorDirectory(arguments[1]);
  if (!dir) return Usage("cannot make the door directory " + arguments[1]);
  bool found = false;
  MemberList members = ReadMembers(*dir, found);
  if (!found) return Usage("no " + *dir + "/" + MEMBERS_FILE + " (one board a line: tag, from, nodes, minutes, name)");
  // A bad line costs only its own board; the server still starts with the others.
  for (const std::string& error : members.errors) Log(std::string(MEMBERS_FILE) + " " + error + ": left out");

  std::vector<int> listening;
  std::vector<std::string> where;
  auto listen = [&](const std::string& a, uint16_t p) {
    int fd = -1;
    if (int error = platform::ListenTcp(a, p, fd); error != 0) {
      Log("cannot listen on " + a + " port " + std::to_string(p) + ": " + std::strerror(error));
      return false;
    }
    listening.push_back(fd);
    where.push_back(a + ":" + std::to_string(p));
    return true;
  };
  // One port that cannot be opened stops the start, before any call is taken.
  if (!listen(address, port)) return 1;
  // A tunnelled board's port: its SSH server forwards to it on this machine.
  for (const Member& m : members.members)
    if (m.port != 0 && !listen("127.0.0.1", m.port)) return 1;
  std::string ports;
  for (const std::string& w : where) ports += (ports.empty() ? "" : ", ") + w;
  Log("serving " + std::to_string(members.members.size()) + " boards from " + *dir + " on " + ports);

  // The loop never waits for its children, so this has to come before the first one starts, or
  // ended calls would remain as zombies.
  platform::LeaveChildrenUnwaited();
  for (;;) {
    size_t which = 0;
    int fd = -1;
    if (platform::AcceptNext(listening, which, fd) != 0) {
      // Out of descriptors, say: a moment's pause, not a spin.
      platform::WaitForInputOrTimeout({}, 0.1);
      continue;
    }
    int child = -1;
    int error = platform::StartChild(child);
    if (error == 0 && child == 0) {
      // The child needs only its own connection; copies of the listening sockets would keep the
      // ports in use if the server ended during a handshake.
      for (int l : listening) platform::CloseConnection(l);
      ServeConnection(*dir, fd);
    }
    if (error != 0) Log(std::string("cannot start a call: ") + std::strerror(error));
    // The child has its own copy. Keeping this one would use up a descriptor per call and hold the
    // connection open after the door ends. When no child could be started, this is what drops the
    // caller.
    platform::CloseConnection(fd);
  }
}

}  // namespace gatehouse
