/*
 * Gives a single-threaded server its system calls: sockets come from ListenTcp and
 * AcceptConnection, children from SpawnOnPipes, and their descriptors go into the watches of
 * WaitForEvents, which a loop calls again and again. Signals and descriptors meet in that one
 * wait: a stop signal sets a flag that StopRequested reads, while a child's end just wakes the
 * wait so that ReapChild can collect it. Descriptors handed out belong to the caller until
 * CloseDescriptor. GzipBytes and ReleaseFreeMemory stand apart from the loop.
 */
#include "platform/netserve.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/sharedlibrary.h"

namespace gatehouse::platform {

namespace {

// Written by a signal handler, hence this type. Nothing sets it back to 0, so a stop request stays
// in force.
volatile sig_atomic_t stopSignals = 0;
bool signalsReady = false;
sigset_t outsideMask;  // the mask during a wait: the held signals let through

void OnStop(int) { stopSignals = 1; }
void OnChild(int) {}

void PrepareSignals() {
  if (signalsReady) return;
  signalsReady = true;
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t held;
  sigemptyset(&held);
  for (int s : {SIGCHLD, SIGTERM, SIGINT}) sigaddset(&held, s);
  // outsideMask receives the mask from before the call; the three signals are then taken out of
  // it, so they get through during the wait even if the process was started with them blocked.
  sigprocmask(SIG_BLOCK, &held, &outsideMask);
  for (int s : {SIGCHLD, SIGTERM, SIGINT}) sigdelset(&outsideMask, s);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // SIGCHLD needs a handler, even an empty one: by default it is ignored and would not interrupt
  // ppoll. SA_NOCLDSTOP keeps a child that is merely stopped from waking the wait.
  action.sa_handler = OnChild;
  action.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, nullptr);
}

bool MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 && fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

}  // namespace

int ListenTcp(const std::string& address, int port, int& fd) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || !found) return EADDRNOTAVAIL;
  int error = EADDRNOTAVAIL;
  // The first address that can be both bound and listened on wins; when none can, the error of the
  // last one tried is returned.
  for (addrinfo* a = found; a; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      error = errno;
      continue;
    }
    int on = 1;
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(s, a->ai_addr, a->ai_addrlen) == 0 && listen(s, 128) == 0) {
      freeaddrinfo(found);
      fd = s;
      return 0;
    }
    error = errno;
    close(s);
  }
  freeaddrinfo(found);
  return error;
}

int AcceptConnection(int listener, int& fd, std::string& peer) {
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  int s = accept4(listener, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) return errno == EWOULDBLOCK ? EAGAIN : errno;
  char host[NI_MAXHOST] = "";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&from), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
    host[0] = '\0';
  peer = host;
  // An IPv4 caller on an IPv6 socket is the same address as on an IPv4 one.
  if (peer.rfind("::ffff:", 0) == 0 && peer.find('.') != std::string::npos) peer.erase(0, 7);
  int on = 1;
  // Small writes go out at once instead of waiting for earlier data to be acknowledged.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fd = s;
  return 0;
}

// argv must hold at least the program's path, since args[0] is what gets run.
int SpawnOnPipes(const std::vector<std::string>& argv, const std::vector<std::string>& environment, pid_t& pid,
                 int& toChild, int& fromChild) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return errno;
  if (pipe2(out, O_CLOEXEC) != 0) {
    int error = errno;
    close(in[0]);
    close(in[1]);
    return error;
  }
  std::vector<char*> args, env;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made as 0 and 1 lose close-on-exec, so they survive into the program while the
  // original pipe ends close.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child starts with the signals a program expects: none held, none ignored.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // In a session of its own the child gets no Ctrl-C from the server's terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  int error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // With the server's copy of out[1] left open, fromChild would never report the end of the
  // child's output.
  close(in[0]);
  close(out[1]);
  // Made non-blocking here, not in pipe2, so that the child's own ends stay blocking as programs
  // expect.
  if (error != 0 || !MakeNonBlocking(in[1]) || !MakeNonBlocking(out[0])) {
    close(in[1]);
    close(out[0]);
    return error != 0 ? error : errno;
  }
  toChild = in[1];
  fromChild = out[0];
  return 0;
}

bool ReapChild(pid_t& pid) {
  int status = 0;
  // Takes whichever child has ended. Several exits can merge into one SIGCHLD, so call until it
  // returns false.
  pid_t ended = waitpid(-1, &status, WNOHANG);
  if (ended <= 0) return false;
  pid = ended;
  return true;
}

void SignalChild(pid_t pid, int signal) {
  if (pid > 0) kill(pid, signal);
}

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}

void ShutDownSocket(int fd) {
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

void WaitForEvents(std::vector<Watch>& watches, int milliseconds) {
  PrepareSignals();
  std::vector<pollfd> fds;
  fds.reserve(watches.size());
  for (const Watch& w : watches)
    fds.push_back({w.fd, static_cast<short>((w.read ? POLLIN : 0) | (w.write ? POLLOUT : 0)), 0});
  // 1500 ms becomes 1 s and 500000000 ns.
  timespec limit{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // Swaps the mask and starts waiting in one step, so a signal held until now interrupts the wait
  // at once.
  int ready = ppoll(fds.data(), fds.size(), milliseconds < 0 ? nullptr : &limit, &outsideMask);
  for (size_t i = 0; i < watches.size(); ++i) {
    // On a timeout or a signal ready is 0 or -1, and both flags of each watch are cleared.
    short r = ready > 0 ? fds[i].revents : 0;
    // A hang-up or error counts as readable, so that the caller's next read finds it.
    watches[i].readable = (r & (POLLIN | POLLHUP | POLLERR)) != 0 && watches[i].read;
    watches[i].writable = (r & (POLLOUT | POLLERR | POLLHUP)) != 0 && watches[i].write;
  }
}

bool StopRequested() { return stopSignals != 0; }

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {
// The calls into zlib, filled when the first file is compressed: only the web bridge does.
#define ZLIB_CALLS(X) X(deflateInit2_) X(deflateBound) X(deflate) X(deflateEnd)
// deflateInit2 is a macro in zlib.h, so the table takes the function behind it, and GzipBytes
// passes the version and structure size itself.
TILEHUNT_CALL_TABLE(ZlibCalls, ZLIB_CALLS, TILEHUNT_ZLIB_SONAME)
ZlibCalls zlib;
}  // namespace

std::string GzipBytes(std::string_view bytes) {
  std::string unloaded;
  if (!zlib.Load(unloaded)) return {};
  z_stream z{};
  // 15 + 16: the gzip wrapper around the deflate stream.
  if (zlib.deflateInit2_(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY, ZLIB_VERSION,
                         static_cast<int>(sizeof(z_stream))) != Z_OK)
    return {};
  // Room for the worst case lets a single deflate call with Z_FINISH complete the stream.
  std::string out(zlib.deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int result = zlib.deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  zlib.deflateEnd(&z);
  return result == Z_STREAM_END ? out : std::string();
}

void ReleaseFreeMemory() { malloc_trim(0); }

}  // namespace gatehouse::platform
