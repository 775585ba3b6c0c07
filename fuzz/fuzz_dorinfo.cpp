/*
 * CheckLineFamily gets a parser and a line builder sharing doorState and the record's dorinfo
 * part; the parser also takes the file's path.
 */
#include "dropfiles/dorinfo.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::CheckLineFamily(
      DROP_DORINFO_DEF, "DORINFO1.DEF", data, size,
      [](const std::vector<std::string>& t, const std::string& path, DropFileRecord& r) {
        ParseDorinfo(t, path, doorState, r.dorinfo);
      },
      [](const DoorState& d, const DropFileRecord& r) { return DorinfoLines(d, r.dorinfo); });
  return 0;
}
