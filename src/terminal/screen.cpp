/*
 * Clears, frames, saves and repaints the text area, rows 1 to 23, for the caller and the local
 * screen together. Text goes out through ShowText, while erase sequences are sent to each side
 * separately, because either side can be switched off. The local screen doubles as the record of
 * what is displayed: shadows and SaveScreen read their cells from it, and RepaintScreen sends a
 * saved table out again as coloured runs. Clearing also resets the shared cursor position in
 * doorState, so a repaint starts at row 1, column 1.
 */
#include "terminal/screen.h"

#include <string>

#include "core/doorstate.h"
#include "door/call.h"
#include "door/link.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "terminal/display.h"
#include "terminal/sysop.h"

namespace gatehouse {

namespace {
constexpr int16_t TEXT_ROWS = 23;
constexpr int16_t COLUMNS = 80;

struct FrameCharacters {
  // Codes of code page 437; DrawBox converts its own copy to the text code page before drawing.
  // The last two join the top line to a title.
  uint8_t topLeft, topRight, bottomLeft, bottomRight, vertical, horizontal, leftOfTitle, rightOfTitle;
};

FrameCharacters FrameFor(int16_t style) {
  switch (style) {
    case 1: return {218, 191, 192, 217, 179, 196, 180, 195};
    case 2: return {201, 187, 200, 188, 186, 205, 181, 198};
    case 3: return {214, 183, 211, 189, 186, 196, 180, 195};
    case 4: return {213, 184, 212, 190, 179, 205, 181, 198};
    default: return {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  }
}

// A negative count gives an empty string; cast to size_t unchecked it would become an enormous
// length.
std::string Repeat(uint8_t ch, int count) { return std::string(count > 0 ? static_cast<size_t>(count) : 0, static_cast<char>(ch)); }

// Row and column 0 continue at the current position, which DrawBox relies on for its title and
// fill.
void Show(std::string_view text, int16_t fg, int16_t bg, int16_t row = 0, int16_t column = 0) {
  ShowText({.text = text, .foreground = fg, .background = bg, .row = row, .column = column});
}

// One shadow piece: the cells as the local screen shows them now, dimmed, in one write.
// Rows 24 and 25 belong to the sysop area and never reach the caller: a shadow there would be
// clamped onto row 23 by ShowText and overwrite the box's bottom line, so it is left out.
void DrawShadowPiece(int16_t row, int16_t firstColumn, int16_t lastColumn, int16_t shadowColour) {
  if (row > TEXT_ROWS) return;
  // With a box's right side at column 79 the side piece shrinks to column 80; with it at 80 the
  // piece would start at 81 and nothing is drawn.
  if (lastColumn > COLUMNS) lastColumn = COLUMNS;
  if (firstColumn > lastColumn) return;
  const platform::TextScreen& screen = platform::LocalScreen();
  std::string text;
  int16_t foreground = 8;
  for (int16_t c = firstColumn; c <= lastColumn; ++c) {
    platform::Cell cell = screen.At(row, c);
    text += static_cast<char>(cell.ch);
    // Bright colours fall to their dark partners (15 gives 7, 9 gives 1), and 0 to 8 become dark
    // grey, 8. The piece is one write in one colour, so its last cell decides.
    int16_t dimmed = static_cast<int16_t>((cell.attr & 0x0F) - 8);
    foreground = dimmed >= 1 ? dimmed : int16_t{8};
  }
  Show(text, foreground, shadowColour, row, firstColumn);
}
}  // namespace

void ClearScreen(int16_t& background) {
  DoorState& d = doorState;
  d.cursorRow = 1;
  d.cursorColumn = 1;
  if (background >= 8 && background <= 15) background = static_cast<int16_t>(background - 8);
  else if (background >= 16 && background <= 23) background = static_cast<int16_t>(background - 16);
  else if (background >= 24 && background <= 31) background = static_cast<int16_t>(background - 24);
  else if (background > 31) background = 0;

  AnsiColour colour = MakeAnsiColour(15, background);
  // The colour comes before the erase so that the cleared area takes on this background.
  std::string sequence = colour.prefix + colour.suffix + "\x1b[2J";
  if (!d.localMode) SendText(d.ansiActive ? sequence : std::string("\f"));
  if (d.localDisplay) {
    platform::TextScreen& screen = platform::LocalScreen();
    if (d.ansiActive) {
      platform::ConsoleWrite(sequence);
    } else {
      // Without ANSI the requested background is not used: these rows turn black and the caller
      // gets a plain form feed.
      screen.ClearRows(1, TEXT_ROWS, platform::MakeAttribute(15, 0));
      screen.MoveCursor(1, 1);
    }
  }
  // Redraws rows 24 and 25, which the erase wiped; with the display off it still brings the
  // time accounting up to date, as every clear does.
  ShowStatusLine();
}

void ClearToEndOfLine(int16_t row, int16_t column, int16_t background) {
  DoorState& d = doorState;
  // Rows 24 and 25 count as out of range, which protects the sysop area from the erase.
  if (row < 1 || row > TEXT_ROWS || column < 1 || column > COLUMNS) return;
  AnsiColour colour = MakeAnsiColour(15, background);
  std::string sequence = colour.prefix + colour.suffix + "\x1b[0K";
  if (d.localDisplay) {
    platform::LocalScreen().MoveCursor(row, column);
    platform::ConsoleWrite(sequence);
  }
  if (!d.localMode) {
    // The sequence erases from wherever the caller's cursor stands, so the position has to go out
    // first.
    ShowText({.text = "", .row = row, .column = column});
    SendText(sequence);
  }
  ShowText({.text = "", .row = d.cursorRow, .column = d.cursorColumn});
}

void DrawBox(const BoxArgs& box) {
  FrameCharacters f = FrameFor(box.style);
  for (uint8_t* piece : {&f.topLeft, &f.topRight, &f.bottomLeft, &f.bottomRight, &f.vertical, &f.horizontal,
                         &f.leftOfTitle, &f.rightOfTitle}) {
    *piece = platform::BoxCharacter(*piece, platform::TextCodePage());
  }
  // The cells between the two sides: left 10 and right 30 give 19.
  int w = box.right - box.left - 1;
  bool filling = box.fillForeground != 0 || box.fillBackground != 0;
  std::string_view title = box.title;
  // A title needs four cells besides its own text, a space and a joining piece on each side. One
  // that does not fit is dropped whole, not cut.
  if (static_cast<int>(title.size()) > w - 4) title = {};
  bool shadow = box.shadowColour >= 0 && box.shadowColour <= 7;

  if (title.empty()) {
    Show(std::string(1, static_cast<char>(f.topLeft)) + Repeat(f.horizontal, w) + static_cast<char>(f.topRight),
         box.frameForeground, box.frameBackground, box.top, box.left);
  } else {
    std::string t = " " + std::string(title) + " ";
    int rest = w - static_cast<int>(t.size());
    // For w = 19 and a title of 4, t is 6 long, rest is 13 and n is 5: five line pieces and a
    // joint on the left, a joint and six on the right, 13 in all.
    int n = rest / 2 - 1;
    Show(std::string(1, static_cast<char>(f.topLeft)) + Repeat(f.horizontal, n) + static_cast<char>(f.leftOfTitle),
         box.frameForeground, box.frameBackground, box.top, box.left);
    Show(t, box.titleForeground, box.titleBackground);
    Show(std::string(1, static_cast<char>(f.rightOfTitle)) + Repeat(f.horizontal, rest % 2 != 0 ? n + 1 : n) +
             static_cast<char>(f.topRight),
         box.frameForeground, box.frameBackground);
  }

  for (int16_t row = static_cast<int16_t>(box.top + 1); row < box.bottom; ++row) {
    Show(std::string(1, static_cast<char>(f.vertical)), box.frameForeground, box.frameBackground, row, box.left);
    // The fill has no position and follows on from the left side just drawn. The right side has
    // its own, so it lands correctly without a fill too.
    if (filling) Show(Repeat(box.fillCharacter, w), box.fillForeground, box.fillBackground);
    Show(std::string(1, static_cast<char>(f.vertical)), box.frameForeground, box.frameBackground, row, box.right);
    if (shadow)
      DrawShadowPiece(row, static_cast<int16_t>(box.right + 1), static_cast<int16_t>(box.right + 2), box.shadowColour);
  }

  Show(std::string(1, static_cast<char>(f.bottomLeft)) + Repeat(f.horizontal, w) + static_cast<char>(f.bottomRight),
       box.frameForeground, box.frameBackground, box.bottom, box.left);
  // The shadow is offset one row down and two columns right, hence no piece beside the top line
  // and a start at left + 2 below the box.
  if (shadow) {
    DrawShadowPiece(box.bottom, static_cast<int16_t>(box.right + 1), static_cast<int16_t>(box.right + 2),
                    box.shadowColour);
    DrawShadowPiece(static_cast<int16_t>(box.bottom + 1), static_cast<int16_t>(box.left + 2),
                    static_cast<int16_t>(box.right + 2), box.shadowColour);
  }
  if (filling)
    platform::LocalScreen().SetAttribute(platform::MakeAttribute(box.fillForeground, box.fillBackground));
}

void SaveScreen(SavedScreen& saved) {
  const platform::TextScreen& screen = platform::LocalScreen();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= COLUMNS; ++c) {
      platform::Cell cell = screen.At(r, c);
      // Row 2, column 1 goes to index 80; character 0x41 with attribute 0x1F is stored as 0x1F41.
      saved[static_cast<size_t>((r - 1) * COLUMNS + (c - 1))] = static_cast<uint16_t>(cell.ch | (cell.attr << 8));
    }
}

void RepaintScreen(const SavedScreen& saved) {
  // Clearing brings the status area up to date from the current state, so the table's rows 24 and
  // 25 are not replayed.
  ClearScreen(0);
  auto colourOf = [](uint16_t cell) { return static_cast<uint8_t>(cell >> 8); };
  auto flush = [](std::string& run, uint8_t attr, bool newLine) {
    // Bit 7 of the attribute is blink, which leaves three bits for the background.
    ShowText({.text = run,
              .foreground = static_cast<int16_t>(attr & 0x0F),
              .background = static_cast<int16_t>((attr >> 4) & 0x07),
              .blink = (attr & 0x80) != 0,
              .newLineAfter = newLine});
    run.clear();
  };
  std::string run;
  uint8_t runColour = colourOf(saved[0]);
  for (int i = 0; i < TEXT_ROWS * COLUMNS; ++i) {
    uint16_t cell = saved[static_cast<size_t>(i)];
    uint8_t colour = colourOf(cell);
    char ch = static_cast<char>(cell & 0xFF);
    if (colour == runColour) {
      run += ch;
    } else {
      // The first cell of a new colour goes out alone and the run restarts empty: colours 15, 15,
      // 14, 14 in a row give writes of two, one and one cells.
      flush(run, runColour, false);
      std::string single(1, ch);
      flush(single, colour, false);
      runColour = colour;
    }
    // A run ends with its row, and is flushed even when empty because the line break travels with
    // it. Row 23 gets no break, which would move past the text area.
    if ((i + 1) % COLUMNS == 0) flush(run, runColour, (i + 1) / COLUMNS != TEXT_ROWS);
  }
}

}  // namespace gatehouse
