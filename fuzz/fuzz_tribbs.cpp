/*
 * Round-trips the input as TRIBBS.SYS; the first rewrite may normalise, but later ones must match
 * line for line.
 */
#include "dropfiles/tribbs.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_TRIBBS_SYS, "TRIBBS.SYS", data, size,
      [](const std::vector<std::string>& t, const std::string&) { ParseTribbs(t, doorState); }, TribbsLines);
  return 0;
}
