/*
 * Pins down what ShowText and NewLines do in three places at once: the bytes the caller receives,
 * the cursor tracked in doorState, and the cells of the local screen. The table tests connect the
 * caller once, then for each row set the shared doorState, make one call and read CallerBytes,
 * which must hold that call's output alone. The expected strings are exact, so a changed order of
 * position, colour, text, reset and line break fails even if it would look the same on a terminal.
 * The last two tests check the helpers StripColourCodes and MakeAnsiColour without a caller.
 */
#include "terminal/display.h"

#include <string>
#include <vector>

#include "core/doorstate.h"
#include "fixtures.h"
#include "platform/console.h"

namespace gatehouse {
namespace {

class ShowTextTest : public testing::DoorTest {};

// The visible text is 27 characters, 8 before ENTER, 5 in it and 14 after, so centring puts it at
// column 26 and overrides the column given. The %} marker makes ENTER blink: its bright colour is
// sent first, then the same colour again with 5 in front. At the closing marker a reset and the
// call's own colour follow, or the rest of the prompt would go on blinking.
TEST_F(ShowTextTest, CentredPromptWithABlinkingSpanIsSentByteForByte) {
  ConnectCaller();
  ShowText({.text = " Press (%}ENTER}) to Continue ", .foreground = 12, .background = 0, .row = 23, .column = 1,
            .centre = true, .colourCodes = true});
  EXPECT_EQ(CallerBytes(),
            "\x1b[23;26f\x1b[1;31;40m Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m) to "
            "Continue \x1b[0m");
  // Markers and prefixes take no room on the line: 26 + 27 = 53.
  EXPECT_EQ(doorState.cursorColumn, 53);
}

// The sequences the cases below are written with.
const std::string R = "\x1b[0m";
const std::string GREY = "\x1b[0;37;40m";   // 7/0
const std::string WHITE = "\x1b[1;37;40m";  // 15/0

// What a marked span looks like inside a text: a reset, the marker's colour, the inner text, a
// reset and the call's colour again. The resets matter because a colour sequence starting with 1
// does not switch off a blink that is still on.
std::string Span(const std::string& colour, const std::string& inner, const std::string& base) {
  return R + colour + inner + R + base;
}

// One call of ShowText and what it must leave behind. The two flags come last with defaults, so a
// row names them only to switch something off; to switch off colour alone it must give both, as in
// "true, false".
struct OutputCase {
  const char* name;
  // Members left out take their defaults, which the table relies on: bright white on black, and
  // the row and column where the cursor already is.
  ShowTextArgs args;
  std::string expected;  // the caller's bytes
  // The column is the next one to be written, held at 80: "Hi" at column 7 leaves 9, while "abc"
  // at column 79 leaves 80.
  int16_t row, column;   // the tracked cursor afterwards
  bool ansiActive = true, ansiGraphics = true;
};

// Each case starts with the cursor at row 5, column 10.
TEST_F(ShowTextTest, CallerReceivesExactBytes) {
  // Lengths on both sides of the centring limits. The start is half of what is left of 80, rounded
  // down but at least 1: 27 gives 26, 30 gives 25, 79 and 80 give 1. With 81 the text no longer
  // fits and the given column stands.
  const std::string x27(27, 'x'), x30(30, 'x'), x79(79, 'x'), x80(80, 'x'), x81(81, 'x');
  // The markers @ ^ | { } ~ ` select colours 11 to 15, 9 and 10, in that order. A * before a
  // marker takes 8 off, so *@ is 11 - 8 = 3, dark cyan, and a % makes the span blink; both
  // together give one sequence starting with 5. Blinking has two forms: a bright colour needs its
  // bold sequence first and then the one with 5, while a dark one has 5 in place of the 0. In
  // "a@b@c^d^" four characters are visible, so the column goes from 10 to 14.
  const std::vector<OutputCase> cases = {
      {"text in the call's colour at the given position", {.text = "Hi", .foreground = 14, .background = 1, .row = 3,
       .column = 7}, "\x1b[3;7f\x1b[1;33;44mHi" + R, 3, 9},
      {"a dark foreground resets instead of setting bold", {.text = "x", .foreground = 4, .background = 2},
       "\x1b[5;10f\x1b[0;31;42mx" + R, 5, 11},
      {"two spans, each in its marker's colour",
       {.text = "a@b@c^d^", .foreground = 7, .colourCodes = true},
       "\x1b[5;10f\x1b[0;37;40ma\x1b[0m\x1b[1;36;40mb\x1b[0m\x1b[0;37;40mc\x1b[0m\x1b[1;31;40md\x1b[0m\x1b[0;37;40m"
       "\x1b[0m",
       5, 14},
      {"the seven markers and their colours",
       {.text = "@a@^b^|c|{d{}e}~f~`g`", .foreground = 7, .background = 1, .colourCodes = true},
       "\x1b[5;10f\x1b[0;37;44m" + Span("\x1b[1;36;44m", "a", "\x1b[0;37;44m") +
           Span("\x1b[1;31;44m", "b", "\x1b[0;37;44m") + Span("\x1b[1;35;44m", "c", "\x1b[0;37;44m") +
           Span("\x1b[1;33;44m", "d", "\x1b[0;37;44m") + Span("\x1b[1;37;44m", "e", "\x1b[0;37;44m") +
           Span("\x1b[1;34;44m", "f", "\x1b[0;37;44m") + Span("\x1b[1;32;44m", "g", "\x1b[0;37;44m") + R,
       5, 17},
      {"* darkens every marker's colour by 8",
       {.text = "*@a@*^b^*|c|*{d{*}e}*~f~*`g`", .foreground = 15, .colourCodes = true},
       "\x1b[5;10f" + WHITE + Span("\x1b[0;36;40m", "a", WHITE) + Span("\x1b[0;31;40m", "b", WHITE) +
           Span("\x1b[0;35;40m", "c", WHITE) + Span("\x1b[0;33;40m", "d", WHITE) + Span(GREY, "e", WHITE) +
           Span("\x1b[0;34;40m", "f", WHITE) + Span("\x1b[0;32;40m", "g", WHITE) + R,
       5, 17},
      {"prefixes *, %, %* and *%",
       {.text = "*@a@%@b@%*@c@*%@d@", .foreground = 7, .colourCodes = true},
       "\x1b[5;10f" + GREY + Span("\x1b[0;36;40m", "a", GREY) + Span("\x1b[1;36;40m\x1b[5;36;40m", "b", GREY) +
           Span("\x1b[5;36;40m", "c", GREY) + Span("\x1b[5;36;40m", "d", GREY) + R,
       5, 14},
      {"a span inside a span ends in the call's colour, not the outer span's",
       {.text = "@a{b{c@d", .foreground = 7, .colourCodes = true},
       "\x1b[5;10f\x1b[0;37;40m\x1b[0m\x1b[1;36;40ma\x1b[0m\x1b[1;33;40mb\x1b[0m\x1b[0;37;40mc\x1b[0m\x1b[0;37;40md"
       "\x1b[0m",
       5, 14},
      {"a marker without a partner is text and counts", {.text = "a@b", .colourCodes = true},
       "\x1b[5;10f" + WHITE + "a@b" + R, 5, 13},
      {"a prefix before an unpaired marker is printed but not counted",
       {.text = "x*@y", .colourCodes = true}, "\x1b[5;10f" + WHITE + "x*@y" + R, 5, 12},
      {"a two-character prefix before an unpaired marker moves the column three less",
       {.text = "x%*@y", .colourCodes = true}, "\x1b[5;10f" + WHITE + "x%*@y" + R, 5, 12},
      {"% and * away from markers are plain text", {.text = "50% off*", .colourCodes = true},
       "\x1b[5;10f" + WHITE + "50% off*" + R, 5, 18},
      {"with colour codes off markers and prefixes are literal", {.text = "*@a@"}, "\x1b[5;10f" + WHITE + "*@a@" + R,
       5, 14},
      {"whole-text blink, bright: the sequence twice, the second with 5",
       {.text = "B", .foreground = 12, .blink = true}, "\x1b[5;10f\x1b[1;31;40m\x1b[5;31;40mB" + R, 5, 11},
      {"whole-text blink, dark: 5 in place of the reset", {.text = "B", .foreground = 4, .blink = true},
       "\x1b[5;10f\x1b[5;31;40mB" + R, 5, 11},
      {"a span blinks only through its own prefix",
       {.text = "a@b@c", .foreground = 4, .blink = true, .colourCodes = true},
       "\x1b[5;10f\x1b[5;31;40ma" + Span("\x1b[1;36;40m", "b", "\x1b[5;31;40m") + "c" + R, 5, 13},
      {"colours outside the tables show bright white on black", {.text = "o", .foreground = 16, .background = 9},
       "\x1b[5;10f" + WHITE + "o" + R, 5, 11},
      {"negative colours too", {.text = "o", .foreground = -1, .background = -1}, "\x1b[5;10f" + WHITE + "o" + R, 5,
       11},
      {"upper-case folding", {.text = "Abc", .caseFold = CaseFold::UPPER}, "\x1b[5;10f" + WHITE + "ABC" + R, 5, 13},
      {"lower-case folding", {.text = "AbC", .caseFold = CaseFold::LOWER}, "\x1b[5;10f" + WHITE + "abc" + R, 5, 13},
      {"colour off: position, visible text, reset",
       {.text = "Hi *@you@", .foreground = 12, .background = 1, .colourCodes = true}, "\x1b[5;10fHi you" + R, 5, 16, true,
       false},
      {"ANSI off: the visible text alone, no position",
       {.text = "Hi @you@", .foreground = 12, .row = 7, .column = 3, .colourCodes = true}, "Hi you", 7, 9, false},
      {"ANSI off with a beep", {.text = "", .beep = true}, "\a", 5, 10, false},
      {"27 visible characters centre at column 26", {.text = x27, .row = 1, .centre = true},
       "\x1b[1;26f" + WHITE + x27 + R, 1, 53},
      {"30 visible characters centre at column 25", {.text = x30, .row = 1, .centre = true},
       "\x1b[1;25f" + WHITE + x30 + R, 1, 55},
      {"79 visible characters start at column 1", {.text = x79, .row = 1, .centre = true},
       "\x1b[1;1f" + WHITE + x79 + R, 1, 80},
      {"80 visible characters start at column 1", {.text = x80, .row = 1, .centre = true},
       "\x1b[1;1f" + WHITE + x80 + R, 1, 80},
      {"81 visible characters are not centred", {.text = x81, .row = 1, .column = 7, .centre = true},
       "\x1b[1;7f" + WHITE + x81 + R, 1, 80},
      {"row 24 writes on row 23", {.text = "r", .row = 24}, "\x1b[23;10f" + WHITE + "r" + R, 23, 11},
      {"row 25 writes on row 23", {.text = "r", .row = 25}, "\x1b[23;10f" + WHITE + "r" + R, 23, 11},
      {"column above 80 writes at column 80", {.text = "c", .column = 81}, "\x1b[5;80f" + WHITE + "c" + R, 5, 80},
      {"column 0 keeps the current column", {.text = "c", .row = 2, .column = 0}, "\x1b[2;10f" + WHITE + "c" + R, 2,
       11},
      {"no wrapping: text past column 80 leaves the column at 80", {.text = "abc", .column = 79},
       "\x1b[5;79f" + WHITE + "abc" + R, 5, 80},
      {"an empty text with a line break only moves down", {.text = "", .newLineAfter = true},
       "\x1b[5;10f" + WHITE + R + "\r\n", 6, 1},
      {"a beep follows the text", {.text = "", .beep = true}, "\x1b[5;10f" + WHITE + R + "\a", 5, 10},
  };
  ConnectCaller();
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case moves the cursor, and those without a position write wherever it stands, so it
    // must go back to 5,10 before every call.
    doorState.cursorRow = 5;
    doorState.cursorColumn = 10;
    // Set for every case, since a row that turns ANSI or colour off would otherwise change the
    // rows after it.
    doorState.ansiActive = c.ansiActive;
    doorState.ansiGraphics = c.ansiGraphics;
    ShowText(c.args);
    // Reading the bytes also empties them for the next case, so this must happen once per turn of
    // the loop.
    EXPECT_EQ(CallerBytes(), c.expected);
    EXPECT_EQ(doorState.cursorRow, c.row);
    EXPECT_EQ(doorState.cursorColumn, c.column);
  }
}

// The caller is connected on purpose: the empty result then comes from localMode and not from a
// missing line. The cursor still moves, from row 4 to 5 by newLineAfter and on to 7 by
// NewLines(2).
TEST_F(ShowTextTest, LocalCallSendsNothingButMovesTheCursor) {
  ConnectCaller();
  doorState.localMode = true;
  ShowText({.text = "abc", .beep = true, .row = 4, .column = 4, .newLineAfter = true});
  NewLines(2);
  EXPECT_EQ(CallerBytes(), "");
  EXPECT_EQ(doorState.cursorRow, 7);
  // RowText counts from 0 and columns from 1, so text at column 4 has three blanks before it.
  EXPECT_EQ(platform::LocalScreen().RowText(4).substr(0, 6), "   abc");
}

// The same prompt as in the first test, seen as cell attributes. The low four bits are the
// foreground, the next three the background and the top bit is blinking, so 0x8F is 0x80 plus
// bright white 15 on black.
TEST_F(ShowTextTest, LocalScreenShowsTheSameColours) {
  ShowText({.text = " Press (%}ENTER}) to Continue ", .foreground = 12, .background = 0, .row = 23, .centre = true,
            .colourCodes = true});
  // A reference to the live screen, so the checks after the second ShowText see its effect without
  // fetching it again.
  const platform::TextScreen& screen = platform::LocalScreen();
  // Offset 25 is column 26, where the 27 visible characters begin. ENTER therefore covers columns
  // 34 to 38, and the bracket after it stands in column 39.
  EXPECT_EQ(screen.RowText(23).substr(25, 27), " Press (ENTER) to Continue ");
  EXPECT_EQ(screen.At(23, 26).attr, 0x0C);  // light red
  EXPECT_EQ(screen.At(23, 34).attr, 0x8F);  // E: blinking bright white
  EXPECT_EQ(screen.At(23, 38).attr, 0x8F);  // R
  EXPECT_EQ(screen.At(23, 39).attr, 0x0C);  // ")"
  EXPECT_EQ(screen.Attribute(), 0x0F);      // plain writes are bright white on black again

  // With the local display off the text must not reach the cells, so row 1 stays blank.
  doorState.localDisplay = false;
  ShowText({.text = "hidden", .row = 1, .column = 1});
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
}

struct NewLinesCase {
  const char* name;
  int16_t startRow, count;
  std::string expected;
  int16_t row, column;
};

// The text window ends at row 23. A line break above it sends one CR LF pair, one made on row 23
// sends two and leaves the row at 23. Three lines from row 22 therefore send 1 + 2 + 2 = 5 pairs.
TEST_F(ShowTextTest, NewLinesKeepsTheRowInTheWindow) {
  const std::vector<NewLinesCase> cases = {
      {"one line at row 23 sends two CR LF pairs", 23, 1, "\r\n\r\n", 23, 1},
      {"two lines in the middle", 5, 2, "\r\n\r\n", 7, 1},
      {"three lines from row 22", 22, 3, "\r\n\r\n\r\n\r\n\r\n", 23, 1},
      {"a count of 0 does nothing, not even the column", 5, 0, "", 5, 10},
      {"a negative count does nothing", 5, -1, "", 5, 10},
  };
  ConnectCaller();
  for (const NewLinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    doorState.cursorRow = c.startRow;
    // Away from column 1, so that a count of 0 or less can be told from one that moved to the
    // start of a line.
    doorState.cursorColumn = 10;
    NewLines(c.count);
    EXPECT_EQ(CallerBytes(), c.expected);
    EXPECT_EQ(doorState.cursorRow, c.row);
    EXPECT_EQ(doorState.cursorColumn, c.column);
  }
}

// Rows 24 and 25 lie outside the text window, so marked cells there must survive a scroll. The
// line on row 23 moves up to 22, row 23 comes in blank, and "top" on row 1 is pushed out.
TEST_F(ShowTextTest, NewLineAtRow23ScrollsOnlyTheTextWindow) {
  platform::TextScreen& screen = platform::LocalScreen();
  screen.Put(24, 1, platform::Cell{'S', 0x70});
  screen.Put(25, 1, platform::Cell{'T', 0x70});
  ShowText({.text = "top", .row = 1, .column = 1});
  ShowText({.text = "bottom", .row = 23, .column = 1});
  NewLines(1);
  EXPECT_EQ(screen.RowText(22).substr(0, 6), "bottom");
  EXPECT_EQ(screen.RowText(23), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));
  EXPECT_EQ(screen.At(24, 1), (platform::Cell{'S', 0x70}));
  EXPECT_EQ(screen.At(25, 1), (platform::Cell{'T', 0x70}));
  EXPECT_EQ(doorState.cursorRow, 23);
}

// A marker goes only together with a prefix in front of it; a bare marker stays, so "%*@a@"
// becomes "a@". A prefix without a marker stays too, as in "%x". No partner is needed: "*@a" gives
// "a". In "**@" just the star next to the marker belongs to it, which leaves "*".
TEST(StripColourCodesTest, RemovesPrefixesWithTheirMarkers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"%*@a@", "a@"}, {"*%{x{", "x{"},  {"*@a", "a"},     {"%x", "%x"},    {"**@", "*"},
      {"a%*", "a%*"},  {"*@*@", "*@"},  {"x*^y%~z", "xyz"}, {"no codes", "no codes"},
  };
  for (const auto& [in, out] : cases) {
    // StripColourCodes works in place and the table is const, so it gets a copy; the input remains
    // for the failure message.
    std::string text = in;
    StripColourCodes(text);
    EXPECT_EQ(text, out) << in;
  }
}

TEST(MakeAnsiColourTest, PcColoursMapToAnsiNumbers) {
  // This test has no fixture, so it must bring the global state to a known start itself.
  ResetDoorState();
  doorState.ansiGraphics = true;
  // The two numberings swap the bits for red and blue: PC 1 is blue and ANSI 4, PC 4 is red and
  // ANSI 1. Colours with both bits or neither, such as 0, 2, 5 and 7, keep their number.
  const char ANSI[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};  // PC order to ANSI digits
  // From 8 up the sequence starts with 1 for bold, and the low three bits pick the digit: 12 is 8
  // + 4, which gives "1;31;". The background comes in the suffix, so prefix and suffix together
  // make one complete sequence.
  for (int16_t f = 0; f < 16; ++f)
    EXPECT_EQ(MakeAnsiColour(f, 0).prefix, std::string("\x1b[") + (f >= 8 ? '1' : '0') + ";3" + ANSI[f & 7] + ";")
        << f;
  for (int16_t b = 0; b < 8; ++b) EXPECT_EQ(MakeAnsiColour(7, b).suffix, std::string("4") + ANSI[b] + "m") << b;

  doorState.ansiGraphics = false;
  // With graphics on these colours would give 0;36;45, so the bright white on black below can only
  // come from the switch.
  AnsiColour off = MakeAnsiColour(3, 5);
  EXPECT_EQ(off.prefix + off.suffix, "\x1b[1;37;40m");
}

}  // namespace
}  // namespace gatehouse
