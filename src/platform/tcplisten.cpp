/*
 * Wraps the socket calls a server needs and mostly hands failures back as returned errno values.
 * Addresses go through one 16-byte form in both directions: ListenTcp parses text into it before
 * binding, and PeerOf turns a socket address into it, so configured and actual peers can be
 * compared byte for byte. PeekAvailable and Consume work as a pair: the caller looks at waiting
 * bytes, decides how many are its own and removes just those. Nothing is remembered between calls.
 */
#include "platform/tcplisten.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/wait.h"

namespace gatehouse::platform {

namespace {
constexpr unsigned char V4_MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
constexpr int BACKLOG = 1024;

// Reads every family but AF_INET as IPv6, so the caller has to rule out others first, as PeerOf
// does.
NetAddress FromSockaddr(const sockaddr_storage& s) {
  NetAddress a;
  if (s.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(s);
    std::memcpy(a.bytes.data(), V4_MAPPED, 12);
    std::memcpy(a.bytes.data() + 12, &in.sin_addr, 4);
  } else {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(s);
    std::memcpy(a.bytes.data(), &in6.sin6_addr, 16);
  }
  a.v4 = std::memcmp(a.bytes.data(), V4_MAPPED, 12) == 0;
  return a;
}
}  // namespace

std::optional<NetAddress> ParseNetAddress(std::string_view text) {
  if (text.size() > INET6_ADDRSTRLEN) return std::nullopt;
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string z(text);
  NetAddress a;
  in_addr v4{};
  if (inet_pton(AF_INET, z.c_str(), &v4) == 1) {
    std::memcpy(a.bytes.data(), V4_MAPPED, 12);
    std::memcpy(a.bytes.data() + 12, &v4, 4);
    a.v4 = true;
    return a;
  }
  if (inet_pton(AF_INET6, z.c_str(), a.bytes.data()) != 1) return std::nullopt;
  a.v4 = std::memcmp(a.bytes.data(), V4_MAPPED, 12) == 0;
  return a;
}

std::string NetAddressText(const NetAddress& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.v4)
    inet_ntop(AF_INET, address.bytes.data() + 12, text, sizeof text);
  else
    inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
  return text;
}

int ListenTcp(const std::string& address, uint16_t port, int& fd) {
  fd = -1;
  std::optional<NetAddress> parsed = ParseNetAddress(address);
  if (!parsed) return EINVAL;
  sockaddr_storage s{};
  socklen_t size = 0;
  if (parsed->v4) {
    auto& in = reinterpret_cast<sockaddr_in&>(s);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    std::memcpy(&in.sin_addr, parsed->bytes.data() + 12, 4);
    size = sizeof in;
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(s);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    std::memcpy(&in6.sin6_addr, parsed->bytes.data(), 16);
    size = sizeof in6;
  }
  int made = socket(s.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (made < 0) return errno;
  int on = 1;
  // Lets a restarted server bind its port while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(made, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(made, reinterpret_cast<sockaddr*>(&s), size) != 0 || listen(made, BACKLOG) != 0) {
    // Saved before close, which may overwrite errno.
    int error = errno;
    close(made);
    return error;
  }
  fd = made;
  return 0;
}

int AcceptNext(const std::vector<int>& listening, size_t& which, int& fd) {
  fd = -1;
  std::vector<pollfd> polled;
  for (int l : listening) polled.push_back({l, POLLIN, 0});
  if (int ready = poll(polled.data(), polled.size(), -1); ready <= 0) return ready < 0 ? errno : EINTR;
  for (size_t i = 0; i < polled.size(); ++i) {
    // The first ready descriptor wins; others stay ready and are found by the next call's poll.
    if (!(polled[i].revents & POLLIN)) continue;
    which = i;
    fd = accept4(listening[i], nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? errno : 0;
  }
  return EAGAIN;
}

int PeerOf(int fd, NetAddress& address) {
  sockaddr_storage s{};
  socklen_t size = sizeof s;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&s), &size) != 0) return errno;
  if (s.ss_family != AF_INET && s.ss_family != AF_INET6) return EAFNOSUPPORT;
  address = FromSockaddr(s);
  return 0;
}

int LocalPortOf(int fd, uint16_t& port) {
  sockaddr_storage s{};
  socklen_t size = sizeof s;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&s), &size) != 0) return errno;
  if (s.ss_family == AF_INET)
    port = ntohs(reinterpret_cast<sockaddr_in&>(s).sin_port);
  else if (s.ss_family == AF_INET6)
    port = ntohs(reinterpret_cast<sockaddr_in6&>(s).sin6_port);
  else
    return EAFNOSUPPORT;
  return 0;
}

int PeekAvailable(int fd, char* buffer, size_t size, size_t& count) {
  count = 0;
  ssize_t n;
  do {
    n = recv(fd, buffer, size, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    count = static_cast<size_t>(n);
    return 0;
  }
  if (n == 0) return EPIPE;  // the connection ended
  // Both names for "nothing there" become EAGAIN, so callers test one value.
  return errno == EWOULDBLOCK ? EAGAIN : errno;
}

int Consume(int fd, size_t size) {
  char sink[512];
  while (size > 0) {
    // Taken in pieces of at most 512 bytes, never beyond size: 1200 goes as 512, 512 and 176 when
    // all of it is there.
    ssize_t n = recv(fd, sink, size < sizeof sink ? size : sizeof sink, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return EPIPE;
    if (n < 0) return errno;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE.
int SendUrgent(int fd, char byte) { return send(fd, &byte, 1, MSG_OOB | MSG_NOSIGNAL) == 1 ? 0 : errno; }

void CloseGracefully(int fd, double drainSeconds) {
  shutdown(fd, SHUT_WR);
  // Fixed once before the loop, so a peer that keeps sending cannot stretch the drain.
  double deadline = MonotonicSeconds() + drainSeconds;
  char sink[512];
  for (;;) {
    double left = deadline - MonotonicSeconds();
    if (left <= 0 || !WaitForInputOrTimeout({fd}, left)) break;
    ssize_t n = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
  close(fd);
}

}  // namespace gatehouse::platform
