// The web node's two protocols, as text in and text out: an HTTP/1.1 request head and the
// WebSocket frames that follow an upgrade. Everything here comes from the network and is
// bounded; nothing touches a descriptor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::web {

constexpr size_t REQUEST_HEAD_LIMIT = 8192;     // a longer head is refused
constexpr size_t FRAME_PAYLOAD_LIMIT = 65536;   // a caller's keys never come in larger frames

struct Request {
  std::string method;
  std::string path;   // the target before '?', not decoded
  std::string query;  // after '?', as sent
  std::string version;  // HTTP/1.1 or HTTP/1.0
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

  // The first header of the name (lower case), or empty.
  std::string_view Header(std::string_view name) const;
  // Whether a comma-separated header holds the token, ignoring case.
  bool HeaderHasToken(std::string_view name, std::string_view token) const;
  // Whether the connection stays open for another request after the answer.
  bool KeepAlive() const;
};

enum class HeadResult { INCOMPLETE, COMPLETE, BAD };

// Parses one request head at the start of bytes; used is its length with the blank line.
// INCOMPLETE while the blank line has not come (BAD once more than REQUEST_HEAD_LIMIT bytes
// came without it).
HeadResult ParseRequestHead(std::string_view bytes, Request& request, size_t& used);

// Why an upgrade to a WebSocket is refused (empty when it is a valid one).
std::string UpgradeProblem(const Request& request);

// The Sec-WebSocket-Accept value for a Sec-WebSocket-Key.
std::string AcceptKey(std::string_view key);

// Hex digits of the SHA-1 of bytes (also the page's content names).
std::string Sha1Hex(std::string_view bytes);

// Whether a browser page from origin (the Origin header, "scheme://host[:port]") may open the
// web node's WebSocket: its host and port are the Host header's (the page's own host), or one
// of allowed ("host[:port]" or "scheme://host[:port]"; without a port any port matches). No
// Origin at all (a program, not a page) is allowed.
bool OriginAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed);

enum class Opcode : uint8_t { CONTINUATION = 0, TEXT = 1, BINARY = 2, CLOSE = 8, PING = 9, PONG = 10 };

struct Frame {
  Opcode opcode = Opcode::BINARY;
  bool final = true;
  std::string payload;  // unmasked
};

enum class FrameResult { INCOMPLETE, COMPLETE, BAD, TOO_LARGE };

// One frame from a browser at the start of bytes (masked, as a client must send them); used
// is its length.
FrameResult ParseClientFrame(std::string_view bytes, Frame& frame, size_t& used);

// A frame from the server (unmasked, final).
std::string ServerFrame(Opcode opcode, std::string_view payload);

// A close frame with its status code and reason.
std::string CloseFrame(uint16_t code, std::string_view reason);

}  // namespace gatehouse::web
