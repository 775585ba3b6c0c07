// The local 80x25 text screen: bytes in, cells out. It never touches a descriptor; the
// sysop view renders it and the door reads cells back from it (box shadows, saved screens).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace gatehouse::platform {

// A PC text cell: a code-page-437 character and an attribute byte
// (foreground bits 0-3, background bits 4-6, blink bit 7).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

constexpr uint8_t MakeAttribute(int foreground, int background, bool blink = false) {
  return static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) | (blink ? 0x80 : 0));
}

class TextScreen {
 public:
  static constexpr int ROWS = 25;
  static constexpr int COLUMNS = 80;

  TextScreen() { Reset(); }

  // Back to a blank light-grey-on-black screen, cursor home and visible, window rows 1-23.
  void Reset();

  // Interprets the bytes the door writes: CSI f/H, A-D, J, K, m (0, 1, 5, 30-37, 40-47),
  // s/u, ?25l/h; CR, LF, BS, TAB, FF, BEL (silent). Other bytes are glyphs. A sequence may
  // be split across calls.
  void Write(std::string_view bytes);

  // Rows and columns count from 1; cells outside the screen read as a blank.
  Cell At(int row, int column) const;
  // Writes one cell directly, bypassing the interpreter and the cursor.
  void Put(int row, int column, Cell cell);

  // The cursor stays inside the scroll region.
  void MoveCursor(int row, int column);
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }
  // After a glyph in column 80 the cursor waits there; the next glyph starts a new line.
  bool WrapPending() const { return wrapPending_; }
  bool CursorVisible() const { return cursorVisible_; }
  void SetCursorVisible(bool visible);

  // The colour of plain writes and erases.
  uint8_t Attribute() const { return attr_; }
  void SetAttribute(uint8_t attr) { attr_ = attr; }

  // Rows that scroll and that the cursor may reach: 1-23 normally, 1-25 while the sysop
  // area is drawn.
  void SetScrollRegion(int top, int bottom);
  int ScrollTop() const { return top_; }
  int ScrollBottom() const { return bottom_; }

  // Fills rows top..bottom with blanks in the given attribute.
  void ClearRows(int top, int bottom, uint8_t attr);

  // The characters of one row, for tests and diagnostics.
  std::string RowText(int row) const;

  // Grows on every visible change, so a viewer can tell cheaply whether to look.
  uint64_t Generation() const { return generation_; }

 private:
  enum class State : uint8_t { GROUND, ESCAPE, CSI };
  static constexpr int MAX_PARAMS = 16;
  static constexpr int MISSING = -1;

  void Glyph(uint8_t ch);
  void LineFeed();
  void ScrollUp();
  void Dispatch(char final);
  void SelectGraphicRendition();
  void EraseDisplay(int mode);
  void EraseLine(int mode);
  int Param(int index, int fallback) const;
  Cell& CellAt(int row, int column) { return cells_[(row - 1) * COLUMNS + (column - 1)]; }
  void Changed() { ++generation_; }

  std::array<Cell, ROWS * COLUMNS> cells_{};
  int cursorRow_ = 1, cursorColumn_ = 1;
  int savedRow_ = 1, savedColumn_ = 1;
  bool wrapPending_ = false;
  bool cursorVisible_ = true;
  uint8_t attr_ = 0x07;
  int top_ = 1, bottom_ = 23;
  uint64_t generation_ = 0;

  State state_ = State::GROUND;
  std::array<int, MAX_PARAMS> params_{};
  int paramCount_ = 0;
  bool privateMarker_ = false;
  bool discard_ = false;  // a sequence too long to hold is swallowed whole
};

}  // namespace gatehouse::platform
