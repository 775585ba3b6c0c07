#include "platform/tcpconnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/wait.h"

namespace gatehouse::platform {

// The last colon divides the text, so "[::1]:2323" gives "[::1]" and "2323", and the brackets are
// then stripped. On false, host and port keep their old values.
bool SplitHostAndPort(std::string_view address, std::string& host, std::string& port) {
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view h = address.substr(0, colon), p = address.substr(colon + 1);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  if (h.empty() || p.empty()) return false;
  host = std::string(h);
  port = std::string(p);
  return true;
}

namespace {
// One address tried: the connect runs without blocking and is waited for in poll(), until
// the deadline (monotonic seconds) or a hang-up.
int ConnectOne(const addrinfo& a, double deadline, int& error) {
  int fd = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      error = errno;
      close(fd);
      return -1;
    }
    int result = 0;
    for (;;) {
      double left = deadline - MonotonicSeconds();
      if (HangupReceived()) result = EINTR;
      else if (left <= 0) result = ETIMEDOUT;
      else if (!WaitForOutputRoom(fd, left)) continue;  // the time, or a signal: looked at above
      break;
    }
    socklen_t size = sizeof result;
    if (result == 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size);
    if (result != 0) {
      error = result;
      close(fd);
      return -1;
    }
  }
  // The line is read and written like the BBS's own connections: blocking, polled first.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
}  // namespace

int ConnectTcp(const std::string& host, const std::string& port, double timeoutSeconds, int& fd,
               std::string& resolveError) {
  fd = -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
    resolveError = gai_strerror(r);
    return EINVAL;
  }
  // One deadline for every address: a name with many addresses waits no longer than one.
  const double deadline = MonotonicSeconds() + timeoutSeconds;
  int error = ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr && fd < 0 && error != EINTR && MonotonicSeconds() < deadline; a = a->ai_next)
    fd = ConnectOne(*a, deadline, error);
  freeaddrinfo(found);
  return fd >= 0 ? 0 : error;
}

void CloseConnection(int fd) { close(fd); }

}  // namespace gatehouse::platform
