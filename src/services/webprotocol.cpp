/*
 * Turns received bytes into Request and Frame values, tests whether an upgrade and its origin are
 * acceptable, and builds the accept key and the frames sent back. Both parsers read from the start
 * of the caller's buffer and keep no state: INCOMPLETE means call again with the same bytes and
 * more, and on COMPLETE used tells how many bytes were taken. Sha1 serves AcceptKey directly and
 * the page's hashed names through Sha1Hex.
 */
#include "services/webprotocol.h"

#include <array>
#include <cctype>

namespace gatehouse::web {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool TokenCharacters(std::string_view s) {
  // Methods and header names both pass through here. Refusing blanks makes ParseRequestHead reject
  // "Host : x" as well as a folded header line, which starts with a blank.
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c >= 0x7f || c == ':') return false;
  return true;
}

std::array<uint8_t, 20> Sha1(std::string_view bytes) {
  uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::string message(bytes);
  uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  // Padding is a 0x80 byte, zeros up to 56 modulo 64, then the bit count in 8 bytes, high byte
  // first. A 3-byte message fills one block (3+1+52+8 = 64); a 56-byte one no longer fits and
  // takes two.
  message += '\x80';
  while (message.size() % 64 != 56) message += '\0';
  for (int i = 7; i >= 0; --i) message += static_cast<char>((bits >> (i * 8)) & 0xff);
  auto rotate = [](uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
  for (size_t block = 0; block < message.size(); block += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
      // Read as unsigned, since a plain char of 0x80 or more could sign-extend and spoil the upper
      // bits of the word.
      const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + i * 4);
      w[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 80; ++i) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
      else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
      else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
      else f = b ^ c ^ d, k = 0xCA62C1D6;
      uint32_t t = rotate(a, 5) + f + e + k + w[i];
      e = d, d = c, c = rotate(b, 30), b = a, a = t;
    }
    // The block's result is added to the running state, so blocks must be taken in order.
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
  }
  std::array<uint8_t, 20> digest{};
  // High byte first: byte 5 of the digest is h[1] shifted right by 16.
  for (int i = 0; i < 20; ++i) digest[i] = static_cast<uint8_t>(h[i / 4] >> (24 - (i % 4) * 8));
  return digest;
}

// "host[:port]" of an origin or an allowed entry, the scheme dropped, in lower case.
std::string HostPart(std::string_view s) {
  size_t scheme = s.find("://");
  if (scheme != std::string_view::npos) s.remove_prefix(scheme + 3);
  size_t slash = s.find('/');
  if (slash != std::string_view::npos) s = s.substr(0, slash);
  return Lower(s);
}

// Splits "host[:port]" (an IPv6 host in brackets); port is empty when none is given.
void SplitHostPort(const std::string& hostPort, std::string& host, std::string& port) {
  size_t colon = hostPort.rfind(':');
  size_t bracket = hostPort.rfind(']');
  // A colon before the closing bracket belongs to the IPv6 address: "[::1]" has no port,
  // "[::1]:8080" splits into "[::1]" and "8080".
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    host = hostPort;
    port.clear();
  } else {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
}

}  // namespace

std::string_view Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return {};
}

bool Request::HeaderHasToken(std::string_view name, std::string_view token) const {
  // Goes through all headers of the name, because a list may be spread over repeated lines; Header
  // stops at the first one.
  for (const auto& [key, value] : headers) {
    if (key != name) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t comma = rest.find(',');
      // Without a comma, comma is npos and substr takes the whole rest, the last item.
      if (SameIgnoringCase(Trim(rest.substr(0, comma)), token)) return true;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return false;
}

bool Request::KeepAlive() const {
  // "close" wins even when "keep-alive" is listed too; HTTP/1.0 stays open only if it asks.
  if (HeaderHasToken("connection", "close")) return false;
  return version == "HTTP/1.1" || HeaderHasToken("connection", "keep-alive");
}

HeadResult ParseRequestHead(std::string_view bytes, Request& request, size_t& used) {
  size_t end = bytes.find("\r\n\r\n");
  // The limit counts the blank line: a head of 8192 bytes passes, one of 8193 is BAD. Without a
  // blank line, up to 8192 bytes are INCOMPLETE and more are BAD, which bounds what a caller has
  // to buffer.
  if (end == std::string_view::npos || end + 4 > REQUEST_HEAD_LIMIT)
    return bytes.size() > REQUEST_HEAD_LIMIT || (end != std::string_view::npos) ? HeadResult::BAD
                                                                                 : HeadResult::INCOMPLETE;
  used = end + 4;
  // Clears what an earlier head left, as headers are appended below. After BAD the request may be
  // partly filled and must not be used.
  request = Request{};
  std::string_view head = bytes.substr(0, end);
  size_t lineEnd = head.find("\r\n");
  std::string_view line = head.substr(0, lineEnd);
  head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);

  size_t space1 = line.find(' ');
  size_t space2 = space1 == std::string_view::npos ? space1 : line.find(' ', space1 + 1);
  // Exactly two blanks must part the line into method, target and version; a third one is BAD.
  if (space2 == std::string_view::npos || line.find(' ', space2 + 1) != std::string_view::npos) return HeadResult::BAD;
  std::string_view method = line.substr(0, space1);
  std::string_view target = line.substr(space1 + 1, space2 - space1 - 1);
  std::string_view version = line.substr(space2 + 1);
  if (!TokenCharacters(method) || (version != "HTTP/1.1" && version != "HTTP/1.0")) return HeadResult::BAD;
  if (target.empty() || target.front() != '/') return HeadResult::BAD;
  for (unsigned char c : target)
    if (c <= ' ' || c >= 0x7f) return HeadResult::BAD;
  request.method = method;
  request.version = version;
  size_t question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string_view::npos) request.query = target.substr(question + 1);

  while (!head.empty()) {
    lineEnd = head.find("\r\n");
    line = head.substr(0, lineEnd);
    head = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !TokenCharacters(line.substr(0, colon))) return HeadResult::BAD;
    std::string_view value = Trim(line.substr(colon + 1));
    // The value's end was found by CR LF together, so a lone CR or LF could still be inside it;
    // those are refused with the other control characters, tab excepted.
    for (unsigned char c : value)
      if ((c < ' ' && c != '\t') || c == 0x7f) return HeadResult::BAD;
    request.headers.emplace_back(Lower(line.substr(0, colon)), std::string(value));
  }
  return HeadResult::COMPLETE;
}

std::string UpgradeProblem(const Request& request) {
  if (request.method != "GET") return "a WebSocket opens with GET";
  if (!request.HeaderHasToken("connection", "upgrade")) return "no Connection: upgrade";
  if (request.Header("sec-websocket-version") != "13") return "WebSocket version 13 only";
  std::string_view key = request.Header("sec-websocket-key");
  // The key is 16 bytes in base64: 22 characters and two "=", 24 in all.
  if (key.size() != 24 || key.substr(22) != "==") return "no valid Sec-WebSocket-Key";
  return {};
}

std::string Sha1Hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : Sha1(bytes)) {
    hex += DIGITS[b >> 4];
    hex += DIGITS[b & 15];
  }
  return hex;
}

std::string AcceptKey(std::string_view key) {
  static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string input(key);
  // The fixed GUID of the WebSocket protocol; a browser computes the same hash and drops the
  // connection if the answer differs.
  input += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::array<uint8_t, 20> digest = Sha1(input);
  std::string out;
  // Base64, three bytes to four characters. The 20 digest bytes make six full groups and one of
  // two bytes, so the result has 28 characters ending in a single "=".
  for (size_t i = 0; i < digest.size(); i += 3) {
    uint32_t v = uint32_t{digest[i]} << 16;
    if (i + 1 < digest.size()) v |= uint32_t{digest[i + 1]} << 8;
    if (i + 2 < digest.size()) v |= digest[i + 2];
    out += ALPHABET[(v >> 18) & 63];
    out += ALPHABET[(v >> 12) & 63];
    out += i + 1 < digest.size() ? ALPHABET[(v >> 6) & 63] : '=';
    out += i + 2 < digest.size() ? ALPHABET[v & 63] : '=';
  }
  return out;
}

bool OriginAllowed(std::string_view origin, std::string_view host, const std::vector<std::string>& allowed) {
  if (origin.empty()) return true;
  std::string from = HostPart(origin);
  if (from.empty()) return false;
  if (!host.empty() && from == HostPart(host)) return true;
  std::string fromHost, fromPort;
  SplitHostPort(from, fromHost, fromPort);
  for (const std::string& entry : allowed) {
    std::string entryHost, entryPort;
    SplitHostPort(HostPart(entry), entryHost, entryPort);
    // The entry "games" admits "games:8080" and "games:9000", while "games:8080" admits just that
    // port. An entry with an empty host matches nothing.
    if (!entryHost.empty() && entryHost == fromHost && (entryPort.empty() || entryPort == fromPort)) return true;
  }
  return false;
}

FrameResult ParseClientFrame(std::string_view bytes, Frame& frame, size_t& used) {
  if (bytes.size() < 2) return FrameResult::INCOMPLETE;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint8_t first = byte(0), second = byte(1);
  // 0x70 covers the three reserved bits, which need a negotiated extension; 0x80 in the second
  // byte is the mask bit.
  if ((first & 0x70) != 0 || (second & 0x80) == 0) return FrameResult::BAD;  // no extensions; masked
  uint8_t opcode = first & 0x0f;
  bool control = opcode >= 8;
  if (!(opcode <= 2 || (opcode >= 8 && opcode <= 10))) return FrameResult::BAD;
  uint64_t length = second & 0x7f;
  size_t at = 2;
  // 126 and 127 are no lengths but say that the length follows in 2 or 8 bytes, high byte first.
  if (length == 126 || length == 127) {
    size_t count = length == 126 ? 2 : 8;
    if (bytes.size() < at + count) return FrameResult::INCOMPLETE;
    length = 0;
    for (size_t i = 0; i < count; ++i) length = (length << 8) | byte(at + i);
    at += count;
  }
  // Control frames (opcode 8 and up) may not be split and carry at most 125 bytes.
  if (control && (length > 125 || (first & 0x80) == 0)) return FrameResult::BAD;
  // Must come before the sum below: a 64-bit length near its maximum would wrap it round to a
  // small number. It also refuses a large frame before its payload has arrived.
  if (length > FRAME_PAYLOAD_LIMIT) return FrameResult::TOO_LARGE;
  // The bytes 0x82 0x85 announce 5 payload bytes, so the frame is complete at 2+4+5 = 11 bytes.
  // Until then frame and used are left untouched.
  if (bytes.size() < at + 4 + length) return FrameResult::INCOMPLETE;
  const size_t mask = at;
  at += 4;
  frame.opcode = static_cast<Opcode>(opcode);
  frame.final = (first & 0x80) != 0;
  frame.payload.assign(bytes.substr(at, length));
  // The four mask bytes repeat over the payload, so byte 5 is XORed with mask byte 1.
  for (size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] = static_cast<char>(frame.payload[i] ^ bytes[mask + i % 4]);
  used = at + length;
  return FrameResult::COMPLETE;
}

std::string ServerFrame(Opcode opcode, std::string_view payload) {
  std::string frame;
  frame += static_cast<char>(0x80 | static_cast<uint8_t>(opcode));
  // Uses the shortest length form: 125 fits the second byte, 300 becomes 126, 0x01, 0x2C, and
  // anything above 65535 takes 127 and eight bytes. The mask bit stays clear.
  if (payload.size() < 126) {
    frame += static_cast<char>(payload.size());
  } else if (payload.size() <= 0xffff) {
    frame += static_cast<char>(126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size() & 0xff);
  } else {
    frame += static_cast<char>(127);
    for (int i = 7; i >= 0; --i) frame += static_cast<char>((static_cast<uint64_t>(payload.size()) >> (i * 8)) & 0xff);
  }
  frame += payload;
  return frame;
}

std::string CloseFrame(uint16_t code, std::string_view reason) {
  std::string payload;
  payload += static_cast<char>(code >> 8);
  payload += static_cast<char>(code & 0xff);
  // A control frame holds 125 bytes and the code takes two, so 123 are left for the reason.
  payload += reason.substr(0, 123);
  return ServerFrame(Opcode::CLOSE, payload);
}

}  // namespace gatehouse::web
