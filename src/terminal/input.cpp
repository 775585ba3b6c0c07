#include "terminal/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "core/doorstate.h"
#include "door/call.h"
#include "door/link.h"
#include "door/timelimits.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/wait.h"
#include "terminal/display.h"
#include "terminal/screen.h"
#include "terminal/sysop.h"

namespace gatehouse {

namespace {
constexpr int16_t COLUMNS = 80;
constexpr size_t WRAP_LINES = 20;
constexpr int16_t SYSOP_KEYS[] = {18432, 20480, 19200, 19712, 18176, 15616, 15872,
                                  16128, 16640, 16896, 17152, 17408, 11520, 12544};

bool IsSysopKey(int16_t code) {
  if (code == 27) return doorState.chatActive;
  for (int16_t k : SYSOP_KEYS)
    if (k == code) return true;
  return false;
}

// A local key from 32 to 127, or a letter of the door's code page (the view types ü as its
// byte): the sysop plays in the same letters as the caller.
bool Printable(unsigned char c) { return (c >= 32 && c <= 127) || platform::IsLetterByte(c, platform::TextCodePage()); }
// The caller's keys come decoded: characters, accented letters, BS and CR, nothing else.
bool CallerPrintable(unsigned char c) { return c >= 32; }

// Whole seconds until the next pass of the poll that can find anything without a key: the
// status refresh at seconds 0 and 30, the time checks, the input's own time limit. A carrier
// read from DCD and a viewers' socket that paused listening are looked at every second.
int SecondsToNextPass(int32_t start, int32_t timeLimit) {
  const DoorState& d = doorState;
  if ((!d.localMode && CarrierWatched()) || platform::SpyListenerPaused()) return 1;
  int32_t ahead = 30 - SecondsSinceMidnight() % 30;
  ahead = std::min(ahead, SecondsToNextTimeCheck(d.lastKeyTime));
  if (timeLimit != 0) ahead = std::min(ahead, std::abs(timeLimit) + 1 - SecondsSince(start));
  return static_cast<int>(std::max(ahead, 1));
}

// What one call of GetInput keeps: the line being typed, where it started and the lines word
// wrap moved up. A chat line typed while the input is interrupted has an editor of its own.
struct LineEditor {
  std::string line;
  int16_t startColumn = 1;
  std::array<std::string, WRAP_LINES> wrapped{};
  size_t wrapCount = 0;
  size_t wrappedLength = 0;

  void RecomputeWrappedLength() {
    wrappedLength = 0;
    for (size_t i = 0; i < wrapCount; ++i) wrappedLength += wrapped[i].size();
  }
};

// The last line word wrap moved up comes back, the cursor after its trailing blank.
void BringBackWrappedLine(LineEditor& editor) {
  DoorState& d = doorState;
  const std::string& back = editor.wrapped[editor.wrapCount - 1];
  editor.line = back;
  d.cursorColumn = static_cast<int16_t>(back.size() + (editor.wrapCount == 1 ? editor.startColumn : 1));
  d.cursorRow = static_cast<int16_t>(d.cursorRow - 1);
  ShowText({.text = "", .row = d.cursorRow, .column = d.cursorColumn});
  --editor.wrapCount;
  editor.RecomputeWrappedLength();
}

void Backspace(LineEditor& editor, bool echo) {
  DoorState& d = doorState;
  if (editor.line.empty()) {
    // A wrap right after a blank leaves nothing on the new line; the line above must still
    // be reachable.
    if (editor.wrapCount > 0) BringBackWrappedLine(editor);
    return;
  }
  editor.line.pop_back();

  // Without echo nothing was shown, so nothing on either screen is erased.
  if (echo) {
    // The erased cell is the one just before the cursor; a cursor still waiting in column 80
    // after a glyph there stands on the erased cell itself.
    platform::TextScreen& screen = platform::LocalScreen();
    int row = d.cursorRow, column = d.cursorColumn;
    bool onCell = false;
    if (d.localDisplay) {
      row = screen.CursorRow();
      column = screen.CursorColumn();
      onCell = screen.WrapPending();
    }
    if (!onCell) {
      if (column > 1) {
        --column;
      } else {
        column = COLUMNS;
        if (row > 1) --row;
      }
    }
    d.cursorRow = static_cast<int16_t>(row);
    d.cursorColumn = static_cast<int16_t>(column);
    if (d.localDisplay) {
      screen.Put(row, column, platform::Cell{' ', screen.Attribute()});
      screen.MoveCursor(row, column);
    }
    if (!d.localMode) SendText("\b \b");
  }

  if (editor.line.empty() && editor.wrapCount > 0) BringBackWrappedLine(editor);
}

// Moves the partial last word to a new line once the echo reaches the last column.
void WordWrap(LineEditor& editor, int16_t echoColumn, const GetInputArgs& args) {
  DoorState& d = doorState;
  if (d.cursorColumn < COLUMNS) return;
  size_t blank = editor.line.rfind(' ');
  if (blank == std::string::npos || editor.wrapCount == WRAP_LINES) return;
  std::string rest = editor.line.substr(blank + 1);
  editor.wrapped[editor.wrapCount++] = editor.line.substr(0, blank + 1);
  editor.wrappedLength += blank + 1;
  // The rest ends where the last key was echoed: column 79 as a rule, 80 when a line that
  // came back by backspace had its trailing blank in column 79.
  d.cursorColumn = static_cast<int16_t>(echoColumn + 1 - static_cast<int>(rest.size()));
  ShowText({.text = std::string(rest.size(), ' '),
            .foreground = args.echoForeground,
            .background = args.echoBackground,
            .newLineAfter = true});
  ShowText({.text = rest, .foreground = args.echoForeground, .background = args.echoBackground, .column = 1});
  editor.line = rest;
}

// The whole text as typed: the wrapped lines in order, then the current one.
std::string Finish(LineEditor& editor) {
  DoorState& d = doorState;
  if (d.noNewLineAfterInput) d.noNewLineAfterInput = false;
  else NewLines(1);
  std::string whole;
  for (size_t i = 0; i < editor.wrapCount; ++i) whole += editor.wrapped[i];
  return whole + editor.line;
}
}  // namespace

int16_t KeyCode(std::string_view key) {
  std::string padded = std::string(key) + std::string(2, '\0');
  uint16_t code = static_cast<uint16_t>(static_cast<unsigned char>(padded[0]) |
                                        (static_cast<unsigned char>(padded[1]) << 8));
  return static_cast<int16_t>(code);
}

std::string GetInput(const GetInputArgs& args) {
  DoorState& d = doorState;
  LineEditor editor;
  int32_t start = SecondsSinceMidnight();
  d.lastKeyTime = start;
  ShowText({.text = args.prompt,
            .foreground = args.promptForeground,
            .background = args.promptBackground,
            .row = args.promptRow,
            .column = args.promptColumn,
            .colourCodes = true});
  // Typing starts after the prompt; a line that word wrap brings back must end there too.
  editor.startColumn = d.cursorColumn;

  int32_t refreshedAt = -1;
  for (;;) {
    CheckTimeLimits(d.lastKeyTime);

    int32_t now = SecondsSinceMidnight();
    if (now % 30 == 0) {
      if (refreshedAt != now) {
        ShowStatusLine();
        refreshedAt = now;
      }
    } else {
      refreshedAt = -1;
    }

    unsigned char remote = 0;
    if (!d.localMode) {
      if (NoCarrier()) HandleCarrierLoss();
      remote = ReadCallerKey();
      if (d.useFossil && remote == '*') remote = 0;
    } else {
      CheckCarrierSignal();  // a local call the BBS ends
    }
    std::string local = platform::ReadLocalKey();
    unsigned char localChar = local.size() == 1 ? static_cast<unsigned char>(local[0]) : 0;

    if (remote == 8 || localChar == 8) {
      Backspace(editor, args.echo);
    } else if (remote == 13 || localChar == 13) {
      if (localChar == 13) d.lastKeyTime = SecondsSinceMidnight();  // a local key of any kind counts
      return Finish(editor);
    } else if (CallerPrintable(remote) || Printable(localChar)) {
      d.lastKeyTime = SecondsSinceMidnight();
      size_t held = editor.line.size() + editor.wrappedLength;
      if (args.maxLength > 0 && !args.hotKey && held >= static_cast<size_t>(args.maxLength)) {
        ShowText({.text = "", .beep = true});
      } else {
        char key = static_cast<char>(Printable(localChar) ? localChar : remote);
        int16_t echoColumn = d.cursorColumn;
        if (args.echo)
          ShowText({.text = std::string_view(&key, 1),
                    .foreground = args.echoForeground,
                    .background = args.echoBackground});
        editor.line += key;
        // Hidden input is never wrapped: that would show it.
        if (args.echo) WordWrap(editor, echoColumn, args);
        held = editor.line.size() + editor.wrappedLength;
        if (args.maxLength > 0 && args.hotKey && held >= static_cast<size_t>(args.maxLength))
          return Finish(editor);
      }
    }

    if (!local.empty()) {
      d.lastKeyTime = SecondsSinceMidnight();
      int16_t code = KeyCode(local);
      if (IsSysopKey(code) && HandleSysopKey(code)) return "\x1b";
    }

    if (args.timeLimit != 0 && SecondsSince(start) > std::abs(args.timeLimit)) return "-1";

    // Nothing arrived in this pass: sleep in poll() until a key, a signal, a viewer, or the
    // next second at which one of the checks above can find something.
    // A line found gone in this pass (its last bytes made no key) is acted on by the next
    // pass at once, not after the sleep; bytes the carrier look takes in are read at once too.
    if (remote == 0 && local.empty() && !(!d.localMode && (NoCarrier() || InputWaiting()))) {
      platform::RefreshView();
      platform::WaitForInputOrSecond({!d.localMode ? LinkDescriptor() : -1, platform::LocalKeyboardDescriptor(),
                                      platform::SpyDescriptor()},
                                     SecondsToNextPass(start, args.timeLimit));
    }
  }
}

void PressEnter() {
  DoorState& d = doorState;
  if (d.cursorRow == 23) NewLines(1);
  int16_t savedRow = d.cursorRow, savedColumn = d.cursorColumn;
  bool ansi = d.ansiActive;
  if (ansi) {
    ClearToEndOfLine(23, 1, 0);
    ShowText({.text = " Press (%}ENTER}) to Continue ", .foreground = 12, .background = 0, .row = 23,
              .centre = true, .colourCodes = true});
  } else {
    if (d.cursorRow < 23) NewLines(1);
    ShowText({.text = std::string(27, ' ') + " Press (ENTER) to Continue ", .foreground = 15});
  }
  d.noNewLineAfterInput = true;
  (void)GetInput({.maxLength = 80, .promptForeground = 11, .promptBackground = 0, .echo = false});
  if (ansi) {
    ClearToEndOfLine(23, 1, 0);
    // Both cursors go back too, so that a line break right after the pause starts where the
    // text stood and not on row 23.
    ShowText({.text = "", .row = savedRow, .column = savedColumn});
  }
}

}  // namespace gatehouse
