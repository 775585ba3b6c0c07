/*
 * Keeps a character screen in memory and updates it from a byte stream with ANSI sequences. Write
 * runs each byte through a state machine whose state outlives the call, so a sequence may be split
 * between writes. Plain bytes end in Glyph or LineFeed, finished sequences in Dispatch, which
 * moves the cursor, erases or sets the attribute for later cells. Rows and columns count from 1,
 * while cells_ is one flat array, row after row.
 */
#include "platform/textscreen.h"

#include <algorithm>

namespace gatehouse::platform {

namespace {
// SGR colour numbers are in ANSI order; PC attributes are in blue-green-red order.
constexpr uint8_t ANSI_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int TAB_WIDTH = 8;
constexpr int MAX_PARAM_VALUE = 9999;
}  // namespace

// The scroll region starts as rows 1 to 23, so cursor moves and scrolling stay off the rows below
// until SetScrollRegion widens it. Parameters need no clearing here, since each new sequence
// clears them.
void TextScreen::Reset() {
  cells_.fill(Cell{});
  cursorRow_ = cursorColumn_ = 1;
  savedRow_ = savedColumn_ = 1;
  wrapPending_ = false;
  cursorVisible_ = true;
  attr_ = 0x07;
  top_ = 1;
  bottom_ = 23;
  state_ = State::GROUND;
  Changed();
}

Cell TextScreen::At(int row, int column) const {
  if (row < 1 || row > ROWS || column < 1 || column > COLUMNS) return Cell{};
  return cells_[(row - 1) * COLUMNS + (column - 1)];
}

void TextScreen::Put(int row, int column, Cell cell) {
  if (row < 1 || row > ROWS || column < 1 || column > COLUMNS) return;
  CellAt(row, column) = cell;
  Changed();
}

// Rows are held to the scroll region, not the screen: with region 1 to 23, a request for row 25
// lands on 23. Any move also cancels a pending wrap.
void TextScreen::MoveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, top_, bottom_);
  cursorColumn_ = std::clamp(column, 1, COLUMNS);
  wrapPending_ = false;
  Changed();
}

void TextScreen::SetCursorVisible(bool visible) {
  cursorVisible_ = visible;
  Changed();
}

// The bottom is clamped against the new top, so the region has at least one row: 10 and 5 become
// 10 to 10. The closing move pulls the cursor inside it.
void TextScreen::SetScrollRegion(int top, int bottom) {
  top_ = std::clamp(top, 1, ROWS);
  bottom_ = std::clamp(bottom, top_, ROWS);
  MoveCursor(cursorRow_, cursorColumn_);
}

void TextScreen::ClearRows(int top, int bottom, uint8_t attr) {
  for (int r = std::max(top, 1); r <= std::min(bottom, ROWS); ++r)
    for (int c = 1; c <= COLUMNS; ++c) CellAt(r, c) = Cell{' ', attr};
  Changed();
}

std::string TextScreen::RowText(int row) const {
  std::string text;
  for (int c = 1; c <= COLUMNS; ++c) text += static_cast<char>(At(row, c).ch);
  return text;
}

void TextScreen::Write(std::string_view bytes) {
  for (unsigned char b : bytes) {
    switch (state_) {
      case State::GROUND:
        switch (b) {
          case 0x1B: state_ = State::ESCAPE; break;
          case '\r': cursorColumn_ = 1; wrapPending_ = false; Changed(); break;
          case '\n': LineFeed(); break;
          case '\b':
            if (cursorColumn_ > 1) --cursorColumn_;
            wrapPending_ = false;
            Changed();
            break;
          case '\t':
            // Stops are at columns 9, 17 and so on: column 8 goes to 9, column 9 to 17, and the
            // last column is the limit.
            cursorColumn_ = std::min(COLUMNS, (cursorColumn_ - 1) / TAB_WIDTH * TAB_WIDTH + TAB_WIDTH + 1);
            Changed();
            break;
          case '\f':
            ClearRows(top_, bottom_, attr_);
            MoveCursor(top_, 1);
            break;
          case 0x07:
          case 0x00: break;
          default: Glyph(b);
        }
        break;
      case State::ESCAPE:
        if (b == 0x1B) break;  // a second ESC starts the sequence afresh
        if (b == '[') {
          state_ = State::CSI;
          // MISSING keeps an omitted parameter apart from a typed 0, which Param relies on.
          params_.fill(MISSING);
          paramCount_ = 0;
          privateMarker_ = false;
          discard_ = false;
        } else {
          state_ = State::GROUND;  // a lone ESC and the byte after it are dropped
        }
        break;
      case State::CSI:
        if (b >= '0' && b <= '9') {
          if (paramCount_ == 0) paramCount_ = 1;
          int& p = params_[paramCount_ - 1];
          // Digits build up in decimal; the cap keeps a long run of them from overflowing the int.
          p = std::min(MAX_PARAM_VALUE, (p == MISSING ? 0 : p * 10) + (b - '0'));
        } else if (b == ';') {
          if (paramCount_ == 0) paramCount_ = 1;
          // In "ESC[;5H" the first semicolon opens parameters one and two, leaving the first
          // MISSING. With too many parameters the sequence is still read to its final byte, then
          // ignored.
          if (paramCount_ < MAX_PARAMS) ++paramCount_; else discard_ = true;
        } else if (b == '?' ) {
          privateMarker_ = true;
        } else if (b >= 0x40 && b <= 0x7E) {
          if (!discard_) Dispatch(static_cast<char>(b));
          state_ = State::GROUND;
        } else if (b == 0x1B) {
          state_ = State::ESCAPE;
        } else if (b < 0x20 || b > 0x7E) {
          state_ = State::GROUND;  // not a sequence after all
        }
        break;
    }
  }
}

int TextScreen::Param(int index, int fallback) const {
  if (index >= paramCount_ || params_[index] == MISSING) return fallback;
  return params_[index];
}

void TextScreen::Dispatch(char final) {
  if (privateMarker_) {
    if (Param(0, 0) == 25 && (final == 'h' || final == 'l')) SetCursorVisible(final == 'h');
    return;
  }
  switch (final) {
    case 'f':
    case 'H': MoveCursor(Param(0, 1), Param(1, 1)); break;
    // A typed 0 comes through Param as 0, so max() makes it one step, as for an omitted count.
    case 'A': MoveCursor(cursorRow_ - std::max(1, Param(0, 1)), cursorColumn_); break;
    case 'B': MoveCursor(cursorRow_ + std::max(1, Param(0, 1)), cursorColumn_); break;
    case 'C': MoveCursor(cursorRow_, cursorColumn_ + std::max(1, Param(0, 1))); break;
    case 'D': MoveCursor(cursorRow_, cursorColumn_ - std::max(1, Param(0, 1))); break;
    case 'J': EraseDisplay(Param(0, 0)); break;
    case 'K': EraseLine(Param(0, 0)); break;
    case 'm': SelectGraphicRendition(); break;
    case 's': savedRow_ = cursorRow_; savedColumn_ = cursorColumn_; break;
    case 'u': MoveCursor(savedRow_, savedColumn_); break;
    default: break;  // anything else the door never writes
  }
}

// A bare "ESC[m" still runs once and takes the fallback 0, a reset. The masks replace one colour
// and keep the other bits: from 0x07, "1;33;44" gives 0x0F, 0x0E, then 0x1E.
void TextScreen::SelectGraphicRendition() {
  int count = std::max(paramCount_, 1);
  for (int i = 0; i < count; ++i) {
    int p = Param(i, 0);
    if (p == 0) attr_ = 0x07;
    else if (p == 1) attr_ |= 0x08;
    else if (p == 5) attr_ |= 0x80;
    else if (p >= 30 && p <= 37) attr_ = static_cast<uint8_t>((attr_ & 0xF8) | ANSI_TO_PC[p - 30]);
    else if (p >= 40 && p <= 47) attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (ANSI_TO_PC[p - 40] << 4));
  }
}

void TextScreen::EraseDisplay(int mode) {
  if (mode == 2) {
    ClearRows(1, ROWS, attr_);
    MoveCursor(top_, 1);
    return;
  }
  // Positions run from 1 across the whole screen and include the cursor's cell: with 80 columns,
  // row 2 column 5 is 85, stored in cells_[84].
  int from = mode == 1 ? 1 : (cursorRow_ - 1) * COLUMNS + cursorColumn_;
  int to = mode == 1 ? (cursorRow_ - 1) * COLUMNS + cursorColumn_ : ROWS * COLUMNS;
  for (int i = from; i <= to; ++i) cells_[i - 1] = Cell{' ', attr_};
  Changed();
}

void TextScreen::EraseLine(int mode) {
  int from = mode == 0 ? cursorColumn_ : 1;
  int to = mode == 1 ? cursorColumn_ : COLUMNS;
  for (int c = from; c <= to; ++c) CellAt(cursorRow_, c) = Cell{' ', attr_};
  Changed();
}

void TextScreen::Glyph(uint8_t ch) {
  // The wrap is deferred until the next glyph, so a write into column 80 never scrolls.
  if (wrapPending_) {
    cursorColumn_ = 1;
    LineFeed();
  }
  CellAt(cursorRow_, cursorColumn_) = Cell{ch, attr_};
  // At the last column the cursor stays put and only the flag records that the row is full.
  if (cursorColumn_ < COLUMNS) ++cursorColumn_; else wrapPending_ = true;
  Changed();
}

void TextScreen::LineFeed() {
  wrapPending_ = false;
  // Only the region's bottom row scrolls; elsewhere the cursor steps down, and its column is
  // unchanged.
  if (cursorRow_ == bottom_) ScrollUp();
  else if (cursorRow_ < ROWS) ++cursorRow_;
  Changed();
}

void TextScreen::ScrollUp() {
  auto first = cells_.begin() + (top_ - 1) * COLUMNS;
  auto last = cells_.begin() + bottom_ * COLUMNS;
  // For region 1 to 23, rows 2 to 23 move onto 1 to 22 and row 23 is blanked in the current
  // attribute. std::copy permits this overlap because the destination starts before the source.
  std::copy(first + COLUMNS, last, first);
  std::fill(last - COLUMNS, last, Cell{' ', attr_});
}

}  // namespace gatehouse::platform
