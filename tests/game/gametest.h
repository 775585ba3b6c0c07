// A fresh local visit in a directory of its own: the game's files are written there.
#pragma once

#include <unistd.h>

#include <functional>
#include <string>

#include "core/doorstate.h"
#include "core/errors.h"
#include "fixtures.h"
#include "game/bulletin.h"
#include "game/game.h"
#include "tempdir.h"

namespace tilehunt::testing {

class GameTest : public gatehouse::testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    home_ = cwd;
    free(cwd);
    ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
    gatehouse::DoorState& d = gatehouse::doorState;
    d.programName = PROGRAM_NAME;
    d.programShortName = PROGRAM_SHORT_NAME;
    d.versionText = VERSION_TEXT;
    d.commandLine = "LOCAL";
    d.localTestRun = true;  // shutdown only says "Returning you to DOS"
    d.userName = "JOHN SMITH";
    d.minutesLeftAtStart = d.minutesLeft = 999;  // no time limit ends the visit early
    d.logonMinute = d.doorStartMinute = 600;    // the pinned clock's 10:00
    game = GameState{};
  }
  void TearDown() override {
    EXPECT_EQ(chdir(home_.c_str()), 0);
    DoorTest::TearDown();
  }

  // Runs the body, which must end the program (ProgramEnd); false when it returned.
  static bool EndsProgram(const std::function<void()>& body) {
    try {
      body();
    } catch (const gatehouse::ProgramEnd&) {
      return true;
    }
    return false;
  }

  gatehouse::testing::TempDir dir_;

 private:
  std::string home_;
};

}  // namespace tilehunt::testing
