/*
 * Draws the sysop's two rows below the caller's text area and carries out the sysop's keys. Those
 * rows are written straight to the local screen, so the caller never receives them, and doorState
 * holds the flags and the cursor position that each drawing returns to. HandleSysopKey is the way
 * in for keys: it wraps RunSysopKey in carrier checks, and most actions finish by redrawing the
 * status or the help. The shell and the chat take over the whole screen, so they save it in an
 * Interruption first and resume from that. A chat reads lines with GetInput, so keys can arrive
 * here again while it runs.
 */
#include "terminal/sysop.h"

#include <string>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errortrap.h"
#include "door/call.h"
#include "door/link.h"
#include "door/output.h"
#include "door/shutdown.h"
#include "door/timelimits.h"
#include "dropfiles/family.h"
#include "platform/console.h"
#include "platform/shell.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/screen.h"

namespace gatehouse {

namespace {
constexpr uint8_t AREA = platform::MakeAttribute(0, 7);  // black on light grey

// Writes cells directly, and text that would pass the right edge is cut off instead of wrapping.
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
  // The region normally ends at row 23 to keep the caller's output from scrolling these rows away;
  // it is opened just for the drawing.
  screen.SetScrollRegion(1, 25);
  screen.SetCursorVisible(false);
  screen.ClearRows(24, 25, AREA);
  draw();
  screen.SetScrollRegion(1, 23);
  screen.SetAttribute(platform::MakeAttribute(15, 0));
  screen.SetCursorVisible(true);
  // The drawing can interrupt a line being typed, so the cursor goes back to where the caller's
  // text stands.
  screen.MoveCursor(doorState.cursorRow, doorState.cursorColumn);
}

// One digit is padded to two, so node 7 fills columns 1 and 2 and the text that callers put at
// column 3 follows directly.
void PutNodeField() {
  std::string node = std::to_string(doorState.nodeNumber);
  if (doorState.nodeNumber < 10) node += ' ';
  Put(24, 1, node, platform::MakeAttribute(14, 4));
}

// Right-aligned minutes: four positions from column 70 above 999, else three from 71.
void PutMinutes(int row, int16_t minutes) {
  // Both widths end at column 73: 7 becomes two blanks and a 7 from column 71, and 1000 starts at
  // column 70.
  std::string text = std::to_string(minutes);
  int width = minutes > 999 ? 4 : 3;
  int column = minutes > 999 ? 70 : 71;
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  Put(row, column, text);
}

// 1234 gives "1,234", 42 stays as it is, and 7 gets a blank on both sides.
std::string TimesOnText(int16_t timesOn) {
  std::string digits = std::to_string(timesOn);
  if (timesOn >= 1000) return digits.insert(digits.size() - 3, ",");
  if (timesOn >= 10) return digits;
  return " " + digits + " ";
}

}  // namespace

void ShowStatusLine() {
  DoorState& d = doorState;
  // Comes before the display test because the time accounting must stay current while the local
  // display is off.
  UpdateTimeLeft(d);
  if (!d.localDisplay) return;
  // The status overwrites the help, so the next HOME has to show the help again.
  d.helpShown = false;
  DrawSysopArea([&] {
    PutNodeField();
    std::string who = "(" + d.baudRate + (d.errorCorrecting && !d.localMode ? "E" : "") + ") " + d.userName;
    Put(24, 3, who);
    std::string program = d.programName + d.versionText;
    // Centres the program name unless the caller's text is in the way. A name of 19 gets column
    // 30; if the text before it is 30 long, it ends at column 32 and the name moves to 35, after
    // two blanks.
    int column = (79 - static_cast<int>(program.size())) / 2;
    int nextFree = 3 + static_cast<int>(who.size());
    if (nextFree > column) column = nextFree + 2;
    Put(24, column, program);
    PutMinutes(24, d.minutesUsed);
    // The top attribute bit makes the flag blink.
    if (HasPcboardRecords(d.dropFileType)) Put(24, 74, d.pcboardSysopFlag, static_cast<uint8_t>(AREA | 0x80));
    Put(24, 75, d.logonTimeText);

    Put(25, 1, d.ansiActive ? "G" : "A");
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
  if (d.helpShown) {
    d.helpShown = false;
    if (d.localDisplay) ShowStatusLine();
    return;
  }
  // Recorded even when the display is off and nothing is drawn, so the switch keeps its state.
  d.helpShown = true;
  if (!d.localDisplay) return;
  DrawSysopArea([&] {
    PutNodeField();
    // Codes 0x18 to 0x1B are the up, down, right and left arrows of code page 437.
    std::string help = HasPcboardRecords(d.dropFileType)
                           ? std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' +
                                 " = Time-   " + '\x1a' + " = Level+   " + '\x1b' + " = Level-"
                           : std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " +
                                 '\x1a' + " = Add Level     " + '\x1b' + " = Subtract Level ";
    Put(24, 3, help);
    std::string keys = "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";
    // The fixed indexes point at the blanks between the brackets in the text above; rewording that
    // text means counting them again.
    keys[11] = d.printerEcho ? 'Y' : 'N';
    keys[23] = d.pageBell ? 'Y' : 'N';
    keys[46] = d.callerAlarm ? 'Y' : 'N';
    Put(25, 1, keys);
  });
}

namespace {
constexpr uint8_t BLANK_SCREEN = platform::MakeAttribute(7, 0);

// The whole local screen light grey on black, no cursor: what a blanked display shows.
void BlankLocalScreen() {
  platform::TextScreen& screen = platform::LocalScreen();
  screen.SetScrollRegion(1, 25);
  screen.ClearRows(1, 25, BLANK_SCREEN);
  screen.SetCursorVisible(false);
  screen.SetScrollRegion(1, 23);
}

// Switching on redraws rows 24 and 25 but repaints nothing above them. The flag must be set before
// ShowStatusLine, which draws nothing while it is off.
void ToggleLocalDisplay() {
  DoorState& d = doorState;
  if (d.localDisplay) {
    d.localDisplay = false;
    BlankLocalScreen();
    return;
  }
  d.localDisplay = true;
  platform::TextScreen& screen = platform::LocalScreen();
  screen.ClearRows(24, 25, AREA);
  screen.SetScrollRegion(1, 23);
  screen.MoveCursor(1, 1);
  screen.SetCursorVisible(true);
  ShowStatusLine();
}

// What an interruption of the running input keeps: the screen and the position. The line
// being typed stays with the interrupted GetInput.
struct Interruption {
  SavedScreen screen{};
  int16_t row = 1, column = 1;

  // Construct this before showing anything else, since it records the screen and the position as
  // they are at that moment.
  Interruption() {
    SaveScreen(screen);
    row = doorState.cursorRow;
    column = doorState.cursorColumn;
  }
  void Resume() const {
    RepaintScreen(screen);
    // Repainting moves the cursor, so the saved position is restored afterwards, and the empty
    // text then places the cursor there.
    doorState.cursorRow = row;
    doorState.cursorColumn = column;
    ShowText({.text = "", .foreground = 15, .background = 0, .row = row, .column = column});
  }
};

std::string ClockText() { return CurrentTimeText().substr(0, 5); }

void ShellToSystem() {
  DoorState& d = doorState;
  if (!platform::SysopShellPossible()) {
    // A door without a terminal of its own (F5 from a viewer): no shell can run anywhere, so
    // the caller is not told to wait; the sysop reads why on the status line.
    platform::TextScreen& screen = platform::LocalScreen();
    int row = screen.CursorRow(), column = screen.CursorColumn();
    screen.SetScrollRegion(1, 25);
    std::string message = "No local shell: this door runs without a terminal of its own.";
    // Pads the message from 61 to 79 characters to cover the old row and stop short of the last
    // column. A text longer than 79 would make the unsigned subtraction wrap.
    LocalWrite(message.append(79 - message.size(), ' '), platform::MakeAttribute(14, 4), 25, 1);
    screen.SetScrollRegion(1, 23);
    screen.MoveCursor(row, column);
    return;
  }
  Interruption interrupted;
  NewLines(1);
  ShowText({.text = "Sysop has exited to DOS ...", .foreground = 12, .background = 0, .newLineAfter = true});
  NewLines(1);
  // The caller is told to wait and the carrier is checked before the shell, because RunSysopShell
  // holds up this code until it returns.
  CheckCarrierSignal();
  platform::TextScreen& screen = platform::LocalScreen();
  screen.SetScrollRegion(1, 25);
  screen.ClearRows(1, 25, BLANK_SCREEN);
  screen.MoveCursor(1, 1);
  platform::RunSysopShell();
  screen.ClearRows(1, 25, BLANK_SCREEN);
  screen.MoveCursor(1, 1);
  // Restarts the key clock, so the time spent in the shell is not taken for the caller's silence.
  d.lastKeyTime = SecondsSinceMidnight();
  ClearScreen(0);
  NewLines(2);
  ShowText({.text = "I'm back. Thanks for waiting!", .foreground = 11, .background = 0, .newLineAfter = true,
            .centre = true});
  CheckCarrierSignal();
  PressEnter();
  interrupted.Resume();
}

void Chat() {
  DoorState& d = doorState;
  bool displayBefore = d.localDisplay;
  // Set before the first output, since ClearScreen and the status line leave out the local side
  // while this is false.
  d.localDisplay = true;  // a chat is always shown locally
  Interruption interrupted;
  ClearScreen(0);
  ShowText({.text = "Sysop CHAT active at " + ClockText(), .foreground = 15, .background = 0, .row = 1, .column = 1,
            .newLineAfter = true});
  int startMinute = MinuteOfDay();
  // While this is set, ESC ends the running GetInput and F10 is ignored.
  d.chatActive = true;
  d.cursorRow = 3;
  d.cursorColumn = 1;
  // Each pass reads one line without limits; what was typed needs no handling here because
  // GetInput echoes it. The loop ends when the line is a lone ESC.
  for (std::string line; line != "\x1b";) {
    CheckCarrierSignal();
    platform::LocalScreen().MoveCursor(d.cursorRow, d.cursorColumn);
    line = GetInput({.maxLength = 0, .timeLimit = 0, .echoForeground = 10, .echoBackground = 0, .echo = true});
  }
  NewLines(2);
  ShowText({.text = "Sysop CHAT ended at " + ClockText(), .foreground = 15, .background = 0, .newLineAfter = true});
  // Gives the chat's minutes back to the caller: a chat from 14:00 to 14:10 lowers the adjustment
  // by 10. ShowStatusLine then recomputes the time left with it.
  d.sysopTimeAdjust = static_cast<int16_t>(d.sysopTimeAdjust - MinutesBetween(startMinute, MinuteOfDay()));
  ShowStatusLine();
  d.chatActive = false;
  d.localDisplay = displayBefore;
  if (!d.localDisplay) BlankLocalScreen();
  CheckCarrierSignal();
  PressEnter();
  interrupted.Resume();
}

void ToggleSysopFlag(const char* flag) {
  DoorState& d = doorState;
  if (!HasPcboardRecords(d.dropFileType)) return;
  // The same key again clears the flag to a blank, while the other key replaces it: X then N
  // leaves N.
  d.pcboardSysopFlag = d.pcboardSysopFlag == flag ? " " : flag;
  if (d.localDisplay) ShowStatusLine();
}

bool RunSysopKey(int16_t code) {
  DoorState& d = doorState;
  switch (code) {
    // A lower adjustment means more time for the caller, which is why the up arrow subtracts 5 and
    // the help calls it Time+.
    case SYSOP_UP: d.sysopTimeAdjust = static_cast<int16_t>(d.sysopTimeAdjust - 5); ShowStatusLine(); break;
    case SYSOP_DOWN: d.sysopTimeAdjust = static_cast<int16_t>(d.sysopTimeAdjust + 5); ShowStatusLine(); break;
    case SYSOP_LEFT: --d.securityLevel; ShowStatusLine(); break;
    case SYSOP_RIGHT: ++d.securityLevel; ShowStatusLine(); break;
    case SYSOP_HOME: ToggleSysopHelp(); break;
    // Clearing helpShown first makes ToggleSysopHelp draw the help, with the new Y or N, instead
    // of switching back to the status. F4 and F7 do the same.
    case SYSOP_F3: d.printerEcho = !d.printerEcho; d.helpShown = false; ToggleSysopHelp(); break;
    case SYSOP_F4: d.pageBell = !d.pageBell; d.helpShown = false; ToggleSysopHelp(); break;
    case SYSOP_F7: d.callerAlarm = !d.callerAlarm; d.helpShown = false; ToggleSysopHelp(); break;
    case SYSOP_F5: ShellToSystem(); break;
    // There is no break here: the case relies on DoorShutdown not returning, as control would
    // otherwise run on into F9.
    case SYSOP_F8: DoorShutdown(ShutdownKind::SAY_GOODBYE);
    case SYSOP_F9: ToggleLocalDisplay(); break;
    // The chat's own GetInput can deliver F10 again, and this test keeps a second chat from
    // starting inside the first.
    case SYSOP_F10: if (!d.chatActive) Chat(); break;
    case SYSOP_ALT_X: ToggleSysopFlag("X"); break;
    case SYSOP_ALT_N: ToggleSysopFlag("N"); break;
    case SYSOP_ESC: return d.chatActive;
    default: break;
  }
  return false;
}
}  // namespace

bool HandleSysopKey(int16_t code) {
  return RunTrapped(doorTrap, [&] {
    return AtLocation(9912, [&] {
      CheckCarrierSignal();
      bool ends = RunSysopKey(code);
      // An action such as the shell or a chat can last long, so the carrier is checked again
      // before the input goes on.
      CheckCarrierSignal();
      return ends;
    });
  });
}

void StartTerminal() {
  InstallDoorOutput({.showText = ShowText,
                     .newLines = NewLines,
                     .showStatusLine = ShowStatusLine,
                     .clearScreen = [](int16_t background) { ClearScreen(background); }});
}

}  // namespace gatehouse
