// The score file (short program name + ".BUL") as the top ten reads it.
#include "core/doorstate.h"
#include "fuzzcommon.h"
#include "game/bulletin.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDir();
  fuzz::FreshDoor();
  doorState.programShortName = "TILHUNT";
  fuzz::ScratchFile("TILHUNT.BUL", data, size);
  fuzz::EndsWell([] {
    std::string name;
    tilehunt::ScoreTable table;
    tilehunt::ReadScores(name, table);
  });
  return 0;
}
