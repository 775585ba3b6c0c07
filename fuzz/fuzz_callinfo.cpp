#include "dropfiles/callinfo.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      "CALLINFO.BBS", CALLINFO_LINES, true, data, size,
      [](const std::vector<std::string>& t, const std::string&) { ParseCallinfo(t, doorState); }, CallinfoLines);
  return 0;
}
