/*
 * Runs fuzzer bytes through the SFDOORS.DAT parser and line writer under a fixed date, reporting a
 * finding when a second round trip changes a line.
 */
#include "dropfiles/sfdoors.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_SFDOORS_DAT, "SFDOORS.DAT", data, size,
      [](const std::vector<std::string>& t, const std::string&, DropFileRecord& r) {
        ParseSfdoors(t, "12-20-26", doorState, r.sfdoors);
      },
      [](const DoorState& d, const DropFileRecord& r) { return SfdoorsLines(d, r.sfdoors); });
  return 0;
}
