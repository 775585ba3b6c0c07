#include "platform/console.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/spy.h"
#include "platform/spyclient.h"
#include "tempdir.h"

namespace gatehouse::platform {
namespace {

using gatehouse::testing::TempDir;
using namespace std::string_literals;

constexpr int NODE = 4;
const std::string UP = "\0H"s;

// Rows run on into each other, as a long line wraps.
bool ScreenShows(const TextScreen& screen, const std::string& text) {
  std::string all;
  for (int row = 1; row <= TextScreen::ROWS; ++row) all += screen.RowText(row);
  return all.find(text) != std::string::npos;
}

// The console with its socket in a fresh directory and a pipe for the local keyboard.
class ConsoleSpyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("GATEHOUSE_SPY_DIR", dir.c_str(), 1);
    LocalScreen().Reset();
    ConsoleWrite("Please Make Your Selection? ");
    ASSERT_EQ(pipe(keyboard), 0);
    UseKeyboardDescriptor(keyboard[0]);
  }
  void TearDown() override {
    StopConsole();
    UseKeyboardDescriptor(-1);
    close(keyboard[0]);
    close(keyboard[1]);
    unsetenv("GATEHOUSE_SPY_DIR");
  }

  void Attach() {
    std::string why;
    ASSERT_TRUE(StartSpy(NODE, why)) << why;
    ASSERT_TRUE(client.Connect(dir, NODE, why)) << why;
  }

  TempDir temp;
  std::string dir = temp.Path("spy");
  int keyboard[2] = {-1, -1};
  SpyClient client;
};

TEST_F(ConsoleSpyTest, AViewersKeyEndsTheKeyWaitAndComesAfterTheLocalKeyboards) {
  Attach();
  ASSERT_TRUE(client.SendKey(UP));
  double start = MonotonicSeconds();
  EXPECT_TRUE(WaitForLocalKeyOrTimeout(5));
  EXPECT_LT(MonotonicSeconds() - start, 4.0);
  // The viewer was let in and shown the screen while the door waited.
  ASSERT_TRUE(client.Receive());
  EXPECT_TRUE(ScreenShows(client.Screen(), "Please Make Your Selection?"));

  ASSERT_EQ(write(keyboard[1], "x", 1), 1);
  EXPECT_EQ(ReadLocalKey(), "x");
  EXPECT_EQ(ReadLocalKey(), UP);
  EXPECT_EQ(ReadLocalKey(), "");

  // The end of the console lets viewers go and takes the socket away.
  StopConsole();
  EXPECT_FALSE(client.Receive());
  EXPECT_EQ(SpyDescriptor(), -1);
  EXPECT_EQ(ProbeSpySocket(SpySocketPath(dir, NODE)), SpyProbe::ABSENT);
}

TEST_F(ConsoleSpyTest, APauseServesViewersAndKeepsTheirKeysForLater) {
  Attach();
  ASSERT_TRUE(client.SendKey("q"));
  double start = MonotonicSeconds();
  WaitServingViewers(0.5);
  EXPECT_GE(MonotonicSeconds() - start, 0.45) << "a key does not cut a pause short";
  ASSERT_TRUE(client.Receive());
  EXPECT_TRUE(ScreenShows(client.Screen(), "Please Make Your Selection?"));
  EXPECT_EQ(ReadLocalKey(), "q");
}

TEST_F(ConsoleSpyTest, AnUnsafeDirectoryIsNamedOnTheLocalScreenAndNothingIsOffered) {
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  std::string why;
  EXPECT_FALSE(StartSpy(NODE, why));
  EXPECT_EQ(SpyDescriptor(), -1);
  EXPECT_EQ(why, dir + " may be changed by other users");
  EXPECT_TRUE(ScreenShows(LocalScreen(), "Node 4 can not be watched: " + why));
  EXPECT_EQ(ReadLocalKey(), "");
  // Without a socket the waits are the plain ones.
  EXPECT_FALSE(WaitForLocalKeyOrTimeout(0.05));
}

}  // namespace
}  // namespace gatehouse::platform
