// A server's side of TCP: listening, taking connections, telling where they come from, and
// ending one cleanly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::platform {

// An IPv4 or IPv6 address; IPv4 is kept in its IPv6-mapped form (::ffff:a.b.c.d), so that
// one prefix test serves both and a dual-stack socket's peers compare like IPv4 ones.
struct NetAddress {
  std::array<unsigned char, 16> bytes{};
  bool v4 = false;
};
// Dotted IPv4 or IPv6 text; nullopt when it is neither.
std::optional<NetAddress> ParseNetAddress(std::string_view text);
std::string NetAddressText(const NetAddress& address);

// Listens on address:port (a numeric address; "::" or "0.0.0.0" for all), the descriptor
// into fd. Not inherited by programs started later. Returns 0 or an errno value (EINVAL for
// an address that is not numeric).
int ListenTcp(const std::string& address, uint16_t port, int& fd);
// Waits until one of the listening descriptors has a connection and takes it into fd; which
// says whose it was. Returns 0 or an errno value (EINTR when the wait was interrupted,
// EAGAIN when the connection was gone again).
int AcceptNext(const std::vector<int>& listening, size_t& which, int& fd);

// The peer's address and the local port of a connected TCP socket. Return 0 or an errno
// value (EAFNOSUPPORT when fd is a socket but not a TCP/IP one).
int PeerOf(int fd, NetAddress& address);
int LocalPortOf(int fd, uint16_t& port);

// Copies what has arrived into buffer without taking it off the connection (count: how
// much). Returns 0 when some came, EAGAIN when nothing is there, another errno value when the
// connection is closed (EPIPE) or failed.
int PeekAvailable(int fd, char* buffer, size_t size, size_t& count);
// Takes exactly size bytes that PeekAvailable saw off the connection. Returns 0 or an errno
// value (EPIPE when the connection ended first).
int Consume(int fd, size_t size);
// Sends one byte as TCP urgent data. Returns 0 or an errno value.
int SendUrgent(int fd, char byte);
// Ends our side (FIN), reads and drops what the peer still sends for at most drainSeconds
// (so that the close is no reset, and the peer reads everything we sent), then closes.
void CloseGracefully(int fd, double drainSeconds);

}  // namespace gatehouse::platform
