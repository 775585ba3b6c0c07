/*
 * Runs whole screens and checks what they leave behind: characters and attributes on the local
 * screen, bytes sent to a caller, and files in the test's directory. Keys are typed ahead with
 * LocalTypes, before the call that needs them. Functions expected to end the program run inside
 * EndsProgram, so that the test can go on and look at the results. Screen rows and columns count
 * from 1, while positions in the string from RowText count from 0.
 */
#include <string>

#include "core/doorstate.h"
#include "game/bulletin.h"
#include "game/game.h"
#include "gametest.h"
#include "platform/console.h"

namespace tilehunt {
namespace {

using gatehouse::doorState;
using gatehouse::platform::LocalScreen;
using gatehouse::platform::MakeAttribute;

class ScreensTest : public testing::GameTest {};

TEST_F(ScreensTest, InstructionsAsWritten) {
  LocalTypes("\r");
  ShowInstructions();
  // Compared character for character, so a change of wording on the screen must be made here too.
  const std::pair<int, const char*> lines[] = {
      {2, "This is a very simple game, we are going to randomly select a large"},
      {3, "word that consists of anywhere from 10 to 25 characters <all legimite"},
      {4, "dictionary words>."},
      {6, "Your Sysop has entered 10 smaller words into the database that where"},
      {7, "created from the original large word. Your mission should you decide"},
      {8, "to accept it - is to figure out the ten smaller words."},
      {10, "Oh, each smaller word can only consist of 3 - 4 or 5 characters and"},
      {11, "are printed on the screen if you are correct. If you guess two words"},
      {12, "incorrectly, then you will be prompted to see the original ten words"},
      {13, "so that maybe with luck, you will get the same word another day."},
      {15, "That's it... very simple, just create small words using the characters"},
      {16, "in the large word and hope that you match the Ten in the database!"},
      {18, "Good Luck and if you come up with any additions that you would like"},
      {19, "to see with this game, please let your Sysop know, thanks for playing"},
  };
  auto& screen = LocalScreen();
  for (const auto& [row, text] : lines) {
    // Four blanks, the text and the filling make 80 columns. A text over 76 characters would wrap
    // the unsigned subtraction round and make the string constructor throw.
    EXPECT_EQ(screen.RowText(row), std::string(4, ' ') + text + std::string(76 - std::string(text).size(), ' '));
    EXPECT_EQ(screen.At(row, 5).attr, MakeAttribute(11, 0)) << row;
  }
  for (int row : {1, 5, 9, 14, 17, 20}) EXPECT_EQ(screen.RowText(row), std::string(80, ' ')) << row;
}

TEST_F(ScreensTest, CallerWithoutAnsiIsTurnedAway) {
  ConnectCaller();
  // Set after connecting, so this value is the one in force when the screen runs.
  doorState.ansiActive = false;
  EXPECT_TRUE(EndsProgram([] { ShowAnsiRequired(); }));
  std::string seen = CallerBytes();
  EXPECT_NE(seen.find("You must be Ansi Compatible to play this game!"), std::string::npos);
  EXPECT_EQ(seen.find("\x1b["), std::string::npos) << "no ANSI sequence reaches the caller";
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Tilhunt.BUL"))) << "no score is taken";
}

TEST_F(ScreensTest, FarewellBeforePlayingRewritesTheFilesAndAsks) {
  // A header line and ten scores: one with a player, then nine fillers from the lambda, which is
  // called on the spot.
  dir_.Write("Tilhunt.BUL", "Tilhunt.BLT\r\n 300 ,Ann Lee\r\n" + [] {
    std::string rest;
    for (int i = 0; i < 9; ++i) rest += "0,NO NAME\r\n";
    return rest;
  }());
  LocalTypes("N");
  EXPECT_TRUE(EndsProgram([] { SayFarewell(); }));
  // The header is 13 bytes with its line end and the first score 15, so 28 bytes cover both; the
  // fillers are not compared.
  EXPECT_EQ(dir_.Read("Tilhunt.BUL").substr(0, 28), "Tilhunt.BLT\r\n 300 ,Ann Lee\r\n");
  // The expected time is a constant, so the test depends on a clock that doesn't follow the real
  // one.
  EXPECT_NE(dir_.Read("Tilhunt.BLT").find("Last updated on 12-20-2026 at 10:00"), std::string::npos);
  auto& screen = LocalScreen();
  const std::string thanks = "Thanks for playing TileHunt";
  // The text has 27 characters, so (80 - 27) / 2 = 26 is its first column and 25 its position in
  // the string.
  EXPECT_EQ(screen.RowText(4).substr((80 - thanks.size()) / 2 - 1, thanks.size()), thanks);
  EXPECT_EQ(screen.At(4, 26).attr, MakeAttribute(14, 0));
}

}  // namespace
}  // namespace tilehunt
