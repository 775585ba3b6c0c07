// The start of an RLogin connection, as the client sends it: a zero byte, then the client's
// user, the server's user and terminal/speed, each ended by a zero byte. Nothing in it is
// trusted: each part is bounded and holds no control byte.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse {

constexpr size_t RLOGIN_FIELD_LIMIT = 64;
// The longest handshake there is: its zero byte and three bounded parts with theirs.
constexpr size_t RLOGIN_HANDSHAKE_LIMIT = 1 + 3 * (RLOGIN_FIELD_LIMIT + 1);

struct RloginHandshake {
  std::string clientUser, serverUser, terminal;
  size_t length = 0;    // bytes the handshake took, once COMPLETE
  std::string problem;  // what is wrong, once MALFORMED
};

enum class HandshakeStatus { INCOMPLETE, COMPLETE, MALFORMED };

// Reads a handshake from the first bytes of a connection (what follows it is the caller's).
HandshakeStatus ParseRloginHandshake(std::string_view bytes, RloginHandshake& handshake);

}  // namespace gatehouse
