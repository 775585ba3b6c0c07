/*
 * Hands CheckLineFamily two callbacks: one parses the lines into doorState and the record's
 * callinfo part, the other builds lines again from both.
 */
#include "dropfiles/callinfo.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_CALLINFO_BBS, "CALLINFO.BBS", data, size,
      [](const std::vector<std::string>& t, const std::string&, DropFileRecord& r) { ParseCallinfo(t, doorState, r.callinfo); },
      [](const DoorState& d, const DropFileRecord& r) { return CallinfoLines(d, r.callinfo); });
  return 0;
}
