#include "door/startup.h"

#include <cstdio>

#include "door/doorstate.h"
#include "door/errors.h"
#include "door/output.h"
#include "door/textcase.h"
#include "door/timelimits.h"
#include "platform/console.h"

namespace gatehouse {

void SetLocalModeValues() {
  DoorState& d = doorState;
  d.userName = d.firstName = "SysOp";
  d.minutesLeftAtStart = 999;
  d.timesOn = 1;
  d.bbsName = "Local";
  d.comPort = 1;
  d.localMode = 1;
  d.nodeNumber = 1;
  d.localDisplay = -1;
  StampLogonNow();
  std::string date = CurrentDateText();  // mm-dd-yyyy
  d.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  d.baudRate = d.lockedBaudRate = "LOCAL";
  d.ansiActive = -1;
  d.ansiGraphics = -1;
}

void DoorStartUp(const std::vector<std::string>& arguments) {
  DoorState& d = doorState;
  d.crlf = "\r\n";
  d.escChar = "\x1b";
  d.spaceChar = " ";
  std::string tail;
  for (const std::string& a : arguments) tail += (tail.empty() ? "" : " ") + a;
  d.commandLine = UpperCase(tail);
  d.cursorRow = static_cast<int16_t>(platform::LocalScreen().CursorRow());
  d.cursorColumn = static_cast<int16_t>(platform::LocalScreen().CursorColumn());

  if (d.commandLine.find("LOCAL") == std::string::npos) {
    platform::StopConsole();
    std::fprintf(stderr,
                 "Usage: tilehunt LOCAL   (a sysop test run on this terminal)\n"
                 "Remote calls from a BBS drop file are not available in this build.\n");
    throw ProgramEnd{};
  }
  SetLocalModeValues();
  d.doorStartMinute = MinuteOfDay();
  DoorShowStatusLine();
}

}  // namespace gatehouse
