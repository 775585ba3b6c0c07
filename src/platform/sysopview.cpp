#include "platform/sysopview.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/sharedlibrary.h"

namespace gatehouse::platform {

namespace {
// Every curses call the view makes goes through this table, filled from the shared library
// when the first view opens: a headless node never maps curses.
#define CURSES_CALLS(X)                                                                             \
  X(newterm) X(set_term) X(delscreen) X(endwin) X(raw) X(noecho) X(nonl) X(intrflush) X(keypad)    \
  X(nodelay) X(set_escdelay) X(has_colors) X(start_color) X(init_pair) X(setcchar) X(curs_set)     \
  X(tigetstr) X(def_prog_mode) X(reset_prog_mode) X(clearok) X(wget_wch) X(ungetch) X(unget_wch)   \
  X(wmove) X(waddnstr) X(wadd_wch) X(wrefresh) X(werase)                                           \
  X(stdscr) X(curscr) X(LINES) X(COLS) X(COLOR_PAIRS) /* variables: where the library keeps them */
TILEHUNT_LOADED_CALL_TABLE(CursesCalls, CURSES_CALLS, TILEHUNT_CURSES_SONAME)
CursesCalls curses;

// Headless when curses cannot be loaded.
bool LoadCurses() {
  std::string reason;
  return curses.Load(reason);
}

WINDOW* Window() { return *curses.stdscr; }
int Lines() { return *curses.LINES; }
int Columns() { return *curses.COLS; }

constexpr int ROWS = TextScreen::ROWS;
constexpr int COLUMNS = TextScreen::COLUMNS;
// Curses numbers its colours in ANSI order; the PC's attribute is blue-green-red.
constexpr short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// Collecting the bytes after an ESC stops here; no key is longer.
constexpr int MAX_ESCAPE_TAIL = 32;
// Curses waits this long after an ESC for the rest of a sequence: long enough for a key's
// bytes to arrive over a remote login, short enough that a lone ESC feels immediate.
constexpr int ESCAPE_DELAY_MS = 100;

// The keys curses decodes itself, as the PC reports them: an extended key's scan code, or a
// plain character.
struct CursesKey {
  int code;
  unsigned char scan;
  char plain;
};
const CursesKey CURSES_KEYS[] = {
    {KEY_UP, SCAN_UP, 0},         {KEY_DOWN, SCAN_DOWN, 0},   {KEY_LEFT, SCAN_LEFT, 0},
    {KEY_RIGHT, SCAN_RIGHT, 0},   {KEY_HOME, SCAN_HOME, 0},   {KEY_F(1), SCAN_F1, 0},
    {KEY_F(2), SCAN_F1 + 1, 0},   {KEY_F(3), SCAN_F1 + 2, 0}, {KEY_F(4), SCAN_F1 + 3, 0},
    {KEY_F(5), SCAN_F1 + 4, 0},   {KEY_F(6), SCAN_F1 + 5, 0}, {KEY_F(7), SCAN_F1 + 6, 0},
    {KEY_F(8), SCAN_F1 + 7, 0},   {KEY_F(9), SCAN_F1 + 8, 0}, {KEY_F(10), SCAN_F1 + 9, 0},
    {KEY_ENTER, 0, '\r'},         {KEY_BACKSPACE, 0, '\b'},
};

struct View {
  SCREEN* terminal = nullptr;
  int input = -1;              // where keys arrive
  FILE* in = nullptr;          // the terminal's streams when it is not standard input and output
  FILE* out = nullptr;
  bool colourPairs64 = false;  // room for all 64 pairs beside the terminal's default pair 0
  bool shadowValid = false;
  std::vector<Cell> shadow;  // what the terminal shows, once the view is open
  uint64_t drawnGeneration = 0;
  bool tooSmallShown = false;
  int cursorState = -1;  // what curs_set was last given
  std::deque<std::string> keys;  // decoded but not yet handed out
};
View view;

short PairFor(uint8_t attr) {
  int foreground = attr & 0x07, background = (attr >> 4) & 0x07;
  int index = background * 8 + foreground;
  if (view.colourPairs64) return static_cast<short>(index + 1);
  // 64 pairs only: grey on black, the commonest cell, borrows the default pair 0.
  if (index == 7) return 0;
  return static_cast<short>(index < 7 ? index + 1 : index);
}

void StartColours() {
  if (!curses.has_colors() || curses.start_color() == ERR) return;
  view.colourPairs64 = *curses.COLOR_PAIRS > 64;
  for (int attr = 0; attr < 128; ++attr) {
    if (attr & 0x08) continue;  // bold picks the bright half; the pair is the same
    short pair = PairFor(static_cast<uint8_t>(attr));
    if (pair == 0) continue;
    curses.init_pair(pair, PC_TO_CURSES[attr & 0x07], PC_TO_CURSES[(attr >> 4) & 0x07]);
  }
}

void PutCell(int row, int column, Cell cell) {
  attr_t attrs = A_NORMAL;
  if (cell.attr & 0x08) attrs |= A_BOLD;
  if (cell.attr & 0x80) attrs |= A_BLINK;
  wchar_t text[2] = {static_cast<wchar_t>(CodePageToUnicode(cell.ch, TextCodePage())), L'\0'};
  cchar_t cc;
  curses.setcchar(&cc, text, attrs, PairFor(cell.attr), nullptr);
  // The bottom right cell cannot advance the cursor; curses says ERR but draws it.
  if (curses.wmove(Window(), row - 1, column - 1) != ERR) curses.wadd_wch(Window(), &cc);
}

void SetCursor(int state) {
  if (view.cursorState == state) return;
  curses.curs_set(state);
  view.cursorState = state;
}

bool TooSmall() { return Lines() < ROWS || Columns() < COLUMNS; }

void ShowTooSmall() {
  curses.werase(Window());
  char need[64], have[32];
  std::snprintf(need, sizeof need, "TileHunt needs a terminal of at least %dx%d", COLUMNS, ROWS);
  std::snprintf(have, sizeof have, "(this one is %dx%d)", Columns(), Lines());
  const std::string leave = "Ctrl-C, q or ESC ends the call";
  std::string oneLine = std::string(need) + " " + have;
  auto centred = [](int row, const std::string& text) {
    int length = static_cast<int>(text.size());
    if (curses.wmove(Window(), row, Columns() > length ? (Columns() - length) / 2 : 0) != ERR)
      curses.waddnstr(Window(), text.c_str(), Columns());
  };
  if (static_cast<int>(oneLine.size()) <= Columns()) {
    centred(Lines() / 2, oneLine);
  } else {  // narrower still: two lines
    centred(Lines() / 2 - 1, need);
    centred(Lines() / 2, have);
  }
  centred(Lines() / 2 + 2, leave);
  SetCursor(0);
  curses.wrefresh(Window());
  view.shadowValid = false;
}

// The view draws in UTF-8 whatever the sysop's locale says; a plain C locale would turn
// every box and picture into question marks.
void UseCharacterLocale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool TerminalUsable(int input, int output) {
  if (!isatty(input) || !isatty(output)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// An ESC from curses: what follows at once is an ALT letter or a sequence curses did not
// know; the decoder makes one key of it or drops it whole.
void DecodeAfterEscape() {
  std::string bytes = "\x1b";
  for (int i = 0; i < MAX_ESCAPE_TAIL; ++i) {
    wint_t ch;
    int r = curses.wget_wch(Window(), &ch);
    if (r == ERR) break;
    if (r == OK && ch < 0x80) {
      bytes += static_cast<char>(ch);
      continue;
    }
    // A key of its own right behind: back to curses for the next read.
    if (r == KEY_CODE_YES) curses.ungetch(static_cast<int>(ch));
    else curses.unget_wch(static_cast<wchar_t>(ch));
    break;
  }
  KeyDecoder decoder;
  decoder.Feed(bytes);
  for (std::string key = decoder.Next(); !key.empty(); key = decoder.Next()) view.keys.push_back(key);
}
}  // namespace

bool StartSysopView(int terminalFd) {
  if (view.terminal != nullptr) return true;
  int input = terminalFd >= 0 ? terminalFd : STDIN_FILENO;
  int output = terminalFd >= 0 ? terminalFd : STDOUT_FILENO;
  if (!TerminalUsable(input, output) || !LoadCurses()) {
    if (terminalFd >= 0) close(terminalFd);
    return false;
  }
  UseCharacterLocale();
  FILE* in = stdin;
  FILE* out = stdout;
  if (terminalFd >= 0) {
    // Streams of their own, so that nothing curses writes can go to standard output.
    int second = dup(terminalFd);
    in = second >= 0 ? fdopen(second, "r") : nullptr;
    out = in != nullptr ? fdopen(terminalFd, "w") : nullptr;
    if (out == nullptr) {
      if (in != nullptr) std::fclose(in);
      else if (second >= 0) close(second);
      close(terminalFd);
      return false;
    }
    input = second;
  }
  view.terminal = curses.newterm(nullptr, out, in);
  if (view.terminal == nullptr) {
    if (terminalFd >= 0) {
      std::fclose(in);
      std::fclose(out);
    }
    return false;
  }
  view.input = input;
  if (terminalFd >= 0) {
    view.in = in;
    view.out = out;
  }
  curses.set_term(view.terminal);
  curses.raw();
  curses.noecho();
  curses.nonl();
  curses.intrflush(Window(), FALSE);
  curses.keypad(Window(), TRUE);
  curses.nodelay(Window(), TRUE);
  curses.set_escdelay(ESCAPE_DELAY_MS);
  StartColours();
  view.shadow.resize(ROWS * COLUMNS);
  view.shadowValid = false;
  view.cursorState = -1;
  view.keys.clear();
  return true;
}

bool SysopViewUsesAlternateScreen() {
  if (view.terminal == nullptr) return false;
  const char* exitCa = curses.tigetstr(const_cast<char*>("rmcup"));
  return exitCa != nullptr && exitCa != reinterpret_cast<const char*>(-1) && *exitCa != '\0';
}

void StopSysopView(std::string_view afterwards) {
  if (view.terminal == nullptr) return;
  curses.endwin();
  curses.delscreen(view.terminal);
  view.terminal = nullptr;
  FILE* out = view.out != nullptr ? view.out : stdout;
  std::fwrite(afterwards.data(), 1, afterwards.size(), out);
  std::fflush(out);
  if (view.out != nullptr) {
    std::fclose(view.in);
    std::fclose(view.out);
  }
  view.in = view.out = nullptr;
  view.input = -1;
}

void DrawSysopView(const TextScreen& screen) {
  if (view.terminal == nullptr) return;
  if (TooSmall()) {
    if (!view.tooSmallShown) ShowTooSmall();  // once per size: KEY_RESIZE asks again
    view.tooSmallShown = true;
    return;
  }
  view.tooSmallShown = false;
  if (view.shadowValid && view.drawnGeneration == screen.Generation()) return;
  if (!view.shadowValid) curses.werase(Window());
  for (int row = 1; row <= ROWS; ++row) {
    for (int column = 1; column <= COLUMNS; ++column) {
      Cell cell = screen.At(row, column);
      Cell& shown = view.shadow[(row - 1) * COLUMNS + (column - 1)];
      if (view.shadowValid && shown == cell) continue;
      PutCell(row, column, cell);
      shown = cell;
    }
  }
  view.shadowValid = true;
  view.drawnGeneration = screen.Generation();
  if (screen.CursorVisible()) {
    curses.wmove(Window(), screen.CursorRow() - 1, screen.CursorColumn() - 1);
    SetCursor(1);
  } else {
    SetCursor(0);
  }
  curses.wrefresh(Window());
}

void SuspendSysopView() {
  if (view.terminal == nullptr) return;
  curses.def_prog_mode();
  curses.endwin();
}

void ResumeSysopView(const TextScreen& screen) {
  if (view.terminal == nullptr) return;
  curses.reset_prog_mode();
  curses.clearok(*curses.curscr, TRUE);
  view.shadowValid = false;
  view.cursorState = -1;
  DrawSysopView(screen);
}

int SysopViewKeyDescriptor() { return view.terminal != nullptr ? view.input : -1; }

int SysopViewShellDescriptor() { return view.terminal != nullptr && view.out != nullptr ? view.input : -1; }

namespace {
std::string ReadViewKey() {
  if (view.terminal == nullptr) return {};
  for (;;) {
    if (!view.keys.empty()) {
      std::string key = view.keys.front();
      view.keys.pop_front();
      return key;
    }
    wint_t ch;
    int r = curses.wget_wch(Window(), &ch);
    if (r == ERR) return {};
    if (r == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        view.shadowValid = false;
        view.tooSmallShown = false;
        curses.clearok(*curses.curscr, TRUE);
        continue;
      }
      for (const CursesKey& k : CURSES_KEYS)
        if (static_cast<int>(ch) == k.code) return k.scan != 0 ? ExtendedKey(k.scan) : std::string(1, k.plain);
      continue;  // a key the PC has no code for
    }
    if (ch == 0x1B) {
      DecodeAfterEscape();
      continue;
    }
    if (ch == '\r' || ch == '\n') return "\r";
    if (ch == '\b' || ch == 0x7F) return "\b";
    if (ch < 0x80) return std::string(1, static_cast<char>(ch));
    // A letter of the door's code page is typed as its byte (ü, and ä rather than ALT-D).
    if (auto letter = UnicodeLetterToCodePage(static_cast<char32_t>(ch), TextCodePage())) {
      return std::string(1, static_cast<char>(*letter));
    }
    // Meta sets the top bit on some terminals: ALT-A arrives as U+00E1 and so on, where that
    // is no letter of the code page.
    if ((ch >= 0xC1 && ch <= 0xDA) || (ch >= 0xE1 && ch <= 0xFA)) return AltKey(static_cast<char>(ch & 0x7F));
    // Other characters beyond ASCII are no PC key the door takes.
  }
}
}  // namespace

std::string ReadSysopViewKey() {
  std::string key = ReadViewKey();
  // With the screen out of sight the sysop's way out is the usual one of a terminal program:
  // it ends the call as F8 would.
  bool leaving = key == "\x03" || key == "q" || key == "Q" || key == "\x1b";
  if (leaving && view.terminal != nullptr && TooSmall()) return ExtendedKey(SCAN_F1 + 7);
  return key;
}

}  // namespace gatehouse::platform
