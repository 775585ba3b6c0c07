// members.cfg as a sysop (or a slip) may leave it: every member taken keeps the file's rules.
#include <string>

#include "fuzzcommon.h"
#include "services/members.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemberList list = ParseMembers(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const Member& m : list.members) {
    if (!ValidBoardTag(m.tag)) fuzz::Finding("a member with a bad tag");
    // Both limits are inclusive, so 1 and the limit itself pass.
    if (m.nodes < 1 || m.nodes > MEMBER_NODES_LIMIT || m.minutes < 1 || m.minutes > MEMBER_MINUTES_LIMIT)
      fuzz::Finding("nodes or minutes out of bounds");
    if (m.from.empty() || m.boardName.empty() || m.boardName.size() > BOARD_NAME_LIMIT) fuzz::Finding("a member half read");
    // Without the cast, bytes from 128 up would be negative where char is signed and count as
    // control bytes.
    for (char c : m.boardName)
      if (static_cast<unsigned char>(c) < 32 || c == 127) fuzz::Finding("a control byte in a board's name");
    // The lookup is told whether the member's port is nonzero; only a null result fails, as the
    // member returned is not compared.
    if (MemberByTag(list, m.tag, m.port != 0) == nullptr) fuzz::Finding("a member its own tag does not find");
  }
  return 0;
}
