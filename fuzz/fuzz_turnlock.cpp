// The top-ten lock file as a node finds it when it enters its score: whatever other nodes (or
// anyone who may write there) left in it.
#include <sys/stat.h>

#include <string>

#include "core/doorstate.h"
#include "fuzzcommon.h"
#include "game/bulletin.h"
#include "platform/atomicfile.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::EnterScratchDir();
  fuzz::FreshDoor();
  doorState.programShortName = "TILHUNT";
  doorState.userName = "FUZZ CALLER";
  const std::string lock = fuzz::ScratchFile("TILHUNT.LCK", data, size);
  chmod(lock.c_str(), 0600);  // as the door makes it: one other users could open is refused
  if (fuzz::EndsWell([] { tilehunt::AddScore(500); })) {
    // The holder entered every score waiting and marked it done: the next holder is given
    // its own score alone.
    platform::TurnLock next(lock, " 1 ,NEXT");
    if (next.error() != 0 || !next.held()) fuzz::Finding("the lock could not be taken again");
    auto waiting = next.Waiting();
    if (waiting.size() != 1 || waiting[0].text != " 1 ,NEXT") fuzz::Finding("a score was left waiting");
    next.Withdraw();
  }
  fuzz::CheckErrorLog();
  return 0;
}
