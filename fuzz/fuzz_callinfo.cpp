/*
 * Round-trips the input as CALLINFO.BBS: after one normalising pass, what CallinfoLines writes
 * must parse and come out unchanged.
 */
#include "dropfiles/callinfo.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_CALLINFO_BBS, "CALLINFO.BBS", data, size,
      [](const std::vector<std::string>& t, const std::string&) { ParseCallinfo(t, doorState); }, CallinfoLines);
  return 0;
}
