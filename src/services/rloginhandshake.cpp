/*
 * Splits the opening bytes of a connection into the three texts of an RLogin handshake. The parser
 * keeps no state between calls: after INCOMPLETE the caller passes the same bytes again with more
 * added, and parsing starts over from the first.
 */
#include "services/rloginhandshake.h"

namespace gatehouse {

namespace {
constexpr const char* PART_NAMES[] = {"the client's user", "the server's user", "terminal/speed"};
}

HandshakeStatus ParseRloginHandshake(std::string_view bytes, RloginHandshake& handshake) {
  handshake = RloginHandshake{};
  if (bytes.empty()) return HandshakeStatus::INCOMPLETE;
  if (bytes[0] != '\0') {
    handshake.problem = "the first byte is not zero";
    return HandshakeStatus::MALFORMED;
  }
  std::string* parts[] = {&handshake.clientUser, &handshake.serverUser, &handshake.terminal};
  size_t at = 1;
  for (int i = 0; i < 3; ++i) {
    size_t end = bytes.find('\0', at);
    std::string_view part = bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // Checked before the missing end is, so an overlong part is refused at once: 65 bytes with no
    // zero yet are MALFORMED, not INCOMPLETE.
    if (part.size() > RLOGIN_FIELD_LIMIT) {
      handshake.problem = std::string(PART_NAMES[i]) + " is longer than " + std::to_string(RLOGIN_FIELD_LIMIT) + " bytes";
      return HandshakeStatus::MALFORMED;
    }
    for (char c : part) {
      unsigned char b = static_cast<unsigned char>(c);
      if (b < 32 || b == 127) {
        handshake.problem = std::string(PART_NAMES[i]) + " holds a control byte";
        return HandshakeStatus::MALFORMED;
      }
    }
    if (end == std::string_view::npos) return HandshakeStatus::INCOMPLETE;
    parts[i]->assign(part);
    at = end + 1;
  }
  // One past the last zero byte: users "ann" and "th" with "ansi/9600" give 1 + 4 + 3 + 10 = 18.
  handshake.length = at;
  return HandshakeStatus::COMPLETE;
}

}  // namespace gatehouse
