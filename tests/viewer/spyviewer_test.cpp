#include "viewer/spyviewer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "spyfixture.h"

namespace gatehouse::viewer {
namespace {

using platform::ExtendedKey;
using platform::SCAN_F1;
using platform::SCAN_UP;
using platform::SpyTest;
constexpr int NODE = platform::SPY_TEST_NODE;

// The sysop's viewer run in a child on a terminal of its own (a pty of 80 x 25). The
// child's status: 0 when it left saying the call goes on, 2 when it saw the door end.
class SpyViewerTerminalTest : public SpyTest {
 protected:
  void StartViewer(std::optional<int> node) {
    winsize size{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
    int slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    viewer = fork();
    if (viewer == 0) {
      close(master);
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, STDIN_FILENO);
      dup2(slave, STDOUT_FILENO);
      setenv("TERM", "xterm", 1);
      std::string message;
      int status = RunSpyViewer(dir, node, message);
      temp.Write("message", message);
      if (status == 0 && message.find("its call goes on") != std::string::npos) _exit(0);
      if (status == 0 && message.find("has ended") != std::string::npos) _exit(2);
      _exit(1);
    }
    close(slave);
    fcntl(master, F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    if (viewer > 0 && waitpid(viewer, nullptr, WNOHANG) == 0) {
      kill(viewer, SIGKILL);
      waitpid(viewer, nullptr, 0);
    }
    if (master >= 0) close(master);
  }

  // Runs the door's loop until the condition holds or ten seconds have gone (by the clock,
  // not by turns: a viewer drawing in many small writes takes many turns).
  template <typename Condition>
  bool ServeUntil(Condition done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      pollfd fds[2] = {{server.Descriptor(), POLLIN, 0}, {terminalOpen ? master : -1, POLLIN, 0}};
      poll(fds, 2, 50);
      DoorTurn();
      char buffer[4096];
      ssize_t n;
      while ((n = read(master, buffer, sizeof buffer)) > 0) terminal.append(buffer, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EAGAIN)) terminalOpen = false;  // the viewer let go of it
      for (std::string key = server.ReadKey(); !key.empty(); key = server.ReadKey()) keys.push_back(key);
    }
    return done();
  }
  int ViewerStatus() {
    int status = -1;
    if (!ServeUntil([&] { return waitpid(viewer, &status, WNOHANG) == viewer; })) return -1;
    viewer = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }
  void Type(std::string_view bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  int master = -1;
  bool terminalOpen = true;
  pid_t viewer = -1;
  std::string terminal;  // what the viewer drew
  std::vector<std::string> keys;  // what reached the door
};

TEST_F(SpyViewerTerminalTest, ShowsTheOnlyNodeAndTypesForTheSysopUntilDetached) {
  StartViewer(std::nullopt);
  ASSERT_TRUE(ServeUntil([&] { return terminal.find("TileHunt") != std::string::npos; })) << terminal;
  Type("q\x1b[A\x1b[13~");
  ASSERT_TRUE(ServeUntil([&] { return keys.size() >= 3; }));
  EXPECT_EQ(keys, (std::vector<std::string>{"q", ExtendedKey(SCAN_UP), ExtendedKey(SCAN_F1 + 2)}));
  Type(SPY_DETACH_KEY);
  EXPECT_EQ(ViewerStatus(), 0) << temp.Read("message");
  EXPECT_EQ(keys.size(), 3u) << "the detach key reached the door";
  // The door learns of the viewer's exit on its next turn, not at the moment of it.
  EXPECT_TRUE(ServeUntil([&] { return server.ViewerCount() == 0; }));
  EXPECT_TRUE(server.Listening());
}

// The viewer sleeps until something happens; a window made too small, and made large again,
// is one of those things.
TEST_F(SpyViewerTerminalTest, RedrawsForANewWindowSize) {
  StartViewer(NODE);
  ASSERT_TRUE(ServeUntil([&] { return terminal.find("TileHunt") != std::string::npos; })) << terminal;
  winsize small{.ws_row = 20, .ws_col = 60, .ws_xpixel = 0, .ws_ypixel = 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &small), 0);
  const std::string tooSmall = "(this one is 60x20)";
  ASSERT_TRUE(ServeUntil([&] { return terminal.find(tooSmall) != std::string::npos; })) << terminal;
  size_t shrunk = terminal.find(tooSmall);
  winsize full{.ws_row = 25, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &full), 0);
  EXPECT_TRUE(ServeUntil([&] { return terminal.find("TileHunt", shrunk) != std::string::npos; })) << terminal;
  Type(SPY_DETACH_KEY);
  EXPECT_EQ(ViewerStatus(), 0) << temp.Read("message");
}

TEST_F(SpyViewerTerminalTest, LeavesWhenTheDoorEnds) {
  StartViewer(NODE);
  ASSERT_TRUE(ServeUntil([&] { return server.ViewerCount() == 1; }));
  server.Stop();
  EXPECT_EQ(ViewerStatus(), 2) << temp.Read("message");
}

}  // namespace
}  // namespace gatehouse::viewer
