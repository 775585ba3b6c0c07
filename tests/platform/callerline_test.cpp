#include "platform/callerline.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gatehouse::platform {
namespace {

enum class StandardIo { CONTROLLING_TERMINAL, ANOTHER_PTY, PIPE };

// Answers StandardIoIsOwnSessionTerminal in a new session with a pty as its controlling
// terminal, from the session's first process or from one it started.
bool AnswerInNewSession(StandardIo io, bool firstOfSession) {
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int master = -1, slave = -1, otherMaster = -1, otherSlave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || ioctl(slave, TIOCSCTTY, 0) != 0) _exit(2);
    int fds[2] = {slave, slave};
    if (io == StandardIo::ANOTHER_PTY) {
      if (openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr) != 0) _exit(2);
      fds[0] = fds[1] = otherSlave;
    } else if (io == StandardIo::PIPE && pipe(fds) != 0) {
      _exit(2);
    }
    dup2(fds[0], STANDARD_INPUT);
    dup2(fds[1], STANDARD_OUTPUT);
    if (firstOfSession) _exit(StandardIoIsOwnSessionTerminal() ? 1 : 0);
    pid_t started = fork();
    if (started == 0) _exit(StandardIoIsOwnSessionTerminal() ? 1 : 0);
    int status = 0;
    waitpid(started, &status, 0);
    _exit(WEXITSTATUS(status));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 2) << "no pty";
  return WEXITSTATUS(status) == 1;
}

// Only the way a BBS forks a door onto a pty: the door started the session of the terminal
// that is its standard input and output. A door run from a shell is not the first of its
// session; a session's first process may still talk to something else.
TEST(CallerLine, StandardIoIsTheCallersPtyOnlyAsForkptyLeavesIt) {
  struct Case {
    const char* what;
    StandardIo io;
    bool firstOfSession;
    bool callers;
  };
  const Case cases[] = {
      {"forkpty", StandardIo::CONTROLLING_TERMINAL, true, true},
      {"started from the session's shell", StandardIo::CONTROLLING_TERMINAL, false, false},
      {"first of its session on another pty", StandardIo::ANOTHER_PTY, true, false},
      {"first of its session on pipes", StandardIo::PIPE, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AnswerInNewSession(c.io, c.firstOfSession), c.callers);
  }
}

}  // namespace
}  // namespace gatehouse::platform
