// DOOR.SYS through its own reader and writer: what the writer makes from any file that reads
// must read back, and written a second time it must come out the same (one normalisation, such
// as a date rebuilt, is allowed the first time).
#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/doorstate.h"
#include "dropfiles/doorsys.h"
#include "dropfiles/family.h"
#include "fuzzcommon.h"

using namespace gatehouse;

namespace {
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the file as a start-up would and writes it back as the shutdown does.
bool ReadAndWrite(const std::string& path) {
  fuzz::FreshDoor();
  DropFileRecord r;
  if (!fuzz::EndsWell([&] { ReadDropFile(DROP_DOOR_SYS, path, doorState, r); })) return false;
  DoorState& d = doorState;
  d.minutesLeft = d.minutesLeftAtStart < 0 ? int16_t{0} : d.minutesLeftAtStart;
  if (!fuzz::EndsWell([&] { WriteDropFile(DROP_DOOR_SYS, doorState, r); })) fuzz::Finding("the writer failed on a scratch file");
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDir();
  std::string path = fuzz::ScratchFile("DOOR.SYS", data, size);
  if (!ReadAndWrite(path)) {
    fuzz::CheckErrorLog();
    return 0;
  }
  if (!ReadAndWrite(path)) fuzz::Finding("a file the writer made does not read back");
  std::string second = Bytes(path);
  if (!ReadAndWrite(path)) fuzz::Finding("a file the writer made twice does not read back");
  std::string third = Bytes(path);
  if (third != second) {
    size_t at = 0;
    while (at < second.size() && at < third.size() && second[at] == third[at]) ++at;
    size_t line = static_cast<size_t>(std::count(second.begin(), second.begin() + static_cast<long>(at), '\n')) + 1;
    fuzz::Finding("written, read and written again, line " + std::to_string(line) + " changed: [" +
                  second.substr(at, 20) + "] -> [" + third.substr(at, 20) + "]");
  }
  fuzz::CheckErrorLog();
  return 0;
}
