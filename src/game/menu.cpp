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
  ShowText({.text = "Welcome to {TileHunt{", .foreground = 15, .background = 1, .row = 10, .newLineAfter = 1,
            .centre = 1, .colourCodes = 1});
  ShowText({.text = "The Game of Big & Small Words", .foreground = 15, .background = 1, .row = 11,
            .newLineAfter = 1, .centre = 1});
  NewLines(static_cast<int16_t>(20 - doorState.cursorRow));
  PressEnter();
}

void ToggleColour() { doorState.ansiGraphics = Toggled(doorState.ansiGraphics); }

namespace {
void DrawMainMenu() {
  ClearScreen(0);
  DrawBox({.top = 6, .left = 20, .bottom = 18, .right = 60, .style = 2, .frameForeground = 15, .frameBackground = 0,
           .fillForeground = 14, .fillBackground = 1, .shadowColour = 0, .title = "Main Menu",
           .titleForeground = 14, .titleBackground = 0});
  struct Line {
    int16_t row;
    const char* text;
    int16_t colourCodes;
  };
  static const std::string BLANKS(29, ' ');
  const Line lines[] = {
      {9, BLANKS.c_str(), 0},
      {10, "  1. Play Game of }TileHunt}   ", 1},
      {11, "  2. Get Instructions/Rules  ", 0},
      {12, "  3. View the ScoreBoard     ", 0},
      {13, "  4. Turn Color On/Off       ", 0},
      {14, "  Q. Quit back to the BBS!   ", 0},
      {15, BLANKS.c_str(), 0},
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
          GetInput({.maxLength = 3, .echoForeground = 12, .echoBackground = 0, .hotKey = 1, .echo = 1});
      if (answer == "1") {
        game.mistakes = 0;
        PlayPuzzle();
        redraw = true;
      } else if (answer == "2") {
        ShowInstructions();
        redraw = true;
      } else if (answer == "3") {
        AddScore(game.score);
        ShowTopTen("N");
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
