// DOOR32.SYS, read only: every file ends in the door state or in the error trap's numbers.
#include "core/doorstate.h"
#include "dropfiles/door32.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDir();
  fuzz::FreshDoor();
  doorState.dropFilePath = fuzz::ScratchFile("DOOR32.SYS", data, size);
  if (fuzz::EndsWell([] { ReadDoor32Sys(doorState.dropFilePath, doorState); }) && doorState.nodeNumber < 1) fuzz::Finding("a node below 1");
  fuzz::CheckErrorLog();
  return 0;
}
