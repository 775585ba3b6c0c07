#include "door/probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "core/doorstate.h"
#include "door/link.h"
#include "fixtures.h"
#include "platform/clock.h"

namespace gatehouse {
namespace {

// The probe waits on the real clock: the caller's terminal answers from its own thread.
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorState();
    platform::UnpinClock();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    AttachLink(fds_[0]);
    doorState.escChar = "\x1b";
  }
  void TearDown() override {
    if (terminal_.joinable()) terminal_.join();
    DetachLink();
    close(fds_[0]);
    close(fds_[1]);
  }
  // Reads what the door sends for the given time; answers each request when told to.
  void RunTerminal(bool answers, double seconds) {
    terminal_ = std::thread([this, answers, seconds] {
      char buf[256];
      pollfd p{fds_[1], POLLIN, 0};
      while (poll(&p, 1, static_cast<int>(seconds * 1000)) > 0) {
        ssize_t n = read(fds_[1], buf, sizeof buf);
        if (n <= 0) return;
        seen_.append(buf, static_cast<size_t>(n));
        if (answers && seen_.find("\x1b[6n") != std::string::npos) {
          ssize_t w = write(fds_[1], "\x1b[24;80R", 8);
          (void)w;
          return;
        }
        if (seen_ == "\x1b[6n\x1b[6n") return;  // the door asks no more than twice
      }
    });
  }
  int fds_[2] = {-1, -1};
  std::thread terminal_;
  std::string seen_;
};

TEST_F(ProbeTest, AnsiTerminalAnswersTheFirstRequest) {
  RunTerminal(/*answers=*/true, 5);
  ProbeTerminal();
  terminal_.join();
  EXPECT_TRUE(doorState.ansiActive);
  EXPECT_EQ(seen_, "\x1b[6n");
  EXPECT_FALSE(InputWaiting());  // the rest of the reply is purged
}

TEST_F(ProbeTest, SilentTerminalIsAskedTwiceAndKeepsTheDropFileValue) {
  // A "[" typed before the request is purged, not taken for an answer.
  ASSERT_EQ(write(fds_[1], "[", 1), 1);
  RunTerminal(/*answers=*/false, 5);
  ProbeTerminal();
  terminal_.join();
  EXPECT_FALSE(doorState.ansiActive);
  EXPECT_EQ(seen_, "\x1b[6n\x1b[6n");
}

TEST_F(ProbeTest, LocalCallIsAnsiWithoutAsking) {
  DetachLink();
  doorState.localMode = true;
  ProbeTerminal();
  EXPECT_TRUE(doorState.ansiActive);
}

}  // namespace
}  // namespace gatehouse
