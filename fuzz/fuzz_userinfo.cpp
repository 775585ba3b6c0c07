/*
 * Round-trips the input as USERINFO.DAT through ParseUserinfo and UserinfoLines, failing if a
 * normalised file still changes.
 */
#include "dropfiles/userinfo.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_USERINFO_DAT, "USERINFO.DAT", data, size,
      [](const std::vector<std::string>& t, const std::string&) { ParseUserinfo(t, doorState); }, UserinfoLines);
  return 0;
}
