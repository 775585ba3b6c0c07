/*
 * Checks clearing, box drawing, saving and repainting of the text screen, partly by the exact
 * bytes for the caller and partly by the cells of the local screen. Tests of layout and colour
 * look at the local screen alone; the last one feeds the caller's bytes to a terminal emulator and
 * compares the two screens cell by cell. Rows 1 to 23 are shared with the caller, while rows 24
 * and 25 belong to the local side, and several tests make sure that nothing crosses that border.
 * Old contents are put straight into the cells, so preparing a test sends the caller nothing.
 */
#include "terminal/screen.h"

#include <cstdio>
#include <string>
#include <vector>

#include "callerscreen.h"
#include "core/doorstate.h"
#include "fixtures.h"
#include "game/game.h"
#include "platform/console.h"
#include "terminal/display.h"
#include "terminal/input.h"

namespace gatehouse {
namespace {

using platform::Cell;
using platform::LocalScreen;
using platform::MakeAttribute;

// Adds the time settings and cell helpers that the tests below share. Rows and columns are counted
// from 1 throughout, as on the screen.
class ScreenTest : public testing::DoorTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so that its own set-up cannot undo the times set below.
    DoorTest::SetUp();
    DoorState& d = doorState;
    d.minutesLeftAtStart = d.minutesLeft = 999;  // the pause below polls the time checks
    // Minute 600 is 10:00, where the pinned clock stands, so no time has been used up.
    d.doorStartMinute = d.logonMinute = 600;
  }

  // Puts text straight into the local screen's cells.
  static void Fill(int row, int column, std::string_view text, uint8_t attr) {
    // Reading the text as unsigned char keeps code-page bytes above 127 positive. The column just
    // counts on, so a text must fit in its row.
    for (unsigned char ch : text) LocalScreen().Put(row, column++, Cell{ch, attr});
  }
  // Returns a piece of a row starting at a column counted from 1, hence the - 1 for the string
  // offset.
  static std::string Row(int row, int column, int length) {
    return LocalScreen().RowText(row).substr(static_cast<size_t>(column - 1), static_cast<size_t>(length));
  }
  // Both ends are included: 61 to 62 checks two cells.
  static void ExpectAttr(int row, int first, int last, uint8_t attr) {
    for (int c = first; c <= last; ++c) EXPECT_EQ(LocalScreen().At(row, c).attr, attr) << row << "," << c;
  }
};

// The background passed in, the one ClearScreen must hand back, and the bytes that show it.
struct ClearCase {
  int16_t background, normalised;
  std::string bytes;
};

// In each case the result is the low three bits of the number: 9 is 8 + 1 and gives 1, 23 is 16 +
// 7 and gives 7, 32 gives 0. The bytes carry the ANSI digit, so background 1 appears as 44. The
// colour comes before the erase because terminals that erase in the current background need it set
// by then.
TEST_F(ScreenTest, ClearScreenNormalisesTheColourInPlace) {
  const std::vector<ClearCase> cases = {
      {9, 1, "\x1b[1;37;44m\x1b[2J"},  {40, 0, "\x1b[1;37;40m\x1b[2J"}, {5, 5, "\x1b[1;37;45m\x1b[2J"},
      {8, 0, "\x1b[1;37;40m\x1b[2J"},  {15, 7, "\x1b[1;37;47m\x1b[2J"}, {17, 1, "\x1b[1;37;44m\x1b[2J"},
      {23, 7, "\x1b[1;37;47m\x1b[2J"}, {24, 0, "\x1b[1;37;40m\x1b[2J"}, {31, 7, "\x1b[1;37;47m\x1b[2J"},
      {32, 0, "\x1b[1;37;40m\x1b[2J"},
  };
  ConnectCaller();
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.background);
    Fill(12, 1, "old text", 0x07);
    // Somewhere other than the top left corner, so that the move to 1,1 can be seen.
    doorState.cursorRow = 12;
    doorState.cursorColumn = 9;
    // A variable of its own, because ClearScreen writes the normalised colour back into its
    // argument.
    int16_t colour = c.background;
    ClearScreen(colour);
    EXPECT_EQ(colour, c.normalised);
    EXPECT_EQ(CallerBytes(), c.bytes);
    EXPECT_EQ(doorState.cursorRow, 1);
    EXPECT_EQ(doorState.cursorColumn, 1);
    // Blank cells are bright white on the normalised background, so background 9 leaves 0x1F.
    uint8_t cleared = MakeAttribute(15, c.normalised);
    EXPECT_EQ(LocalScreen().At(12, 1), (Cell{' ', cleared}));
    EXPECT_EQ(LocalScreen().At(23, 80), (Cell{' ', cleared}));
    EXPECT_NE(LocalScreen().RowText(24), std::string(80, ' '));  // the status area is drawn again
  }
}

// Without ANSI the caller cannot be given a colour, and the local screen follows: background 1 is
// asked for, but the cells become 0x0F, on black.
TEST_F(ScreenTest, PlainTextCallerGetsOneFormFeed) {
  ConnectCaller();
  doorState.ansiActive = false;
  Fill(3, 1, "old text", 0x1E);
  ClearScreen(1);
  EXPECT_EQ(CallerBytes(), "\f");
  EXPECT_EQ(LocalScreen().At(3, 1), (Cell{' ', 0x0F}));
}

// Switching off the local display must not affect the caller, who still gets the whole clear
// sequence. The time is brought up to date as well, even though nothing is drawn.
TEST_F(ScreenTest, ClearWithTheDisplayOffLeavesTheLocalScreenButCountsTheTime) {
  ConnectCaller();
  Fill(3, 1, "old text", 0x1E);
  doorState.localDisplay = false;
  // Zero is not the pinned time, so the 600 found afterwards proves that the clock was read.
  doorState.clockMinute = 0;
  ClearScreen(1);
  EXPECT_EQ(CallerBytes(), "\x1b[1;37;44m\x1b[2J");
  EXPECT_EQ(Row(3, 1, 8), "old text");
  EXPECT_EQ(doorState.clockMinute, 600);  // the pinned clock says 10:00
}

// The caller gets a position, the colour with the erase, and the position again, so both cursors
// end where the clearing began. Column 4 keeps its x and the cells from column 5 to 80 turn blank
// in 0x1F.
TEST_F(ScreenTest, ClearToEndOfLineClearsBothScreensAndIgnoresPositionsOutsideTheWindow) {
  ConnectCaller();
  Fill(23, 1, std::string(80, 'x'), 0x07);
  doorState.cursorRow = 10;
  doorState.cursorColumn = 3;
  ClearToEndOfLine(23, 5, 1);
  EXPECT_EQ(CallerBytes(),
            "\x1b[23;5f\x1b[1;37;40m\x1b[0m"
            "\x1b[1;37;44m\x1b[0K"
            "\x1b[23;5f\x1b[1;37;40m\x1b[0m");
  EXPECT_EQ(Row(23, 1, 5), "xxxx ");
  ExpectAttr(23, 5, 80, 0x1F);
  EXPECT_EQ(doorState.cursorRow, 23);
  EXPECT_EQ(doorState.cursorColumn, 5);

  // One step outside the window on each side: below row 23, above row 1, right of column 80 and
  // left of column 1. None of them may send a byte.
  for (auto [row, column] : {std::pair{24, 1}, std::pair{0, 1}, std::pair{5, 81}, std::pair{5, 0}}) {
    ClearToEndOfLine(static_cast<int16_t>(row), static_cast<int16_t>(column), 1);
    EXPECT_EQ(CallerBytes(), "") << row << "," << column;
  }
  EXPECT_EQ(Row(23, 1, 4), "xxxx");
}

struct TitleCase {
  const char* name;
  // The box starts at column 1, so this is also its full width.
  int16_t right;
  const char* title;
  std::string top;  // the top line as the local screen shows it
};

// Corners, joints and the blanks around the title take six cells, so a box 12 wide has room for 6
// characters. A longer title is left out whole, not cut. Horizontals share the remaining space,
// with the odd one on the right: width 22 and "abc" leave 13, which is 6 on the left and 7 on the
// right.
TEST_F(ScreenTest, BoxTitleFitsOrIsDropped) {
  const std::string H(1, '\xcd');
  auto hs = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += H;
    return s;
  };
  const std::vector<TitleCase> cases = {
      {"a title of w - 4 is kept", 12, "abcdef", "\xc9\xb5 abcdef \xc6\xbb"},
      {"one character longer is dropped", 12, "abcdefg", "\xc9" + hs(10) + "\xbb"},
      {"odd remainder: one horizontal more on the right", 12, "abcde", "\xc9\xb5 abcde \xc6" + H + "\xbb"},
      {"wider box, odd remainder", 22, "abc", "\xc9" + hs(6) + "\xb5 abc \xc6" + hs(7) + "\xbb"},
      {"wider box, even remainder", 22, "abcd", "\xc9" + hs(6) + "\xb5 abcd \xc6" + hs(6) + "\xbb"},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocalScreen().Reset();
    DrawBox({.top = 2, .left = 1, .bottom = 4, .right = c.right, .style = 2, .frameForeground = 15,
             .frameBackground = 1, .title = c.title, .titleForeground = 14, .titleBackground = 0});
    // One cell more than the box is compared, to show that nothing is drawn beyond the right
    // corner.
    EXPECT_EQ(Row(2, 1, c.right + 1), c.top + " ");
    // The first blank is the one before the title. Its offset counts from 0, so at + 1 is its
    // column and at is the column of the joint before it. A dropped title leaves no blank, and the
    // colour checks are skipped.
    size_t at = c.top.find(' ');
    if (at != std::string::npos) {
      EXPECT_EQ(LocalScreen().At(2, static_cast<int>(at) + 1).attr, 0x0E);  // the title's colours
      EXPECT_EQ(LocalScreen().At(2, static_cast<int>(at)).attr, 0x1F);      // the joint, in the frame's
    }
  }
}

// Styles 1 and 2 are single and double lines, 3 has double sides, 4 has double horizontals and 5
// is made of blanks. The x characters put on row 3 beforehand show whether the inside is touched.
TEST_F(ScreenTest, BoxStylesDrawTheirCharacters) {
  struct Style {
    int16_t style;
    std::string top, side, bottom;
  };
  const std::vector<Style> styles = {
      {1, "\xda\xc4\xc4\xbf", "\xb3", "\xc0\xc4\xc4\xd9"},
      {2, "\xc9\xcd\xcd\xbb", "\xba", "\xc8\xcd\xcd\xbc"},
      {3, "\xd6\xc4\xc4\xb7", "\xba", "\xd3\xc4\xc4\xbd"},
      {4, "\xd5\xcd\xcd\xb8", "\xb3", "\xd4\xcd\xcd\xbe"},
      {5, "    ", " ", "    "},
  };
  for (const Style& s : styles) {
    SCOPED_TRACE(s.style);
    // Clears away the previous style's frame, which lies on the same cells.
    LocalScreen().Reset();
    Fill(3, 1, "xxxxxx", 0x07);
    DrawBox({.top = 2, .left = 2, .bottom = 4, .right = 5, .style = s.style, .frameForeground = 15,
             .frameBackground = 4});
    EXPECT_EQ(Row(2, 2, 4), s.top);
    EXPECT_EQ(Row(3, 2, 4), s.side + "xx" + s.side);  // no fill colours: the inside is left alone
    EXPECT_EQ(Row(4, 2, 4), s.bottom);
    ExpectAttr(2, 2, 5, 0x4F);  // blanks of style 5 still paint the frame cells
    EXPECT_EQ(LocalScreen().At(3, 2).attr, 0x4F);
    EXPECT_EQ(LocalScreen().At(3, 3).attr, 0x07);
  }
}

// A shadow is two columns wide beside the box, from the second row down, and one row high below
// it, starting two columns in. It keeps the characters, takes the shadow colour as background, and
// lowers the foreground by 8; a result below 1 becomes dark grey, 8.
TEST_F(ScreenTest, ShadowDimsWhatIsUnderIt) {
  // Under the right shadow of row 3: light red then light blue on green, blinking.
  Fill(3, 11, "a", 0x0C);
  // 0xA9 is blinking, background 2 and foreground 9; neither the blinking nor the green may
  // survive in the shadow.
  Fill(3, 12, "b", 0xA9);
  // Row 4: bright white then light grey; the piece takes the last cell's colour.
  Fill(4, 11, "cd", 0x0F);
  // Replaces the second cell, so that the two cells of this piece differ and it shows which one
  // sets the colour.
  Fill(4, 12, "d", 0x07);
  Fill(5, 4, "under box", 0x08);
  // The box ends at column 10 and row 4, so its shadow covers columns 11 and 12 on rows 3 and 4,
  // and columns 4 to 12 on row 5.
  DrawBox({.top = 2, .left = 2, .bottom = 4, .right = 10, .style = 1, .shadowColour = 1});
  const platform::TextScreen& screen = LocalScreen();
  EXPECT_EQ(screen.At(3, 11), (Cell{'a', 0x11}));  // light blue 9 - 8 = blue, on the shadow colour
  EXPECT_EQ(screen.At(3, 12), (Cell{'b', 0x11}));
  EXPECT_EQ(screen.At(4, 11), (Cell{'c', 0x18}));  // light grey 7 - 8 is below 1: dark grey
  EXPECT_EQ(screen.At(4, 12), (Cell{'d', 0x18}));
  EXPECT_EQ(Row(5, 4, 9), "under box");             // the row below keeps its characters
  ExpectAttr(5, 4, 12, 0x18);                       // dark grey 8 - 8 is 0: dark grey again
  ExpectAttr(5, 1, 3, 0x07);
  EXPECT_EQ(screen.At(2, 11).attr, 0x07);  // the top row has no shadow
  EXPECT_EQ(screen.At(5, 13).attr, 0x07);
}

// With the right side at column 79 there is room for one shadow column instead of two. The row
// below is cut as well: it starts at 72 and stops at 80, not 81.
TEST_F(ScreenTest, ShadowStopsAtTheScreenEdgeAndTheTextWindow) {
  DrawBox({.top = 2, .left = 70, .bottom = 4, .right = 79, .style = 1, .shadowColour = 0});
  const platform::TextScreen& screen = LocalScreen();
  EXPECT_EQ(screen.At(3, 80).attr, 0x08);  // one shadow cell per row, in column 80
  EXPECT_EQ(screen.At(4, 80).attr, 0x08);
  ExpectAttr(5, 72, 80, 0x08);
  ExpectAttr(5, 70, 71, 0x07);
  for (int row : {3, 4, 5, 6}) EXPECT_EQ(screen.At(row, 1).attr, 0x07) << row;  // nothing wrapped

  // A box down to row 23: its shadow row would be row 24, which is not the caller's; the
  // bottom line must stay whole and the sysop rows untouched.
  Fill(24, 1, std::string(80, 's'), 0x70);
  DrawBox({.top = 20, .left = 10, .bottom = 23, .right = 30, .style = 1, .shadowColour = 0});
  EXPECT_EQ(Row(23, 10, 21), "\xc0" + std::string(19, '\xc4') + "\xd9");
  ExpectAttr(23, 10, 30, 0x0F);
  EXPECT_EQ(Row(24, 1, 80), std::string(80, 's'));
  ExpectAttr(24, 1, 80, 0x70);
}

// The title has 9 characters, so 41 - 6 - 9 = 26 horizontals remain, 13 on each side. That puts
// the joints in columns 34 and 46 and the title with its blanks in 35 to 45.
TEST_F(ScreenTest, MainMenuBoxOnTheTextScreen) {
  ConnectCaller();
  ClearScreen(0);
  DrawBox({.top = 6, .left = 20, .bottom = 18, .right = 60, .style = 2, .frameForeground = 15, .frameBackground = 0,
           .fillForeground = 14, .fillBackground = 1, .shadowColour = 0, .title = "Main Menu",
           .titleForeground = 14, .titleBackground = 0});
  const platform::TextScreen& screen = LocalScreen();
  EXPECT_EQ(Row(6, 20, 41), "\xc9" + std::string(13, '\xcd') + "\xb5 Main Menu \xc6" + std::string(13, '\xcd') + "\xbb");
  ExpectAttr(6, 20, 34, 0x0F);
  ExpectAttr(6, 35, 45, 0x0E);
  ExpectAttr(6, 46, 60, 0x0F);
  for (int row = 7; row <= 17; ++row) {
    EXPECT_EQ(Row(row, 20, 41), "\xba" + std::string(39, ' ') + "\xba") << row;
    ExpectAttr(row, 21, 59, 0x1E);
  }
  EXPECT_EQ(Row(18, 20, 41), "\xc8" + std::string(39, '\xcd') + "\xbc");
  // The shadow over the cleared screen (blank, bright white on black) is light grey on black.
  for (int row = 7; row <= 18; ++row) ExpectAttr(row, 61, 62, 0x07);
  ExpectAttr(19, 22, 62, 0x07);
  ExpectAttr(6, 61, 62, 0x0F);
  ExpectAttr(19, 20, 21, 0x0F);
  EXPECT_EQ(screen.Attribute(), 0x1E);  // plain writes continue in the fill colours
  // The shadow row is drawn last, over columns 22 to 62 of row 19, which leaves the cursor just
  // after it.
  EXPECT_EQ(doorState.cursorRow, 19);
  EXPECT_EQ(doorState.cursorColumn, 63);
}

// Neighbouring cells of one colour must go out as a single string; a colour sequence for each of
// the 1840 cells in the window would be slow on a real line.
TEST_F(ScreenTest, RepaintOfOneColourSendsEachRowAsOneString) {
  ConnectCaller();
  SavedScreen saved{};
  for (int i = 0; i < 2000; ++i) {
    int row = i / 80 + 1;
    char ch = static_cast<char>(i % 80 == 0 ? 'A' + row : 'a' + i % 26);
    // A saved cell has its character in the low byte and its attribute in the high byte. Rows 24
    // and 25 get another colour, so they would be noticed if they were painted.
    saved[static_cast<size_t>(i)] = static_cast<uint16_t>(static_cast<unsigned char>(ch) | (row <= 23 ? 0x1E00 : 0x4F00));
  }
  RepaintScreen(saved);
  std::string expected = "\x1b[1;37;40m\x1b[2J";
  for (int row = 1; row <= 23; ++row) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += static_cast<char>(saved[static_cast<size_t>((row - 1) * 80 + c)] & 0xFF);
    // Each row is a position, the colour, 80 characters and a reset. Row 23 has no line break
    // after it, since that would scroll the finished picture up by one.
    expected += "\x1b[" + std::to_string(row) + ";1f\x1b[1;33;44m" + text + "\x1b[0m" + (row < 23 ? "\r\n" : "");
  }
  EXPECT_EQ(CallerBytes(), expected);
  EXPECT_NE(LocalScreen().At(24, 1).attr, 0x4F);  // rows 24 and 25 of the table are not shown
}

// The picture mixes a frame, fill, shadow, dark and blinking spans, so each kind of attribute has
// to survive being saved and painted again.
TEST_F(ScreenTest, SaveAndRepaintRoundTrip) {
  ClearScreen(0);
  DrawBox({.top = 3, .left = 5, .bottom = 9, .right = 40, .style = 1, .frameForeground = 11, .frameBackground = 1,
           .fillForeground = 15, .fillBackground = 4, .shadowColour = 0, .title = "Saved", .titleForeground = 14,
           .titleBackground = 1});
  ShowText({.text = "Some %^blinking^ and *@dark@ text", .foreground = 10, .row = 12, .column = 3, .colourCodes = true});
  // Twelve characters from column 69 end exactly in column 80 of row 23, the last cell of the
  // window, where a stray line break or wrap would scroll everything.
  ShowText({.text = "all blinking", .foreground = 6, .background = 2, .blink = true, .row = 23, .column = 69});
  SavedScreen saved{};
  SaveScreen(saved);
  const platform::TextScreen& screen = LocalScreen();
  // Row 3, column 5 is entry 2 * 80 + 4, counted from 0. It holds the top left corner 0xDA with
  // its attribute above it.
  EXPECT_EQ(saved[static_cast<size_t>(2 * 80 + 4)], static_cast<uint16_t>(0xDA | (screen.At(3, 5).attr << 8)));

  // The cells are copied, because screen refers to the live screen that is about to be cleared.
  std::vector<Cell> before;
  for (int row = 1; row <= 23; ++row)
    for (int c = 1; c <= 80; ++c) before.push_back(screen.At(row, c));
  ClearScreen(4);
  RepaintScreen(saved);
  for (int row = 1; row <= 23; ++row)
    for (int c = 1; c <= 80; ++c)
      EXPECT_EQ(screen.At(row, c), before[static_cast<size_t>((row - 1) * 80 + c - 1)]) << row << "," << c;
  EXPECT_EQ(doorState.cursorRow, 23);
  EXPECT_EQ(doorState.cursorColumn, 80);
}

// The caller's view of a title screen and a main menu, as a real terminal emulator shows it,
// must equal the local text window cell for cell.
void ExpectCallerSeesTheLocalWindow(const std::string& bytes) {
  testing::CallerScreen caller = testing::EmulateCallerScreen(bytes);
  // Stops this helper before the rows are indexed if the emulator did not return a full screen.
  ASSERT_EQ(caller.rows.size(), 25u);
  const platform::TextScreen& screen = LocalScreen();
  // Turns a row's attributes into one string of two hex digits per column, so a failure shows the
  // whole row: column c begins at offset 2 * (c - 1).
  auto hex = [](auto attrOf) {
    std::string text;
    char buf[4];
    for (int c = 1; c <= 80; ++c) {
      std::snprintf(buf, sizeof buf, "%02x", attrOf(c));
      text += buf;
    }
    return text;
  };
  // Rows 24 and 25 are left out, since the local screen has its status area there.
  for (int row = 1; row <= 23; ++row) {
    const auto& callerAttrs = caller.attributes[static_cast<size_t>(row - 1)];
    EXPECT_EQ(caller.rows[static_cast<size_t>(row - 1)], screen.RowText(row)) << "row " << row;
    EXPECT_EQ(hex([&](int c) { return callerAttrs[static_cast<size_t>(c - 1)]; }),
              hex([&](int c) { return screen.At(row, c).attr; }))
        << "attributes of row " << row;
  }
  EXPECT_EQ(caller.cursorRow, screen.CursorRow());
  EXPECT_EQ(caller.cursorColumn, screen.CursorColumn());
}

// Each stage starts with a clear and ends by taking all the caller's bytes. The emulator starts
// afresh every time, so a batch that did not begin with a clear would lack what was drawn earlier.
TEST_F(ScreenTest, CallerSeesWhatTheLocalScreenShows) {
  ConnectCaller();
  ClearScreen(0);
  // Typed in advance: the title screen ends in a pause, and nobody else is there to press ENTER
  // while the test waits in it.
  CallerTypes("\r");
  tilehunt::ShowTitleScreen();  // boxes, a span, centred lines and the pause
  {
    SCOPED_TRACE("title");
    ExpectCallerSeesTheLocalWindow(CallerBytes());
  }

  ClearScreen(0);
  DrawBox({.top = 6, .left = 20, .bottom = 18, .right = 60, .style = 2, .frameForeground = 15, .frameBackground = 0,
           .fillForeground = 14, .fillBackground = 1, .shadowColour = 0, .title = "Main Menu",
           .titleForeground = 14, .titleBackground = 0});
  ShowText({.text = "  1. Play Game of }TileHunt}   ", .foreground = 14, .background = 1, .row = 10, .column = 26,
            .colourCodes = true});
  ShowText({.text = "  Q. Quit back to the %^BBS!^   ", .foreground = 14, .background = 1, .row = 14, .column = 26,
            .colourCodes = true});
  ShowText({.text = "Please Make Your Selection? ", .foreground = 15, .background = 0, .row = 19, .column = 27});
  {
    SCOPED_TRACE("menu");
    ExpectCallerSeesTheLocalWindow(CallerBytes());
  }

  SavedScreen saved{};
  SaveScreen(saved);
  // Another background in between, so the menu seen afterwards has to come from the saved cells.
  ClearScreen(2);
  RepaintScreen(saved);
  SCOPED_TRACE("repainted menu");
  ExpectCallerSeesTheLocalWindow(CallerBytes());
}

}  // namespace
}  // namespace gatehouse
