// DOOR32.SYS, read only: every file ends in the door state or in the error trap's numbers.
#include "core/doorstate.h"
#include "dropfiles/door32.h"
#include "dropfiles/family.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDir();
  fuzz::FreshDoor();
  std::string path = fuzz::ScratchFile("DOOR32.SYS", data, size);
  DropFileRecord r;
  if (fuzz::EndsWell([&] { ReadDropFile(DROP_DOOR32_SYS, path, doorState, r); }) && doorState.nodeNumber < 1)
    fuzz::Finding("a node below 1");
  fuzz::CheckErrorLog();
  return 0;
}
