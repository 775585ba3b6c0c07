// What the door's lifecycle shows (closing lines, time warnings, the status area) is drawn
// by the terminal layer above it. The terminal layer installs its routines here when it
// starts, so the door layer never depends on it.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatehouse {

enum class CaseFold : int8_t { NONE, UPPER, LOWER };

struct ShowTextArgs {
  std::string_view text;
  int16_t foreground = 15;
  int16_t background = 0;
  bool blink = false;         // the whole text blinks
  bool beep = false;          // BEL follows the text to the caller
  int16_t row = 0;            // 0: the current row
  int16_t column = 0;         // 0: the current column
  bool newLineAfter = false;  // NewLines(1) after the text
  bool centre = false;        // centred on the visible length
  CaseFold caseFold = CaseFold::NONE;
  bool colourCodes = false;   // interpret the colour-code language
};

struct DoorOutput {
  void (*showText)(const ShowTextArgs&) = nullptr;
  void (*newLines)(int16_t) = nullptr;
  void (*showStatusLine)() = nullptr;
  void (*clearScreen)(int16_t background) = nullptr;
};

void InstallDoorOutput(const DoorOutput& output);
// The installed routines; each does nothing until the terminal layer has started.
void DoorShowText(const ShowTextArgs& args);
void DoorNewLines(int16_t count);
void DoorShowStatusLine();
// Both screens cleared in the background colour, cursor home, status area redrawn.
void DoorClearScreen(int16_t background);

}  // namespace gatehouse
