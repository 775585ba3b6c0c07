#include <cstdio>

#include "door/doorstate.h"
#include "door/errors.h"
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
  ConsoleSession() { platform::StartConsole(); }
  ~ConsoleSession() { platform::StopConsole(); }
};
}  // namespace

int RunDoor(const std::vector<std::string>& arguments) {
  try {
    ConsoleSession console;
    StartTerminal();
    doorState.programName = PROGRAM_NAME;
    doorState.programShortName = PROGRAM_SHORT_NAME;
    doorState.versionText = VERSION_TEXT;
    DoorStartUp(arguments);
    ProbeTerminal();
    ClearScreen(0);
    ShowTitleScreen();
    RunMainMenu();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace tilehunt
