/*
 * Runs fuzzer bytes through the TRIBBS.SYS parser and line writer; input refused with a known
 * error passes, and parsed input must round-trip stably.
 */
#include "dropfiles/tribbs.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_TRIBBS_SYS, "TRIBBS.SYS", data, size,
      [](const std::vector<std::string>& t, const std::string&, DropFileRecord& r) { ParseTribbs(t, doorState, r.tribbs); },
      [](const DoorState& d, const DropFileRecord& r) { return TribbsLines(d, r.tribbs); });
  return 0;
}
