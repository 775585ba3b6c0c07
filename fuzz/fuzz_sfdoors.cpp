/*
 * Round-trips the input as SFDOORS.DAT, with a fixed date passed to the parser so that runs repeat
 * exactly.
 */
#include "dropfiles/sfdoors.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_SFDOORS_DAT, "SFDOORS.DAT", data, size,
      [](const std::vector<std::string>& t, const std::string&) { ParseSfdoors(t, "12-20-26", doorState); },
      SfdoorsLines);
  return 0;
}
