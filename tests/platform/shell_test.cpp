/*
 * Runs real shell scripts through RunShell and checks the two results it gives: an error number as
 * its return value, and the shell's own end in the status argument, where death by a signal counts
 * as 128 plus its number. The fixture points SHELL at a script of the test's making and puts the
 * old value back afterwards.
 */
#include "platform/shell.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/signals.h"

namespace gatehouse::platform {
namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* shell = std::getenv("SHELL");
    saved_ = shell != nullptr ? shell : "";
    script_ = std::filesystem::temp_directory_path() / ("shell_test_" + std::to_string(getpid()) + ".sh");
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("SHELL");
    else setenv("SHELL", saved_.c_str(), 1);
    std::filesystem::remove(script_);
  }
  void UseScript(const std::string& body) {
    // The stream is a temporary, so the script is written out and closed by the end of this
    // statement, before a shell is started from it.
    std::ofstream(script_) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    setenv("SHELL", script_.c_str(), 1);
  }
  std::string saved_;
  std::filesystem::path script_;
};

TEST_F(ShellTest, RunsOnTheGivenTerminalAndReportsItsStatus) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  UseScript("test -t 0 && test -t 1 && echo on-the-terminal\nexit 3");
  int status = 0;
  EXPECT_EQ(RunShell(slave, status), 0);
  EXPECT_EQ(status, 3);
  char buf[256];
  ssize_t n = read(master, buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buf, static_cast<size_t>(n)).find("on-the-terminal"), std::string::npos);
  close(master);
  close(slave);
}

TEST_F(ShellTest, ShellGetsOrdinarySignalsEvenThoughTheDoorIgnoresSigpipe) {
  InstallLineSignals();
  // $$ is the script's own process, so the signal ends it before exit 0. An ignored signal stays
  // ignored across exec, and a shell that inherited the door's setting would run on and report 0
  // instead of 141.
  UseScript("kill -PIPE $$\nexit 0");
  int status = 0;
  EXPECT_EQ(RunShell(-1, status), 0);
  EXPECT_EQ(status, 128 + SIGPIPE);
}

// The call ends while the sysop is in the shell: the door stops waiting, hangs the shell up,
// and kills one that will not go, so that it can write the drop file back in time.
TEST_F(ShellTest, HangupEndsTheShell) {
  InstallLineSignals();
  // The script makes this file after its trap is set, so the hang-up cannot arrive before the
  // shell is ready for it.
  const std::string started = script_.string() + ".started";
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  const Case cases[] = {
      {"a shell that hangs up", "echo > " + started + "\nexec sleep 30", 128 + SIGHUP},
      {"a shell that ignores SIGHUP", "trap '' HUP\necho > " + started + "\nexec sleep 30", 128 + SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(started);
    ClearHangup();
    UseScript(c.body);
    // Taken before the fork, since getpid in the child would name the child.
    const pid_t door = getpid();
    pid_t bbs = fork();
    ASSERT_GE(bbs, 0);
    // RunShell keeps the parent waiting, so the hang-up has to come from a second process.
    if (bbs == 0) {
      while (!std::filesystem::exists(started)) usleep(1000);
      kill(door, SIGHUP);
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(RunShell(-1, status), 0);
    EXPECT_EQ(status, c.status);
    waitpid(bbs, nullptr, 0);
  }
  std::filesystem::remove(started);
  ClearHangup();
}

TEST_F(ShellTest, FallsBackToBinShAndReportsAMissingShell) {
  unsetenv("SHELL");
  EXPECT_EQ(SysopShellPath(), "/bin/sh");
  setenv("SHELL", "/nonexistent/shell", 1);
  int status = 0;
  EXPECT_EQ(RunShell(-1, status), ENOENT);
}

TEST_F(ShellTest, HeadlessDoorRunsNoShell) {
  UseScript("exit 0");
  EXPECT_FALSE(RunSysopShell());
}

}  // namespace
}  // namespace gatehouse::platform
