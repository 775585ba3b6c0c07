/*
 * Draws the door's full-screen texts: the instructions, the notice for callers without Ansi, and
 * the closing screen. The instructions wait for Enter and go back to the caller, while the other
 * two finish by calling DoorShutdown. The score handed in at the end is the one the guess loop has
 * been adding to in the shared game state.
 */
#include <string>

#include "door/shutdown.h"
#include "game/bulletin.h"
#include "game/game.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/screen.h"

using namespace gatehouse;

namespace tilehunt {

void ShowInstructions() {
  ClearScreen(0);
  // A line of nullptr is an empty line: a single blank at its row and the current column.
  static const char* const LINES[] = {
      "This is a very simple game, we are going to randomly select a large",
      "word that consists of anywhere from 10 to 25 characters <all legimite",
      "dictionary words>.",
      nullptr,
      "Your Sysop has entered 10 smaller words into the database that where",
      "created from the original large word. Your mission should you decide",
      "to accept it - is to figure out the ten smaller words.",
      nullptr,
      "Oh, each smaller word can only consist of 3 - 4 or 5 characters and",
      "are printed on the screen if you are correct. If you guess two words",
      "incorrectly, then you will be prompted to see the original ten words",
      "so that maybe with luck, you will get the same word another day.",
      nullptr,
      "That's it... very simple, just create small words using the characters",
      "in the large word and hope that you match the Ten in the database!",
      nullptr,
      "Good Luck and if you come up with any additions that you would like",
      "to see with this game, please let your Sysop know, thanks for playing",
  };
  int16_t row = 2;
  for (const char* line : LINES) {
    // The blank stands in for nullptr, from which no string can be made. The 18 entries take rows
    // 2 to 19, empty ones included, so an added line pushes the text further down.
    ShowText({.text = line ? line : " ", .foreground = 11, .background = 0, .row = row,
              .column = static_cast<int16_t>(line ? 5 : 0), .newLineAfter = true});
    ++row;
  }
  PressEnter();
}

void ShowAnsiRequired() {
  ClearScreen(0);
  NewLines(3);
  ShowText({.text = "You must be Ansi Compatible to play this game!", .foreground = 14, .background = 0,
            .newLineAfter = true, .centre = true});
  DoorShutdown(ShutdownKind::SAY_GOODBYE);
}

void SayFarewell() {
  // The score is handed in before the thanks are drawn: the top ten appears only when AddScore
  // returns true, and DoorShutdown comes last.
  if (AddScore(game.score)) ShowTopTen(true);
  ClearScreen(0);
  ShowText({.text = "Thanks for playing {TileHunt{", .foreground = 14, .background = 0, .row = 4, .newLineAfter = true,
            .centre = true, .colourCodes = true});
  DoorShutdown(ShutdownKind::SAY_GOODBYE);
}

}  // namespace tilehunt
