/*
 * Runs fuzzer bytes as USERINFO.DAT through parser and writer, so that whatever parses once must
 * be written, read back and written again unchanged.
 */
#include "dropfiles/userinfo.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_USERINFO_DAT, "USERINFO.DAT", data, size,
      [](const std::vector<std::string>& t, const std::string&, DropFileRecord& r) { ParseUserinfo(t, doorState, r.userinfo); },
      [](const DoorState& d, const DropFileRecord& r) { return UserinfoLines(d, r.userinfo); });
  return 0;
}
