// Screen control on both screens: clearing, boxes with shadows, saving and repainting.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace gatehouse {

// Clears both screens in the background colour and homes the cursor; the argument is
// normalised in place (8-15 lose 8, 16-23 lose 16, 24-31 lose 24, above 31 becomes 0).
void ClearScreen(int16_t& background);
inline void ClearScreen(int16_t&& background) { ClearScreen(background); }

// Clears from (row, column) to the end of that line.
void ClearToEndOfLine(int16_t row, int16_t column, int16_t background);

struct BoxArgs {
  int16_t top = 1, left = 1, bottom = 1, right = 1;
  int16_t style = 1;  // 1 single, 2 double, 3 double sides, 4 double top and bottom, other: blanks
  int16_t frameForeground = 15, frameBackground = 0;
  int16_t fillForeground = 0, fillBackground = 0;  // filling is on when either is nonzero
  uint8_t fillCharacter = ' ';
  int16_t shadowColour = -1;  // 0..7 draws a shadow in that background
  std::string_view title;
  int16_t titleForeground = 15, titleBackground = 0;
};
void DrawBox(const BoxArgs& box);

// 25 rows of 80 cells: character in the low byte, attribute in the high byte.
using SavedScreen = std::array<uint16_t, 2000>;
void SaveScreen(SavedScreen& saved);
// Clears both screens and shows rows 1 to 23 of the table on both.
void RepaintScreen(const SavedScreen& saved);

}  // namespace gatehouse
