#include <string>

#include "core/doorstate.h"
#include "game/bulletin.h"
#include "game/game.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/screen.h"

using namespace gatehouse;

namespace tilehunt {

GameState game;

void ShowTitleScreen() {
  DrawBox({.top = 4, .left = 4, .bottom = 20, .right = 76, .style = 2, .frameForeground = 15, .frameBackground = 1,
           .fillForeground = 15, .fillBackground = 1, .shadowColour = 0});
  for (int16_t row : {int16_t{5}, int16_t{19}})
    for (int16_t column : {int16_t{10}, int16_t{62}})
      ShowText({.text = "TileHunt", .foreground = 15, .background = 1, .row = row, .column = column});
  ShowText({.text = "Welcome to {TileHunt{", .foreground = 15, .background = 1, .row = 10, .newLineAfter = true,
            .centre = true, .colourCodes = true});
  ShowText({.text = "The Game of Big & Small Words", .foreground = 15, .background = 1, .row = 11,
            .newLineAfter = true, .centre = true});
  // The count depends on where the text left the cursor: from row 12 it is 20 - 12 = 8.
  NewLines(static_cast<int16_t>(20 - doorState.cursorRow));
  PressEnter();
}

void ToggleColour() { doorState.ansiGraphics = !doorState.ansiGraphics; }

namespace {
void DrawMainMenu() {
  ClearScreen(0);
  DrawBox({.top = 6, .left = 20, .bottom = 18, .right = 60, .style = 2, .frameForeground = 15, .frameBackground = 0,
           .fillForeground = 14, .fillBackground = 1, .shadowColour = 0, .title = "Main Menu",
           .titleForeground = 14, .titleBackground = 0});
  struct Line {
    int16_t row;
    const char* text;
    bool colourCodes;
  };
  // Static, so the c_str() pointers in the table stay valid. Its 29 blanks match the other rows;
  // the "Play Game" row has 31 characters because two of them are } colour marks.
  static const std::string BLANKS(29, ' ');
  const Line lines[] = {
      {9, BLANKS.c_str(), false},
      {10, "  1. Play Game of }TileHunt}   ", true},
      {11, "  2. Get Instructions/Rules  ", false},
      {12, "  3. View the ScoreBoard     ", false},
      {13, "  4. Turn Color On/Off       ", false},
      {14, "  Q. Quit back to the BBS!   ", false},
      {15, BLANKS.c_str(), false},
  };
  for (const Line& line : lines)
    ShowText({.text = line.text, .foreground = 14, .background = 1, .row = line.row, .column = 26,
              .colourCodes = line.colourCodes});
}
}  // namespace

void RunMainMenu() {
  for (;;) {
    DrawMainMenu();
    for (bool redraw = false; !redraw;) {
      ShowText({.text = "Please Make Your Selection? ", .foreground = 15, .background = 0, .row = 19, .column = 27});
      const std::string answer =
          GetInput({.maxLength = 3, .echoForeground = 12, .echoBackground = 0, .hotKey = true, .echo = true});
      if (answer == "1") {
        game.mistakes = 0;
        PlayPuzzle();
        redraw = true;
      } else if (answer == "2") {
        ShowInstructions();
        redraw = true;
      } else if (answer == "3") {
        if (AddScore(game.score)) {
          ShowTopTen(false);
        } else {
          ClearScreen(0);
          ShowTopTenMissing();
        }
        redraw = true;
      } else if (answer == "4") {
        ToggleColour();
        redraw = true;
      } else if (answer == "Q" || answer == "q") {
        SayFarewell();
      }
    }
  }
}

}  // namespace tilehunt
