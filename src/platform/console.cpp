#include "platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/spy.h"
#include "platform/sysopview.h"
#include "platform/wait.h"

namespace gatehouse::platform {

namespace {
constexpr int TEXT_WINDOW_BOTTOM = 23;
constexpr size_t SCRIPT_CHUNK = 4096;

TextScreen screen;
bool viewActive = false;
bool consoleWanted = false;   // this process is a door with a sysop console
bool consoleStarted = false;  // its terminal has been chosen
int scriptFd = -1;  // keyboard bytes from a pipe or file instead of the sysop's terminal
KeyDecoder scriptKeys;
bool scriptMore = false;  // the last read filled the buffer: more bytes are on their way
SpyServer spy;
std::string spyAhead;  // a viewer's key a wait found, still to be read

bool RowBlank(const TextScreen& s, int row) {
  for (int column = 1; column <= TextScreen::COLUMNS; ++column)
    if (s.At(row, column).ch != ' ' && s.At(row, column).ch != 0) return false;
  return true;
}

std::string RowUtf8(const TextScreen& s, int row) {
  std::string text = s.RowText(row);
  text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
  return CodePageToUtf8(text, TextCodePage());
}
}  // namespace

TextScreen& LocalScreen() { return screen; }

void PrepareConsole() { consoleWanted = true; }

void StartConsole(bool callerOnStandardIo) {
  if (!consoleWanted || consoleStarted) return;
  consoleStarted = true;
  if (!callerOnStandardIo) {
    viewActive = StartSysopView();
    if (!viewActive && !isatty(STDIN_FILENO)) scriptFd = STDIN_FILENO;
    return;
  }
  // Standard input and output are the caller's: the sysop's terminal can only be the
  // controlling one, and only when that is another device (a BBS on a pty makes the pty
  // itself the controlling terminal). Otherwise headless, and no keyboard at all.
  int tty;
  do tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  while (tty < 0 && errno == EINTR);
  if (tty < 0) return;
  if (SameOpenFile(tty, STANDARD_INPUT) || SameOpenFile(tty, STANDARD_OUTPUT)) {
    close(tty);
    return;
  }
  viewActive = StartSysopView(tty);
}

void KeepConsoleOffLine(int lineInput, int lineOutput) {
  auto onLine = [&](int fd) { return SameOpenFile(fd, lineInput) || SameOpenFile(fd, lineOutput); };
  if (viewActive && onLine(SysopViewKeyDescriptor())) StopConsole();
  if (scriptFd >= 0 && onLine(scriptFd)) UseKeyboardDescriptor(-1);
}

std::string LastLinesShown(const TextScreen& s) {
  int bottom = std::min(s.CursorRow(), TEXT_WINDOW_BOTTOM);
  while (bottom >= 1 && RowBlank(s, bottom)) --bottom;
  // Closing lines are often a blank line apart; two blank rows end the block.
  int top = bottom;
  while (top > 1) {
    if (!RowBlank(s, top - 1)) --top;
    else if (top > 2 && !RowBlank(s, top - 2)) top -= 2;
    else break;
  }
  std::string out;
  for (int row = top; row >= 1 && row <= bottom; ++row) out += RowUtf8(s, row) + "\n";
  return out;
}

void StopConsole() {
  // Viewers see how the call ended before they are let go.
  spy.Publish(screen);
  spy.Stop();
  spyAhead.clear();
  consoleStarted = consoleWanted = false;
  if (!viewActive) return;
  // A terminal with a screen of its own for the view takes the farewell away with it.
  bool vanishes = SysopViewUsesAlternateScreen();
  StopSysopView(vanishes ? LastLinesShown(screen) : std::string{});
  viewActive = false;
}

void ConsoleWrite(std::string_view bytes) { screen.Write(bytes); }

void RefreshView() {
  if (viewActive) DrawSysopView(screen);
  spy.Publish(screen);
}

void SuspendView() {
  if (viewActive) SuspendSysopView();
}

void ResumeView() {
  if (viewActive) ResumeSysopView(screen);
}

bool ViewActive() { return viewActive; }

void UseKeyboardDescriptor(int fd) {
  scriptFd = fd;
  scriptKeys = KeyDecoder{};
  scriptMore = false;
}

int LocalKeyboardDescriptor() { return scriptFd >= 0 ? scriptFd : SysopViewKeyDescriptor(); }

namespace {
std::string ReadKeyboardKey() {
  if (scriptFd < 0) return viewActive ? ReadSysopViewKey() : std::string{};
  std::string key = scriptKeys.Next(scriptMore);
  if (!key.empty()) return key;
  // Only read what poll() said is there: a scripted keyboard must never block the door.
  // The caller polls first; a zero-timeout check keeps a direct call from hanging too.
  if (!DescriptorReadable(scriptFd)) {
    scriptMore = false;  // what is held is all there is: a trailing ESC is the ESC key
    return scriptKeys.Next();
  }
  char buf[SCRIPT_CHUNK];
  ssize_t n = read(scriptFd, buf, sizeof buf);
  if (n > 0) {
    scriptKeys.Feed(std::string_view(buf, static_cast<size_t>(n)));
    scriptMore = static_cast<size_t>(n) == sizeof buf;
    return scriptKeys.Next(scriptMore);
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) {  // script ended: no more keys
    scriptFd = -1;
    scriptMore = false;
    return scriptKeys.Next();
  }
  return {};
}

}  // namespace

std::string ReadLocalKey() {
  std::string key = ReadKeyboardKey();
  if (!key.empty()) return key;
  // A viewer's keys are the sysop's keys: they take the local keyboard's way in.
  if (!spyAhead.empty()) return std::exchange(spyAhead, {});
  return spy.ReadKey();
}

bool StartSpy(int node, std::string& why) {
  why.clear();
  if (spy.Start(SpyDirectory(), node, why)) return true;
  // The reason may hold a path from the environment: no control bytes reach the screen.
  for (char& c : why)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  uint8_t attribute = screen.Attribute();
  screen.SetAttribute(MakeAttribute(14, 0));
  screen.Write("\r\nNode " + std::to_string(node) + " can not be watched: " + why + "\r\n");
  screen.SetAttribute(attribute);
  return false;
}

int SpyDescriptor() { return spy.Descriptor(); }
bool SpyListenerPaused() { return spy.ListenerPaused(); }

namespace {
// The waits outside line input: viewers are served in them too, so that one attaching
// during a pause sees the screen at once.
bool WaitWatched(double seconds, bool keyEnds) {
  int keyboard = keyEnds ? LocalKeyboardDescriptor() : -1;
  if (!spy.Listening() || ClockPinned()) {
    if (keyEnds) return WaitForKeyOrTimeout(keyboard, seconds);
    WaitForInputOrTimeout({}, seconds);
    return false;
  }
  double deadline = MonotonicSeconds() + seconds;
  for (;;) {
    if (!keyEnds) spy.Service();
    else if (spyAhead.empty()) spyAhead = spy.ReadKey();
    if (keyEnds && !spyAhead.empty()) return true;
    spy.Publish(screen);
    double left = deadline - MonotonicSeconds();
    if (left <= 0 || !WaitForInputOrTimeout({keyboard, spy.Descriptor()}, left)) return false;
    if (keyboard >= 0 && DescriptorReadable(keyboard)) {
      int waiting = 0;
      if (ioctl(keyboard, FIONREAD, &waiting) == 0 && waiting > 0) return true;
      keyboard = -1;  // at its end: it holds no key, and must not wake the wait again
    }
  }
}
}  // namespace

void WaitServingViewers(double seconds) { WaitWatched(seconds, false); }

bool WaitForLocalKeyOrTimeout(double seconds) { return WaitWatched(seconds, true); }

}  // namespace gatehouse::platform
