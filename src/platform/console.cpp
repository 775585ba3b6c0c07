#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/keyboard.h"
#include "platform/sysopview.h"
#include "platform/wait.h"

namespace gatehouse::platform {

namespace {
TextScreen screen;
bool viewActive = false;
int scriptFd = -1;  // keyboard bytes from a pipe or file instead of the sysop's terminal
KeyDecoder scriptKeys;
}  // namespace

TextScreen& LocalScreen() { return screen; }

void StartConsole() {
  viewActive = StartSysopView();
  if (!viewActive && !isatty(STDIN_FILENO)) scriptFd = STDIN_FILENO;
}

void StopConsole() {
  if (viewActive) StopSysopView();
  viewActive = false;
}

void ConsoleWrite(std::string_view bytes) { screen.Write(bytes); }

void RefreshView() {
  if (viewActive) DrawSysopView(screen);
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
}

int LocalKeyboardDescriptor() { return scriptFd >= 0 ? scriptFd : SysopViewKeyDescriptor(); }

std::string ReadLocalKey() {
  if (scriptFd < 0) return viewActive ? ReadSysopViewKey() : std::string{};
  std::string key = scriptKeys.Next();
  if (!key.empty()) return key;
  char buf[256];
  // Only read what poll() said is there: a scripted keyboard must never block the door.
  // The caller polls first; a zero-timeout check keeps a direct call from hanging too.
  if (!DescriptorReadable(scriptFd)) return {};
  ssize_t n = read(scriptFd, buf, sizeof buf);
  if (n > 0) {
    scriptKeys.Feed(std::string_view(buf, static_cast<size_t>(n)));
    return scriptKeys.Next();
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) scriptFd = -1;  // script ended: no more keys
  return {};
}

}  // namespace gatehouse::platform
