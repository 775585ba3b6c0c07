#include "platform/wait.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/signals.h"

namespace gatehouse::platform {
namespace {

// A hang-up that arrives after the poll's last look at the line but before its wait begins
// must end the wait, however long it was to be: the BBS waits only a few seconds for the door.
// In a child held to ten seconds by an alarm, so a wait that sleeps on fails instead of hanging.
TEST(WaitTest, HangupJustBeforeALongWaitEndsIt) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal == SIGHUP ? "SIGHUP" : "SIGTERM");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallLineSignals();
      raise(signal);  // handled at once: it only marks the hang-up
      alarm(10);
      WaitForInputOrSecond({}, 60);
      _exit(HangupReceived() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the wait slept on after the hang-up";
  }
}

}  // namespace
}  // namespace gatehouse::platform
