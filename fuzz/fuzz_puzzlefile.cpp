// The puzzle file: a draw at several times of day (so different records), and the layout and
// rule checks of the sysop's tool on its first record.
#include "fuzzcommon.h"
#include "game/game.h"
#include "game/puzzlefile.h"
#include "platform/clock.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDir();
  fuzz::FreshDoor();
  fuzz::ScratchFile(tilehunt::PUZZLE_FILE_NAME, data, size);
  for (int second : {0, 1, 59, 3599, 43210, 86399}) {
    platform::PinClock({2026, 12, 20, second / 3600, second / 60 % 60, second % 60});
    fuzz::EndsWell([] { tilehunt::PickPuzzle(); });
  }
  std::string_view bytes(reinterpret_cast<const char*>(data), std::min(size, tilehunt::PUZZLE_RECORD_LENGTH));
  tilehunt::CheckPuzzleLayout(bytes);
  tilehunt::CheckPuzzle(tilehunt::ParsePuzzleRecord(bytes), nullptr);
  return 0;
}
