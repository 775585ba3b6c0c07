// The first bytes of a door-server connection, as any client may send them: a handshake that
// is incomplete, malformed or whole, then the caller's bytes. Whatever they are, the
// connection either plays (a member's board, a name of 1 to 25 characters without control
// bytes) or is refused with one of the server's lines; and no window-size report survives
// the door's filter, however the bytes are split.
#include <string>

#include "fuzzcommon.h"
#include "platform/rlogin.h"
#include "services/doorserver.h"

using namespace gatehouse;

namespace {
const MemberList& Members() {
  static const MemberList list = ParseMembers(
      "TH 127.0.0.1/32 4 60 The Test Board\nTHE ::1,127.0.0.0/8 1 15 Another\nTUN 127.0.0.1 1 5 Tunnel port=5531\n");
  return list;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RloginHandshake handshake;
  HandshakeStatus status = ParseRloginHandshake(bytes, handshake);
  if (status == HandshakeStatus::INCOMPLETE && size >= RLOGIN_HANDSHAKE_LIMIT) fuzz::Finding("unbounded handshake");
  if (status != HandshakeStatus::COMPLETE) return 0;
  if (handshake.length > size || handshake.length > RLOGIN_HANDSHAKE_LIMIT) fuzz::Finding("handshake past its bytes");
  const platform::NetAddress peer = *platform::ParseNetAddress("127.0.0.1");
  for (uint16_t port : {DOOR_SERVER_PORT, uint16_t{5531}}) {
    Admission a = Admit(Members(), handshake, peer, port);
    if (!a.member) {
      if (a.refusal != UNKNOWN_BOARD_LINE && a.refusal != NAME_REFUSED_LINE) fuzz::Finding("a refusal without its line");
      continue;
    }
    if (a.name.empty() || a.name.size() > 25) fuzz::Finding("a name out of bounds");
    for (char c : a.name)
      if (static_cast<unsigned char>(c) < 32 || c == 127) fuzz::Finding("a control byte in the name");
  }
  // The caller's bytes after the handshake, fed whole and split in two.
  std::string_view rest = bytes.substr(handshake.length);
  platform::RloginInput whole, split;
  std::string once = whole.Feed(rest);
  std::string twice = split.Feed(rest.substr(0, rest.size() / 2));
  twice += split.Feed(rest.substr(rest.size() / 2));
  if (once != twice) fuzz::Finding("the filter depends on how reads split");
  if (once.find("\xff\xff\x73\x73") != std::string::npos) fuzz::Finding("a window-size report reached the door");
  return 0;
}
