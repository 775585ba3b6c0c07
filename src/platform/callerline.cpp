#include "platform/callerline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sockettype.h"

namespace gatehouse::platform {

namespace {
constexpr int STANDARD_ERROR = 2;
std::string createdLog;  // a log made only to take standard error; removed at exit if still empty

void RemoveLogIfEmpty() {
  struct stat st{};
  if (!createdLog.empty() && stat(createdLog.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    unlink(createdLog.c_str());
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

void KeepStandardErrorOffLine(int lineInput, int lineOutput, const std::string& logPath) {
  if (!SameOpenFile(STANDARD_ERROR, lineInput) && !SameOpenFile(STANDARD_ERROR, lineOutput)) return;
  int fd;
  do fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0 && createdLog.empty()) {
    // An empty error log would tell the sysop of an error that never happened.
    createdLog = logPath;
    std::atexit(RemoveLogIfEmpty);
  }
  if (fd < 0) {
    do fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  // Without the log, silence is still better than text on the caller's screen.
  if (fd < 0) {
    do fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return;
  dup2(fd, STANDARD_ERROR);  // the copy on 2 does not inherit close-on-exec: a shell keeps it too
  close(fd);
}

}  // namespace gatehouse::platform
