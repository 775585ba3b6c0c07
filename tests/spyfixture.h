// A door's end of the spy socket on node 3 with a small screen, for the tests of both ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/spy.h"
#include "platform/spyclient.h"
#include "tempdir.h"

namespace gatehouse::platform {

inline constexpr int SPY_TEST_NODE = 3;

class SpyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp.Path("spy");
    std::string why;
    ASSERT_TRUE(server.Start(dir, SPY_TEST_NODE, why)) << why;
    screen.Write("\x1b[2J\x1b[1;1H\x1b[1;37;44m TileHunt \x1b[0m\r\nEnter your word: ");
    screen.Put(24, 1, {'S', 0x70});
    screen.Put(25, 80, {'!', 0x4F});
  }

  // One turn of the door's loop: what viewers sent, then what changed on the screen.
  void DoorTurn() {
    server.Service();
    server.Publish(screen);
  }

  bool Attach(SpyClient& client) {
    std::string why;
    if (!client.Connect(dir, SPY_TEST_NODE, why)) {
      ADD_FAILURE() << why;
      return false;
    }
    DoorTurn();
    return client.Receive();
  }

  testing::TempDir temp;
  std::string dir;
  SpyServer server;
  TextScreen screen;
};

}  // namespace gatehouse::platform
