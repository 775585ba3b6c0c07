/*
 * Stores the input as a scratch file and parses its first line twice, the second time over the
 * state the first left.
 */
#include "dropfiles/gtuser.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FreshDoor();
  std::string path = fuzz::ScratchFile("GTUSER.BBS", data, size);
  fuzz::EndsWell([&] {
    std::vector<std::string> lines = ReadTextLines("drop file", path, 1);
    // lines[0] below needs at least one line.
    if (lines.empty()) throw RuntimeError(ERR_INPUT_PAST_END);
    // Both sides of midnight.
    ParseGtuser(lines[0], 5, doorState);
    ParseGtuser(lines[0], 1435, doorState);
  });
  return 0;
}
