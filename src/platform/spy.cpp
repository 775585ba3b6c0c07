/*
 * Lets viewers on the same machine watch a node's text screen and type into it over a Unix socket.
 * Start checks the directory, clears away a dead socket and listens; Service then accepts viewers
 * and gathers their keys into one shared queue, which ReadKey empties one key at a time. Publish
 * sends a new viewer the whole screen and later only what changed since its last update. Sockets
 * are non-blocking, so a slow viewer falls behind instead of holding up the door. A viewer that
 * fails is only marked gone, and DropGone removes it once no loop still uses it.
 */
#include "platform/spy.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/environment.h"

namespace gatehouse::platform {

namespace {
constexpr int BACKLOG = 8;
constexpr size_t READ_CHUNK = 512;
constexpr int READS_PER_SERVICE = 8;  // a viewer that floods us waits for the next round

bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero, which the cleared address supplies: where
  // sun_path has 108 bytes, the longest path accepted has 107.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// Our own directory, or one the sysop made that nobody else can change: otherwise another
// user could put a socket of their own where the sysop's viewer looks.
bool PrepareDirectory(const std::string& directory, std::string& why) {
  if (mkdir(directory.c_str(), 0700) == 0) {
    if (chmod(directory.c_str(), 0700) == 0) return true;
    why = Reason("can not set the permissions of " + directory);
    return false;
  }
  if (errno != EEXIST) {
    why = Reason("can not make the spy directory " + directory);
    return false;
  }
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) {
    why = Reason("can not look at " + directory);
    return false;
  }
  // Write permission is what counts, as it lets others replace the socket: 0755 & 022 is 0 and
  // passes, 0775 & 022 is 020 and is refused.
  if (!S_ISDIR(st.st_mode)) why = directory + " is not a directory";
  else if (st.st_uid != geteuid()) why = directory + " belongs to another user";
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) why = directory + " may be changed by other users";
  else return true;
  return false;
}

// An inode number is unique only within its device, so both must match.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool Retry() { return errno == EINTR; }
bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
}  // namespace

std::string SpyDirectory() {
  std::string named = EnvironmentValue("GATEHOUSE_SPY_DIR");
  if (!named.empty()) return named;
  // Sized by the C library: a buffer on the stack would stay the node's for the whole call.
  char* cwd = getcwd(nullptr, 0);
  // Without a known working directory the path stays relative to it.
  if (cwd == nullptr) return "spy";
  std::string here = cwd;
  std::free(cwd);
  return here == "/" ? "/spy" : here + "/spy";
}

std::string SpySocketPath(const std::string& directory, int node) {
  return directory + "/node" + std::to_string(node) + ".sock";
}

SpyProbe ProbeSpySocket(const std::string& path) {
  struct stat before {};
  // lstat does not follow a symbolic link, so a link is judged as itself and reported as not a
  // socket.
  if (lstat(path.c_str(), &before) != 0) return errno == ENOENT ? SpyProbe::ABSENT : SpyProbe::UNREACHABLE;
  if (!S_ISSOCK(before.st_mode)) return SpyProbe::NOT_A_SOCKET;
  sockaddr_un address;
  if (!SocketAddress(path, address)) return SpyProbe::UNREACHABLE;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return SpyProbe::UNREACHABLE;
  int rc;
  do rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  while (rc != 0 && Retry());
  // Kept at once, because close may change errno.
  int error = rc == 0 ? 0 : errno;
  close(fd);
  // A full backlog still means somebody listens.
  if (rc == 0 || error == EAGAIN || error == EINPROGRESS) return SpyProbe::LIVE;
  if (error == ENOENT) return SpyProbe::ABSENT;
  if (error != ECONNREFUSED) return SpyProbe::UNREACHABLE;
  // Left by a door that was killed. Only the file we tried goes, not one a new door made
  // in the meantime.
  struct stat now {};
  // When a new door has replaced the file, it is left alone and the answer is still ABSENT; the
  // bind in Start then fails on the existing name. ENOENT means that somebody else removed the
  // file first, which is just as good.
  if (lstat(path.c_str(), &now) == 0 && SameFile(before, now) && unlink(path.c_str()) != 0 && errno != ENOENT)
    return SpyProbe::UNREACHABLE;
  return SpyProbe::ABSENT;
}

// One connection. epoll holds its bare address as the event's data, so it lives on the heap, where
// growth of viewers_ does not move it.
struct SpyServer::Viewer {
  int fd = -1;
  bool fresh = true;  // has nothing of the screen yet
  bool gone = false;
  // Whether EPOLLOUT is asked for; it also tells Flush that this viewer had fallen behind.
  bool watchingWrite = false;
  TextScreen known;  // what it has once `out` is delivered
  SpyCursor cursor;
  std::string out;  // one update at most: nothing is added until it has gone
  size_t sent = 0;
  SpyDecoder in;
};

SpyServer::SpyServer() = default;
// Defined here, where Viewer is a complete type that its owning pointers can delete.
SpyServer::~SpyServer() { Stop(); }

bool SpyServer::Start(const std::string& directory, int node, std::string& why) {
  Stop();
  std::string path = SpySocketPath(directory, node);
  sockaddr_un address;
  // Checked before PrepareDirectory, so that a path too long to bind leaves no new directory
  // behind.
  if (!SocketAddress(path, address)) {
    why = "the spy socket's path is too long: " + path;
    return false;
  }
  if (!PrepareDirectory(directory, why)) return false;
  switch (ProbeSpySocket(path)) {
    case SpyProbe::ABSENT: break;
    case SpyProbe::LIVE: why = "another door is serving " + path; return false;
    case SpyProbe::NOT_A_SOCKET: why = path + " is in the way and is not a socket"; return false;
    case SpyProbe::UNREACHABLE: why = Reason("can not check " + path); return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    why = Reason("can not make the spy socket");
    return false;
  }
  // Owner-only from the moment the name exists, not just after a chmod.
  mode_t previous = umask(0177);
  // The kernel gives the socket file 0777 less the umask: 0777 & ~0177 is 0600. The umask belongs
  // to the whole process, so it is put back straight after.
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int bindError = errno;
  umask(previous);
  struct stat st {};
  if (bound != 0) {
    errno = bindError;
    why = Reason("can not bind " + path);
  } else if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &st) != 0) {
    why = Reason("can not set the permissions of " + path);
    unlink(path.c_str());
  } else if (listen(fd, BACKLOG) != 0) {
    why = Reason("can not listen on " + path);
    unlink(path.c_str());
  } else {
    listener_ = fd;
    path_ = path;
    // Device and inode identify the file made here, so that Stop can tell it from a later one of
    // the same name.
    device_ = st.st_dev;
    inode_ = st.st_ino;
    poller_ = epoll_create1(EPOLL_CLOEXEC);
    // The null pointer marks events of the listener; those of a viewer carry its address.
    epoll_event ev{.events = EPOLLIN, .data = {.ptr = nullptr}};
    if (poller_ >= 0 && epoll_ctl(poller_, EPOLL_CTL_ADD, listener_, &ev) == 0) return true;
    why = Reason("can not watch " + path);
    Stop();
    return false;
  }
  close(fd);
  return false;
}

void SpyServer::Stop() {
  for (auto& v : viewers_) close(v->fd);
  viewers_.clear();
  keys_.clear();
  if (poller_ >= 0) close(poller_);
  poller_ = -1;
  if (listener_ >= 0) {
    close(listener_);
    struct stat st {};
    // The name may by now belong to another door's socket, which must stay.
    if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) unlink(path_.c_str());
  }
  listener_ = -1;
  path_.clear();
  published_ = nullptr;
  owed_ = false;
  listenerPausedAt_ = -1;
}

void SpyServer::Watch(Viewer& v, bool wantWrite) {
  if (v.watchingWrite == wantWrite) return;
  epoll_event ev{.events = EPOLLIN | EPOLLRDHUP | (wantWrite ? EPOLLOUT : 0u), .data = {.ptr = &v}};
  // A viewer whose events can no longer be changed might never be flushed, so it is given up.
  if (epoll_ctl(poller_, EPOLL_CTL_MOD, v.fd, &ev) == 0) v.watchingWrite = wantWrite;
  else v.gone = true;
}

void SpyServer::Accept() {
  for (;;) {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (Retry()) continue;
      if (!WouldBlock() && errno != ECONNABORTED) {
        // Out of descriptors: the knock stays pending and would wake the door at once,
        // again and again. Stop listening for a second instead.
        epoll_event ev{.events = 0, .data = {.ptr = nullptr}};
        epoll_ctl(poller_, EPOLL_CTL_MOD, listener_, &ev);
        listenerPausedAt_ = MonotonicSeconds();
      }
      return;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's identity, so the viewer cannot claim another: only the door's
    // own effective user and root are let in.
    bool allowed = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
                   (peer.uid == geteuid() || peer.uid == 0);
    if (!allowed || viewers_.size() >= MAX_VIEWERS) {
      close(fd);
      continue;
    }
    auto v = std::make_unique<Viewer>();
    v->fd = fd;
    epoll_event ev{.events = EPOLLIN | EPOLLRDHUP, .data = {.ptr = v.get()}};
    if (epoll_ctl(poller_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    viewers_.push_back(std::move(v));
    // Makes the next Publish run even if the screen has not changed, since this viewer has nothing
    // yet.
    owed_ = true;
  }
}

void SpyServer::Read(Viewer& v) {
  char buffer[READ_CHUNK];
  // At most 8 reads of 512 bytes, 4096 in all, for one viewer at a time. What is left stays
  // readable, so the next epoll_wait reports it again.
  for (int round = 0; round < READS_PER_SERVICE && !v.gone; ++round) {
    ssize_t n = recv(v.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && Retry()) continue;
    if (n < 0 && WouldBlock()) return;
    if (n <= 0) {
      v.gone = true;
      return;
    }
    v.in.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    while (std::optional<SpyMessage> m = v.in.Next()) {
      if (m->type != SpyType::KEY) {
        v.gone = true;  // a viewer only types
        return;
      }
      // Keys beyond the limit are dropped, but the viewer stays connected.
      if (keys_.size() < MAX_KEYS) keys_.push_back(std::move(m->key));
    }
    if (v.in.Broken()) v.gone = true;
    // A read that did not fill the buffer has most likely emptied the socket, so another recv is
    // saved.
    if (static_cast<size_t>(n) < sizeof buffer) return;
  }
}

// Sends what is left of the update. When the socket is full, out and sent stay as they are and
// EPOLLOUT brings Service back here to go on from that byte.
void SpyServer::Flush(Viewer& v) {
  while (v.sent < v.out.size() && !v.gone) {
    ssize_t n = send(v.fd, v.out.data() + v.sent, v.out.size() - v.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      v.sent += static_cast<size_t>(n);
    } else if (n < 0 && WouldBlock()) {
      Watch(v, true);
      return;
    } else if (!(n < 0 && Retry())) {
      v.gone = true;
    }
  }
  v.out.clear();
  v.sent = 0;
  if (v.watchingWrite && !v.gone) {
    Watch(v, false);
    owed_ = true;  // it fell behind: what changed meanwhile is still to come
  }
}

void SpyServer::DropGone() {
  std::erase_if(viewers_, [this](const std::unique_ptr<Viewer>& v) {
    if (!v->gone) return false;
    // Must come before the close, while the descriptor still names this socket.
    epoll_ctl(poller_, EPOLL_CTL_DEL, v->fd, nullptr);
    close(v->fd);
    return true;
  });
}

void SpyServer::Service() {
  if (poller_ < 0) return;
  // The listener's pause is over after a second; if epoll refuses the change, the time stays set
  // and the next call tries again.
  if (listenerPausedAt_ >= 0 && MonotonicSeconds() - listenerPausedAt_ >= 1) {
    epoll_event ev{.events = EPOLLIN, .data = {.ptr = nullptr}};
    if (epoll_ctl(poller_, EPOLL_CTL_MOD, listener_, &ev) == 0) listenerPausedAt_ = -1;
  }
  // Room for an event from the listener and from a full set of viewers; the timeout of 0 below
  // keeps the call from waiting.
  epoll_event events[MAX_VIEWERS + 1];
  int count;
  do count = epoll_wait(poller_, events, static_cast<int>(MAX_VIEWERS + 1), 0);
  while (count < 0 && Retry());
  for (int i = 0; i < count; ++i) {
    auto* v = static_cast<Viewer*>(events[i].data.ptr);
    if (v == nullptr) {
      Accept();
      continue;
    }
    if ((events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) Read(*v);
    if ((events[i].events & EPOLLOUT) != 0) Flush(*v);
  }
  // Only after the loop, since a later entry in events could still point to a viewer removed
  // earlier.
  DropGone();
}

void SpyServer::Publish(const TextScreen& screen) {
  if (viewers_.empty()) return;
  // Nothing to do for the same screen at the same generation, unless a viewer is new or has just
  // caught up.
  if (!owed_ && published_ == &screen && publishedGeneration_ == screen.Generation()) return;
  published_ = &screen;
  publishedGeneration_ = screen.Generation();
  owed_ = false;
  SpyCursor cursor = CursorOf(screen);
  for (auto& p : viewers_) {
    Viewer& v = *p;
    // An update must go out whole before the next is made, because the next is a difference from
    // it. Changes skipped here are covered later, when the difference is taken against the screen
    // of that time.
    if (!v.out.empty()) Flush(v);
    if (v.gone || !v.out.empty()) continue;  // still busy with the last update
    std::string update;
    if (v.fresh) {
      update = EncodeHello() + EncodeWholeScreen(screen) + EncodeCursor(cursor);
    } else {
      update = EncodeScreenDiff(v.known, screen);
      if (cursor != v.cursor) update += EncodeCursor(cursor);
    }
    if (update.empty()) continue;
    // Recorded before delivery, which holds because out is either delivered in full or the viewer
    // is dropped.
    v.known = screen;
    v.cursor = cursor;
    v.fresh = false;
    v.out = std::move(update);
    Flush(v);
  }
  DropGone();
}

std::string SpyServer::ReadKey() {
  // The sockets are looked at only when the queue is empty, and without waiting; an empty result
  // means that no key has come.
  if (keys_.empty()) Service();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace gatehouse::platform
