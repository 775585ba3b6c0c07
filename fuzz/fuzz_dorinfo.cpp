#include "dropfiles/dorinfo.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      "DORINFO1.DEF", DORINFO_LINES, true, data, size,
      [](const std::vector<std::string>& t, const std::string& path) { ParseDorinfo(t, path, doorState); },
      DorinfoLines);
  return 0;
}
