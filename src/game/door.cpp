#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "door/probe.h"
#include "door/startup.h"
#include "game/game.h"
#include "platform/console.h"
#include "terminal/screen.h"
#include "terminal/sysop.h"

using namespace gatehouse;

namespace tilehunt {


namespace {
// Gives the sysop's terminal back however the run ends.
struct ConsoleSession {
  ConsoleSession() { platform::PrepareConsole(); }
  ~ConsoleSession() { platform::StopConsole(); }
};
}  // namespace

int RunDoor(const std::vector<std::string>& arguments) {
  try {
    ConsoleSession console;
    // A failure that no inner trap caught ends at the door module's trap, with the sysop's
    // view still up to show it.
    RunTrapped(doorTrap, [&] {
      StartTerminal();
      doorState.programName = PROGRAM_NAME;
      doorState.programShortName = PROGRAM_SHORT_NAME;
      doorState.versionText = VERSION_TEXT;
      DoorStartUp(arguments);
      WarnOfPuzzlesUnderAnotherName();
      ProbeTerminal();
      ClearScreen(0);
      if (!doorState.ansiActive) ShowAnsiRequired();
      // From here on the game's own failures are reported with the game's location numbers.
      RunTrapped(GAME_TRAP, [] {
        AtLocation(GAME_LOCATION_START, [] {
          ShowTitleScreen();
          RunMainMenu();
        });
      });
    });
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return 0;
}

}  // namespace tilehunt
