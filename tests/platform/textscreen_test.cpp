/*
 * Runs door output through a TextScreen and checks the resulting text, colours, cursor and pending
 * wrap. The cases live in one table; each may prepare the screen through a setup function before
 * its input is written, and Check then compares the whole screen with the expected result. Text
 * placed by the setup helpers goes straight into cells, so it does not depend on the sequences
 * being tested. A separate test covers cell access beyond the edges.
 */
#include "platform/textscreen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace gatehouse::platform {
namespace {

// Pins down the attribute as well as the glyph of one cell. Row texts hold glyphs alone, so a
// wrong colour shows up just where such a check is listed.
struct CellCheck {
  int row, column;
  unsigned char ch;
  uint8_t attr;
};

// One named case: bytes in; rows, cursor and cells out. Rows not listed must be blank.
struct ScreenCase {
  const char* name;
  // A string with its own length, because input may contain NUL; the BEL and NUL case passes the
  // length 8 explicitly for that reason.
  std::string input;
  std::vector<std::pair<int, std::string>> rows;
  int cursorRow, cursorColumn;
  std::vector<CellCheck> cells = {};
  bool cursorVisible = true;
  bool wrapPending = false;
  void (*setup)(TextScreen&) = nullptr;
};

// Attribute 0x70 is the reverse of the default 0x07, so these cells differ in colour from freshly
// cleared ones. Text running past column 80 would be dropped, as Put ignores cells off the screen.
void PutText(TextScreen& screen, int row, std::string_view text) {
  int column = 1;
  for (unsigned char ch : text) screen.Put(row, column++, Cell{ch, 0x70});
}

// Rows 24 and 25 lie below the default window of rows 1-23, and position sequences clamp to row
// 23, so the text has to be placed cell by cell.
void StatusRows(TextScreen& screen) {
  PutText(screen, 24, "status 24");
  PutText(screen, 25, "status 25");
}

// Widening the region lets a position sequence reach row 25 and a line feed there scroll
// everything: "row 25" moves up to row 24 and "row one" drops off the top, which the case checks
// by leaving row 1 unlisted.
void WholeScreenWindow(TextScreen& screen) {
  screen.SetScrollRegion(1, 25);
  PutText(screen, 1, "row one");
  PutText(screen, 25, "row 25");
}

// Brings text to exactly 80 columns to match RowText; anything longer would be cut.
std::string Padded(std::string text) {
  text.resize(TextScreen::COLUMNS, ' ');
  return text;
}

// Text starts one column after the blanks, so Columns(79, "Q") puts Q in column 80. The count must
// not be negative, as the cast would turn it into a huge length.
std::string Columns(int blanks, std::string_view text) { return std::string(static_cast<size_t>(blanks), ' ') + std::string(text); }

const std::vector<ScreenCase>& Cases() {
  // Attributes hold the foreground in the low hex digit and the background in the high one, with
  // the red and blue bits swapped from ANSI order. So 31;46 is red 1 becoming 4 on cyan 6 becoming
  // 3, or 0x34. Bold adds 0x08 and blink 0x80: 1;31;44 gives 0x1C, and a following 5 makes it
  // 0x9C.
  static const std::vector<ScreenCase> cases = {
      {"f positions text", "\x1b[3;5fAB", {{3, "    AB"}}, 3, 7, {{3, 5, 'A', 0x07}}},
      {"H without parameters homes", "xyz\x1b[HQ", {{1, "Qyz"}}, 1, 2},
      {"a missing row or column counts as 1", "\x1b[4;HZ\x1b[;7HW", {{1, Columns(6, "W")}, {4, "Z"}}, 1, 8},
      {"positions beyond the window clamp to row 23 and column 80", "\x1b[25;90fQ", {{23, Columns(79, "Q")}}, 23, 80,
       {}, true, true},
      {"a huge parameter is capped, not overflowed", "\x1b[99999999999999;3fA", {{23, "  A"}}, 23, 4},
      {"SGR colours in ANSI order become PC attributes",
       "\x1b[30;47mK\x1b[31;46mR\x1b[32;45mG\x1b[33;44mY\x1b[34;43mB\x1b[35;42mM\x1b[36;41mC\x1b[37;40mW",
       {{1, "KRGYBMCW"}},
       1,
       9,
       {{1, 1, 'K', 0x70},
        {1, 2, 'R', 0x34},
        {1, 3, 'G', 0x52},
        {1, 4, 'Y', 0x16},
        {1, 5, 'B', 0x61},
        {1, 6, 'M', 0x25},
        {1, 7, 'C', 0x43},
        {1, 8, 'W', 0x07}}},
      {"bold and blink add bits, 0 and an empty list reset",
       "\x1b[1;31;44mA\x1b[5mB\x1b[0mC\x1b[1;37;40m\x1b[5;37;40mD\x1b[5;33;40mE\x1b[mF",
       {{1, "ABCDEF"}},
       1,
       7,
       {{1, 1, 'A', 0x1C}, {1, 2, 'B', 0x9C}, {1, 3, 'C', 0x07}, {1, 4, 'D', 0x8F}, {1, 5, 'E', 0x8E},
        {1, 6, 'F', 0x07}}},
      {"2J clears all 25 rows in the current colour and homes",
       "\x1b[5;1fold\x1b[10;10f\x1b[1;37;44m\x1b[2JX",
       {{1, "X"}},
       1,
       2,
       {{1, 1, 'X', 0x1F}, {12, 40, ' ', 0x1F}, {24, 1, ' ', 0x1F}, {25, 80, ' ', 0x1F}},
       true,
       false,
       StatusRows},
      {"K erases from the cursor to the end of the line in the current colour",
       "\x1b[2;1fABCDEF\x1b[2;3f\x1b[0;37;41m\x1b[K",
       {{2, "AB"}},
       2,
       3,
       {{2, 2, 'B', 0x07}, {2, 3, ' ', 0x47}, {2, 80, ' ', 0x47}, {1, 80, ' ', 0x07}}},
      {"0K is the same erase", "\x1b[2;1fABCDEF\x1b[2;5f\x1b[0K", {{2, "ABCD"}}, 2, 5},
      {"CR, LF and BS move the cursor; BS stops at column 1", "abc\rX\nY\bZ\x1b[3;1f\bQ",
       {{1, "Xbc"}, {2, " Z"}, {3, "Q"}}, 3, 2},
      {"FF clears rows 1-23 in the current colour and homes; rows 24 and 25 stay",
       "abc\x1b[0;30;47m\fZ",
       {{1, "Z"}, {24, "status 24"}, {25, "status 25"}},
       1,
       2,
       {{1, 1, 'Z', 0x70}, {23, 80, ' ', 0x70}},
       true,
       false,
       StatusRows},
      {"a line feed on row 23 scrolls rows 1-23 only",
       "first\x1b[22;1flast\x1b[23;1fbottom\r\nnew",
       {{21, "last"}, {22, "bottom"}, {23, "new"}, {24, "status 24"}, {25, "status 25"}},
       23,
       4,
       {{23, 80, ' ', 0x07}},
       true,
       false,
       StatusRows},
      {"with the window at rows 1-25 the sysop rows scroll too", "\x1b[25;1f\n", {{24, "row 25"}}, 25, 1, {}, true,
       false, WholeScreenWindow},
      {"a glyph in column 80 leaves the wrap pending", "\x1b[1;79fAB", {{1, Columns(78, "AB")}}, 1, 80, {}, true, true},
      {"the next glyph wraps to the next line", "\x1b[1;79fABC", {{1, Columns(78, "AB")}, {2, "C"}}, 2, 2},
      {"column 80 of row 23 scrolls only with the next glyph", "top\x1b[23;80fZ", {{1, "top"}, {23, Columns(79, "Z")}},
       23, 80, {}, true, true},
      {"the glyph after it scrolls", "top\x1b[23;80fZY", {{22, Columns(79, "Z")}, {23, "Y"}}, 23, 2},
      {"a position sequence cancels a pending wrap", "\x1b[1;80fA\x1b[1;80fB", {{1, Columns(79, "B")}}, 1, 80, {},
       true, true},
      {"sixteen parameters are taken", "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mB", {{1, "B"}}, 1, 2,
       {{1, 1, 'B', 0x0C}}},
      {"an over-long parameter list is dropped whole", "\x1b[" + std::string(40, '1') + std::string(20, ';') + "31mA",
       {{1, "A"}}, 1, 2, {{1, 1, 'A', 0x07}}},
      {"?25l hides the cursor", "\x1b[?25l", {}, 1, 1, {}, false},
      {"?25h shows it again; 25l without ? does nothing", "\x1b[?25l\x1b[?25h\x1b[25l", {}, 1, 1, {}, true},
      {"unknown sequences and a lone ESC leave no trace; ESC ESC restarts", "\x1b[5XA\x1b" "cB\x1b\x1b[31mC",
       {{1, "ABC"}}, 1, 4, {{1, 2, 'B', 0x07}, {1, 3, 'C', 0x04}}},
      {"BEL and NUL are silent; code-page-437 glyphs are kept", std::string("a\a\0b\xc9\xcd\x18\x7f", 8),
       {{1, "ab\xc9\xcd\x18\x7f"}}, 1, 7, {{1, 3, 0xC9, 0x07}}},
  };
  return cases;
}

void Check(const ScreenCase& c, const TextScreen& screen, const std::string& how) {
  SCOPED_TRACE(std::string(c.name) + " (" + how + ")");
  // Goes over all 25 rows, not just the listed ones, so a stray glyph or an unwanted scroll
  // elsewhere also fails the case.
  for (int row = 1; row <= TextScreen::ROWS; ++row) {
    std::string expected = Padded("");
    for (const auto& [r, text] : c.rows)
      if (r == row) expected = Padded(text);
    EXPECT_EQ(screen.RowText(row), expected) << "row " << row;
  }
  EXPECT_EQ(screen.CursorRow(), c.cursorRow);
  EXPECT_EQ(screen.CursorColumn(), c.cursorColumn);
  EXPECT_EQ(screen.CursorVisible(), c.cursorVisible);
  // The cursor column cannot show this by itself: it reads 80 both after a move to column 80 and
  // after a glyph written there, but just the glyph makes the next one wrap.
  EXPECT_EQ(screen.WrapPending(), c.wrapPending);
  for (const CellCheck& cell : c.cells) {
    EXPECT_EQ(screen.At(cell.row, cell.column).ch, cell.ch) << "cell " << cell.row << "," << cell.column;
    EXPECT_EQ(screen.At(cell.row, cell.column).attr, cell.attr) << "cell " << cell.row << "," << cell.column;
  }
}

// Every case is written whole and then one byte at a time, so every sequence is also split
// at every awkward place.
TEST(TextScreenTest, InterpretsTheDoorsSequences) {
  for (const ScreenCase& c : Cases()) {
    TextScreen whole;
    if (c.setup) c.setup(whole);
    whole.Write(c.input);
    Check(c, whole, "whole");

    TextScreen split;
    if (c.setup) c.setup(split);
    // The parser has to keep its state between writes: "\x1b[3;5f" arrives here as six separate
    // calls. The explicit length of 1 lets a NUL through as a byte of input.
    for (char b : c.input) split.Write(std::string_view(&b, 1));
    Check(c, split, "byte by byte");
  }
}

TEST(TextScreenTest, CellsOutsideTheScreenReadBlankAndIgnoreWrites) {
  TextScreen screen;
  screen.Put(0, 1, Cell{'X', 0x1F});
  screen.Put(26, 1, Cell{'X', 0x1F});
  screen.Put(1, 81, Cell{'X', 0x1F});
  // Checking every row also catches a write that spilled over: with rows stored one after another,
  // column 81 of row 1 would land in column 1 of row 2.
  for (int row = 1; row <= TextScreen::ROWS; ++row) EXPECT_EQ(screen.RowText(row), Padded("")) << row;
  EXPECT_EQ(screen.At(0, 0), Cell{});
  EXPECT_EQ(screen.At(25, 81), Cell{});
}

}  // namespace
}  // namespace gatehouse::platform
