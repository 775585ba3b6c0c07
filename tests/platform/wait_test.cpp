#include "platform/wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/signals.h"

namespace gatehouse::platform {
namespace {

// A hang-up that arrives after the poll's last look at the line but before its wait begins
// must end the wait, however long it was to be: the BBS waits only a few seconds for the door.
// Every wait of the door's is tried: the poll's, the pauses', and the one for room on a line
// (a pipe nobody reads, filled). In a child held to ten seconds by an alarm, so a wait that
// sleeps on fails instead of hanging.
TEST(WaitTest, HangupJustBeforeALongWaitEndsIt) {
  struct Case {
    const char* wait;
    void (*run)();
  };
  const Case cases[] = {
      {"for input or a second", [] { WaitForInputOrSecond({}, 60); }},
      {"for input or a timeout", [] { WaitForInputOrTimeout({}, 60); }},
      {"for room on a full line", [] {
         int fds[2];
         if (pipe2(fds, O_NONBLOCK) != 0) _exit(2);
         while (write(fds[1], "xxxxxxxxxxxxxxxx", 16) > 0) {
         }
         WaitForOutputRoom(fds[1], 60);
       }},
  };
  for (const Case& c : cases) {
    for (int signal : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(std::string(c.wait) + (signal == SIGHUP ? ", SIGHUP" : ", SIGTERM"));
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        InstallLineSignals();
        raise(signal);  // handled at once: it only marks the hang-up
        alarm(10);
        c.run();
        _exit(HangupReceived() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the wait slept on after the hang-up";
    }
  }
}

}  // namespace
}  // namespace gatehouse::platform
