#include "platform/callerline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.h"
#include "platform/pathwalk.h"
#include "platform/sockettype.h"

namespace gatehouse::platform {

namespace {
constexpr int STANDARD_ERROR = 2;
// A log made only to take standard error, removed at exit if it is still that empty file.
std::string createdLog;
ino_t createdLogInode = 0;
// Standard error was pointed away from the caller's line (at the log or /dev/null).
bool standardErrorMoved = false;
// What is to be said on standard error once the program ends.
std::string reportAtExit;

void WriteReportAtExit() {
  std::string_view rest = reportAtExit;
  while (!rest.empty()) {
    ssize_t n = write(STANDARD_ERROR, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

void RemoveLogIfEmpty() {
  Place place;
  if (createdLog.empty() || FindPlace(createdLog, place) != 0 || !place.exists) return;
  if (S_ISREG(place.st.st_mode) && place.st.st_size == 0 && place.st.st_ino == createdLogInode)
    unlinkat(place.dir.Get(), place.name.c_str(), 0);
}
}  // namespace

bool IsCallerConnection(int fd) {
  switch (JudgeDescriptor(fd)) {
    case DescriptorKind::TERMINAL:
    case DescriptorKind::PIPE:
    case DescriptorKind::TCP_SOCKET:
    case DescriptorKind::UNIX_SOCKET:
      return true;
    default:
      return false;
  }
}

bool IsSocket(int fd) {
  DescriptorKind kind = JudgeDescriptor(fd);
  return kind == DescriptorKind::TCP_SOCKET || kind == DescriptorKind::UNIX_SOCKET;
}

bool SameOpenFile(int a, int b) {
  if (a < 0 || b < 0) return false;
  struct stat sa{}, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  // A terminal opened twice is one device; /dev/tty shows a number of its own, so the
  // controlling terminal is told by its session instead.
  if (S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode))
    return sa.st_rdev == sb.st_rdev || (tcgetsid(a) != -1 && tcgetsid(b) != -1);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool StandardIoIsOwnSessionTerminal() {
  pid_t self = getpid();
  return tcgetsid(STANDARD_INPUT) == self && tcgetsid(STANDARD_OUTPUT) == self;
}

void KeepStandardErrorOffLine(int lineInput, int lineOutput, const std::string& logPath) {
  if (!SameOpenFile(STANDARD_ERROR, lineInput) && !SameOpenFile(STANDARD_ERROR, lineOutput)) return;
  int fd = -1;
  bool created = false;
  if (OpenForAppending(logPath, fd, created) != 0) fd = -1;
  struct stat st{};
  if (created && createdLog.empty() && fstat(fd, &st) == 0) {
    // An empty error log would tell the sysop of an error that never happened.
    createdLog = logPath;
    createdLogInode = st.st_ino;
    std::atexit(RemoveLogIfEmpty);
  }
  // Without the log (or with one that is a link the door must not follow), silence is still
  // better than text on the caller's screen.
  if (fd < 0) {
    do fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return;
  dup2(fd, STANDARD_ERROR);  // the copy on 2 does not inherit close-on-exec: a shell keeps it too
  close(fd);
  standardErrorMoved = true;
}

bool IsSystemConsole(int fd) {
  struct stat st{};
  if (!isatty(fd) || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  unsigned int major = ::major(st.st_rdev), minor = ::minor(st.st_rdev);
  constexpr unsigned int VIRTUAL_CONSOLES = 4, CONSOLE = 5;
  return (major == VIRTUAL_CONSOLES && minor < 64) || (major == CONSOLE && minor == 1);
}

bool StandardErrorIsApart() {
  if (standardErrorMoved || fcntl(STANDARD_ERROR, F_GETFD) < 0) return false;
  return !SameOpenFile(STANDARD_ERROR, STANDARD_INPUT) && !SameOpenFile(STANDARD_ERROR, STANDARD_OUTPUT);
}

void ReportOnStandardErrorAtExit(std::string_view text) {
  if (reportAtExit.empty()) std::atexit(WriteReportAtExit);
  reportAtExit += text;
}

}  // namespace gatehouse::platform
