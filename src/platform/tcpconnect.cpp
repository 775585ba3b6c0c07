/*
 * Turns a host and port into a connected, blocking TCP descriptor. ConnectTcp resolves the name
 * and hands the addresses in turn to ConnectOne until one yields a descriptor; failure comes back
 * as -1 with an errno value in error. SplitHostAndPort stands apart and only cuts up text.
 */
#include "platform/tcpconnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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
// One address tried: the connect runs without blocking and is waited for in poll().
int ConnectOne(const addrinfo& a, double timeoutSeconds, int& error) {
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
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = poll(&p, 1, static_cast<int>(timeoutSeconds * 1000));
    } while (ready < 0 && errno == EINTR);
    // Zero from poll() means the time ran out. A ready socket may equally have failed to connect,
    // so SO_ERROR decides: 0 is success.
    int result = ready == 0 ? ETIMEDOUT : 0;
    socklen_t size = sizeof result;
    if (ready > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size);
    if (ready < 0) result = errno;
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

int ConnectTcp(const std::string& host, const std::string& port, double timeoutSeconds, int& error,
               std::string& resolveError) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (int r = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); r != 0) {
    error = EINVAL;
    resolveError = gai_strerror(r);
    return -1;
  }
  int fd = -1;
  // Each failed attempt overwrites this, so the caller sees the error of the last address tried.
  error = ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) fd = ConnectOne(*a, timeoutSeconds, error);
  freeaddrinfo(found);
  return fd;
}

void CloseConnection(int fd) { close(fd); }

}  // namespace gatehouse::platform
