#include "terminal/sysop.h"

#include <string>

#include "door/doorstate.h"
#include "door/output.h"
#include "door/timelimits.h"
#include "platform/console.h"
#include "terminal/display.h"

namespace gatehouse {

namespace {
constexpr uint8_t AREA = platform::MakeAttribute(0, 7);  // black on light grey

void Put(int row, int column, std::string_view text, uint8_t attr = AREA) {
  platform::TextScreen& screen = platform::LocalScreen();
  for (unsigned char ch : text) {
    if (column > platform::TextScreen::COLUMNS) break;
    screen.Put(row, column++, platform::Cell{ch, attr});
  }
}

// Rows 24 and 25 are drawn with the window widened and the cursor hidden, then handed back.
template <typename Draw>
void DrawSysopArea(Draw draw) {
  platform::TextScreen& screen = platform::LocalScreen();
  screen.SetScrollRegion(1, 25);
  screen.SetCursorVisible(false);
  screen.ClearRows(24, 25, AREA);
  draw();
  screen.SetScrollRegion(1, 23);
  screen.SetAttribute(platform::MakeAttribute(15, 0));
  screen.SetCursorVisible(true);
  screen.MoveCursor(doorState.cursorRow, doorState.cursorColumn);
}

void PutNodeField() {
  std::string node = std::to_string(doorState.nodeNumber);
  if (doorState.nodeNumber < 10) node += ' ';
  Put(24, 1, node, platform::MakeAttribute(14, 4));
}

// Right-aligned minutes: four positions from column 70 above 999, else three from 71.
void PutMinutes(int row, int16_t minutes) {
  std::string text = std::to_string(minutes);
  int width = minutes > 999 ? 4 : 3;
  int column = minutes > 999 ? 70 : 71;
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  Put(row, column, text);
}

std::string TimesOnText(int16_t timesOn) {
  std::string digits = std::to_string(timesOn);
  if (timesOn >= 1000) return digits.insert(digits.size() - 3, ",");
  if (timesOn >= 10) return digits;
  return " " + digits + " ";
}

bool PcboardFamily() { return doorState.dropFileType == DROP_PCBOARD_SYS || doorState.dropFileType == DROP_USERS_SYS; }

void RecomputeTimes() {
  DoorState& d = doorState;
  int minute = MinuteOfDay();
  if (d.doorStartMinute > minute) minute += 1440;
  d.clockMinute = static_cast<int16_t>(minute);
  d.minutesInDoor = static_cast<int16_t>(d.clockMinute - d.doorStartMinute);
  int used = d.clockMinute - d.logonMinute;
  if (used < 0) used += 1440;
  d.minutesUsed = static_cast<int16_t>(used);
  int left = d.minutesLeftAtStart - d.sysopTimeAdjust - d.minutesInDoor;
  d.minutesLeft = static_cast<int16_t>(left < 1 ? 0 : left);
}
}  // namespace

void ShowStatusLine() {
  RecomputeTimes();
  DoorState& d = doorState;
  if (d.localDisplay != -1) return;
  d.helpShown = 0;
  DrawSysopArea([&] {
    PutNodeField();
    std::string who = "(" + d.baudRate + (d.errorCorrecting != 0 && d.localMode == 0 ? "E" : "") + ") " + d.userName;
    Put(24, 3, who);
    std::string program = d.programName + d.versionText;
    int column = (79 - static_cast<int>(program.size())) / 2;
    int nextFree = 3 + static_cast<int>(who.size());
    if (nextFree > column) column = nextFree + 2;
    Put(24, column, program);
    PutMinutes(24, d.minutesUsed);
    if (PcboardFamily()) Put(24, 74, d.pcbSysopFlag, static_cast<uint8_t>(AREA | 0x80));
    Put(24, 75, d.logonTimeText);

    Put(25, 1, d.ansiActive == -1 ? "G" : "A");
    Put(25, 3, "(" + d.lastCallDate + ")  ");
    Put(25, 15, "Sec(0)=" + std::to_string(d.securityLevel));
    Put(25, 27, "Times On=" + TimesOnText(d.timesOn) + "  Up:Dn=" + std::to_string(d.uploads) + ":" +
                    std::to_string(d.downloads));
    Put(25, 60, "HOME=Help");
    PutMinutes(25, d.minutesLeft);
    Put(25, 75, CurrentTimeText().substr(0, 5));
  });
}

void ToggleSysopHelp() {
  DoorState& d = doorState;
  if (d.helpShown != 0) {
    d.helpShown = 0;
    if (d.localDisplay == -1) ShowStatusLine();
    return;
  }
  d.helpShown = 1;
  if (d.localDisplay != -1) return;
  DrawSysopArea([&] {
    PutNodeField();
    std::string help = PcboardFamily()
                           ? std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' +
                                 " = Time-   " + '\x1a' + " = Level+   " + '\x1b' + " = Level-"
                           : std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " +
                                 '\x1a' + " = Add Level     " + '\x1b' + " = Subtract Level ";
    Put(24, 3, help);
    std::string keys = "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";
    keys[11] = d.printerEcho == -1 ? 'Y' : 'N';
    keys[23] = d.pageBell == -1 ? 'Y' : 'N';
    keys[46] = d.callerAlarm == -1 ? 'Y' : 'N';
    Put(25, 1, keys);
  });
}

bool HandleSysopKey(int16_t code) {
  DoorState& d = doorState;
  switch (code) {
    case 18432: d.sysopTimeAdjust = static_cast<int16_t>(d.sysopTimeAdjust - 5); ShowStatusLine(); break;
    case 20480: d.sysopTimeAdjust = static_cast<int16_t>(d.sysopTimeAdjust + 5); ShowStatusLine(); break;
    case 19200: --d.securityLevel; ShowStatusLine(); break;
    case 19712: ++d.securityLevel; ShowStatusLine(); break;
    case 18176: ToggleSysopHelp(); break;
    case 15616: d.printerEcho = Toggled(d.printerEcho); d.helpShown = 0; ToggleSysopHelp(); break;
    case 15872: d.pageBell = Toggled(d.pageBell); d.helpShown = 0; ToggleSysopHelp(); break;
    case 16640: d.callerAlarm = Toggled(d.callerAlarm); d.helpShown = 0; ToggleSysopHelp(); break;
    case 11520:
    case 12544:
      if (PcboardFamily()) {
        const char* flag = code == 11520 ? "X" : "N";
        d.pcbSysopFlag = d.pcbSysopFlag == flag ? " " : flag;
        if (d.localDisplay == -1) ShowStatusLine();
      }
      break;
    default: break;
  }
  return false;
}

void StartTerminal() {
  InstallDoorOutput({.showText = ShowText, .newLines = NewLines, .showStatusLine = ShowStatusLine});
}

}  // namespace gatehouse
