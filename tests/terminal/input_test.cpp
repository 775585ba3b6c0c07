#include "terminal/input.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "callerscreen.h"
#include "core/doorstate.h"
#include "core/timeofday.h"
#include "door/timelimits.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "terminal/display.h"

namespace gatehouse {
namespace {

using platform::LocalScreen;

class InputTest : public testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    DoorState& d = doorState;
    d.minutesLeftAtStart = d.minutesLeft = 999;  // the poll's time checks must not end the call
    d.doorStartMinute = d.logonMinute = 600;
  }

  static std::string Blank(int count) { return std::string(static_cast<size_t>(count), ' '); }
};

// An empty prompt at the current position, in the default prompt colours.
std::string Prompt(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f\x1b[1;37;40m\x1b[0m";
}
// One echoed key in light red.
std::string Echo(int row, int column, char key) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f\x1b[1;31;40m" + key + "\x1b[0m";
}

struct EditCase {
  const char* name;
  GetInputArgs args;
  std::string callerKeys, localKeys;  // typed before the input starts
  std::string line;                   // what GetInput returns
  std::string bytes;                  // what the caller receives
  int16_t row, column;                // the tracked cursor afterwards
  bool useFossil = false;
  bool noNewLineAfterInput = false;
};

// Every case starts at row 5, column 10, with an ANSI caller on the line.
TEST_F(InputTest, EditsTheLine) {
  const GetInputArgs red{.echoForeground = 12, .echoBackground = 0};
  auto with = [&](int16_t maxLength, bool hotKey) {
    GetInputArgs a = red;
    a.maxLength = maxLength;
    a.hotKey = hotKey;
    return a;
  };
  const std::vector<EditCase> cases = {
      {"a hot key finishes at the length without ENTER", with(1, true), "7", "", "7",
       Prompt(5, 10) + Echo(5, 10, '7') + "\r\n", 6, 1},
      {"a three-key hot key", with(3, true), "abc", "", "abc",
       Prompt(5, 10) + Echo(5, 10, 'a') + Echo(5, 11, 'b') + Echo(5, 12, 'c') + "\r\n", 6, 1},
      {"a full line refuses a key with a beep; only ENTER finishes", with(1, false), "ab\r", "", "a",
       Prompt(5, 10) + Echo(5, 10, 'a') + "\x1b[5;11f\x1b[1;37;40m\x1b[0m\a\r\n", 6, 1},
      {"ENTER on an empty line gives an empty line and one line break", red, "\r", "", "", Prompt(5, 10) + "\r\n", 6,
       1},
      {"backspace on an empty line does nothing and sends nothing", red, "\b\r", "", "", Prompt(5, 10) + "\r\n", 6,
       1},
      {"backspace erases the last key on both screens", red, "ab\bc\r", "", "ac",
       Prompt(5, 10) + Echo(5, 10, 'a') + Echo(5, 11, 'b') + "\b \b" + Echo(5, 11, 'c') + "\r\n", 6, 1},
      {"bytes above 127 but the shared letters, and control characters from the caller, are ignored", red,
       "\xb0\xff\x01\x1b\t" "a\r", "", "a", Prompt(5, 10) + Echo(5, 10, 'a') + "\r\n", 6, 1},
      {"a code-page letter from the caller is typed", red, "\x94\r", "", "\x94",
       Prompt(5, 10) + Echo(5, 10, '\x94') + "\r\n", 6, 1},
      {"DEL from the caller is Backspace", red, "ab\x7f\r", "", "a",
       Prompt(5, 10) + Echo(5, 10, 'a') + Echo(5, 11, 'b') + "\b \b" + "\r\n", 6, 1},
      {"the caller's cursor and function keys type nothing", red, "a\x1b[A\x1bOP\x1b[3~\x1b[[Ab\r", "", "ab",
       Prompt(5, 10) + Echo(5, 10, 'a') + Echo(5, 11, 'b') + "\r\n", 6, 1},
      {"local keys edit the same line", red, "", "hi\bo\r", "ho",
       Prompt(5, 10) + Echo(5, 10, 'h') + Echo(5, 11, 'i') + "\b \b" + Echo(5, 11, 'o') + "\r\n", 6, 1},
      {"local keys above 127 and control characters are ignored", red, "", "\xe9\x01q\r", "q",
       Prompt(5, 10) + Echo(5, 10, 'q') + "\r\n", 6, 1},
      {"a local and a remote key in one poll: the local one is taken", red, "y\r", "x", "x",
       Prompt(5, 10) + Echo(5, 10, 'x') + "\r\n", 6, 1},
      {"through the FOSSIL a received * is dropped", red, "*a\r", "", "a", Prompt(5, 10) + Echo(5, 10, 'a') + "\r\n",
       6, 1, 1},
      {"without echo nothing is shown or erased", GetInputArgs{.echo = false}, "ab\bc\r", "", "ac",
       Prompt(5, 10) + "\r\n", 6, 1},
      {"noNewLineAfterInput skips the closing line break", red, "a\r", "", "a", Prompt(5, 10) + Echo(5, 10, 'a'), 5,
       11, 0, 1},
      {"the prompt in its colours and place, with colour codes",
       GetInputArgs{.prompt = "Name @?@ ", .promptForeground = 11, .promptRow = 7, .promptColumn = 3}, "\r", "", "",
       "\x1b[7;3f\x1b[1;36;40mName \x1b[0m\x1b[1;36;40m?\x1b[0m\x1b[1;36;40m \x1b[0m\r\n", 8, 1},
  };
  ConnectCaller();
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorState& d = doorState;
    d.cursorRow = 5;
    d.cursorColumn = 10;
    d.useFossil = c.useFossil;
    d.noNewLineAfterInput = c.noNewLineAfterInput;
    if (!c.callerKeys.empty()) CallerTypes(c.callerKeys);
    if (!c.localKeys.empty()) LocalTypes(c.localKeys);
    std::string got = GetInput(c.args);
    EXPECT_EQ(got, c.line);
    EXPECT_EQ(CallerBytes(), c.bytes);
    EXPECT_EQ(d.cursorRow, c.row);
    EXPECT_EQ(d.cursorColumn, c.column);
    EXPECT_FALSE(d.noNewLineAfterInput);
  }
}

TEST_F(InputTest, BackspaceOnTheLocalScreenBlanksTheErasedCell) {
  LocalTypes("abc\b\b\r");
  doorState.cursorRow = 4;
  doorState.cursorColumn = 1;
  std::string got = GetInput({.echoForeground = 12});
  EXPECT_EQ(LocalScreen().RowText(4).substr(0, 4), "a   ");
  EXPECT_EQ(got, "a");
}

struct WrapCase {
  const char* name;
  std::string keys;  // typed by the caller, from row 5, column 1
  std::string line;
  std::string row5, row6;  // both screens
  int16_t row, column;     // the tracked cursor before ENTER
  std::string_view prompt = "";
};

// Word wrap and its undoing, checked on the local screen and on a real emulator fed with the
// caller's bytes.
TEST_F(InputTest, WordWrapMovesThePartialWordOnBothScreens) {
  const std::string a70(70, 'a'), a78(78, 'a');
  const std::vector<WrapCase> cases = {
      {"the word that reaches column 80 moves to the next line", a70 + " bcdefghij", a70 + " bcdefghij",
       a70 + " ", "bcdefghij", 6, 10},
      {"backspacing the moved word away brings the line back, cursor after its blank",
       a70 + " bcdefghi" + std::string(8, '\b') + "xy", a70 + " xy", a70 + " xy", "", 5, 74},
      {"a blank in column 79 wraps an empty rest; backspace still reaches the line above", a78 + " " + "\b",
       a78 + " ", a78 + " ", "", 5, 80},
      {"a line that came back with its blank in column 79 wraps again cleanly", a78 + " " + "\b" + "z", a78 + " z",
       a78 + " ", "z", 6, 2},
      {"after a prompt the line comes back to where typing began", std::string(68, 'a') + " bcdefghi" +
       std::string(8, '\b') + "xy", std::string(68, 'a') + " xy", "> " + std::string(68, 'a') + " xy", "", 5, 74,
       "> "},
      {"backspace across the wrap and on past the blank", a70 + " bcdefghi" + std::string(10, '\b') + "q",
       std::string(69, 'a') + "q", std::string(69, 'a') + "q", "", 5, 71},
  };
  ConnectCaller();
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocalScreen().Reset();
    doorState.cursorRow = 5;
    doorState.cursorColumn = 1;
    CallerTypes(c.keys);
    // The line is finished by a time limit, so the cursor can be looked at as the keys left it.
    std::string got = GetInput({.timeLimit = 2, .echoForeground = 10, .echoBackground = 1, .prompt = c.prompt});
    EXPECT_EQ(got, "-1");
    EXPECT_EQ(doorState.cursorRow, c.row);
    EXPECT_EQ(doorState.cursorColumn, c.column);
    CallerTypes("\r");
    (void)GetInput({.echoForeground = 10, .echoBackground = 1});
    std::string bytes = CallerBytes();

    const platform::TextScreen& screen = LocalScreen();
    EXPECT_EQ(screen.RowText(5), c.row5 + Blank(80 - static_cast<int>(c.row5.size())));
    EXPECT_EQ(screen.RowText(6), c.row6 + Blank(80 - static_cast<int>(c.row6.size())));
    if (!c.row6.empty()) {
      EXPECT_EQ(screen.At(6, 1).attr, 0x1A);  // the moved word keeps the echo colours
    }
    testing::CallerScreen caller = testing::EmulateCallerScreen(bytes);
    ASSERT_EQ(caller.rows.size(), 25u);
    EXPECT_EQ(caller.rows[4], screen.RowText(5));
    EXPECT_EQ(caller.rows[5], screen.RowText(6));
  }
}

TEST_F(InputTest, WrappedLinesComeBackWholeAtTheEnd) {
  // Four screen lines of five-letter words, three wraps, one line.
  std::string typed;
  for (int i = 0; i < 40; ++i) typed += "word" + std::to_string(i % 10) + " ";
  typed.pop_back();
  ConnectCaller();
  doorState.cursorRow = 2;
  doorState.cursorColumn = 1;
  CallerTypes(typed + "\r");
  std::string got = GetInput({});
  EXPECT_EQ(got, typed);
  EXPECT_EQ(doorState.cursorRow, 6);
  EXPECT_EQ(LocalScreen().RowText(2).substr(0, 12), "word0 word1 ");
  EXPECT_EQ(LocalScreen().RowText(3).substr(0, 6), "word3 ");  // its "w" reached column 79
}

TEST_F(InputTest, MaxLengthCountsTheWrappedText) {
  ConnectCaller();
  doorState.cursorRow = 2;
  doorState.cursorColumn = 1;
  std::string typed = std::string(75, 'a') + " bcdefg";  // wraps after "d"; "f" and "g" do not fit
  CallerTypes(typed + "\r");
  std::string got = GetInput({.maxLength = 80});
  EXPECT_EQ(got, typed.substr(0, 80));
}

struct LimitCase {
  int32_t timeLimit;
  int elapsed;     // seconds on the pinned clock, one per idle wait
  bool refreshed;  // a status refresh (at second 0 or 30) ran
  platform::LocalTime from{2026, 12, 20, 10, 0, 1};
};

TEST_F(InputTest, TimeLimitGivesMinusOneWithoutALineBreak) {
  // The seconds are counted on past midnight: an input started before it still ends.
  const std::vector<LimitCase> cases = {{3, 4, false},
                                        {-3, 4, false},
                                        {30, 31, true},
                                        {3, 4, true, {2026, 12, 20, 23, 59, 58}},  // midnight is second 0: a refresh
                                        {30, 31, true, {2026, 12, 20, 23, 59, 45}}};
  ConnectCaller();
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeLimit) + " from " + std::to_string(c.from.hour) + ":" +
                 std::to_string(c.from.minute) + ":" + std::to_string(c.from.second));
    platform::PinClock(c.from);
    doorState.clockMinute = 0;
    doorState.cursorRow = 5;
    doorState.cursorColumn = 10;
    int32_t start = SecondsSinceMidnight();
    std::string got = GetInput({.timeLimit = c.timeLimit});
    EXPECT_EQ(got, "-1");
    EXPECT_EQ((SecondsSinceMidnight() - start + 86400) % 86400, c.elapsed);
    EXPECT_EQ(CallerBytes(), Prompt(5, 10));
    EXPECT_EQ(doorState.clockMinute != 0, c.refreshed);
  }
}

struct IdleCase {
  const char* name;
  std::string callerNow;    // typed before the input starts
  std::string callerLater;  // typed a second or more after the input began
  std::string localLater;   // likewise, on the local keyboard
  std::string callerAfter;  // typed once the door has answered the local key
  bool resets;
};

// On the real clock: the later keys arrive in a later second than the input began, so a key
// that counts leaves lastKeyTime at that second and one that does not leaves it where it began.
TEST_F(InputTest, RemoteBackspaceAndEnterDoNotCountAsActivityButLocalKeysDo) {
  platform::UnpinClock();
  // On the real clock the status refresh at seconds 0 and 30 counts the time left: the call
  // starts now, or before 10:00 it would seem to have run for most of a day.
  doorState.doorStartMinute = doorState.logonMinute = MinuteOfDay();
  const std::vector<IdleCase> cases = {
      {"a remote backspace and ENTER", "a", "\b\r", "", "", false},
      {"a local backspace", "a", "", "\b", "\r", true},
      {"a local ENTER", "", "", "\r", "", true},
  };
  ConnectCaller();
  // Until the caller has been sent something holding `what` (anything, when it is empty).
  auto awaitOutput = [this](std::string_view what = {}) {
    for (std::string seen; seen.empty() || seen.find(what) == std::string::npos; seen += CallerBytes())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  for (const IdleCase& c : cases) {
    SCOPED_TRACE(c.name);
    CallerBytes();  // what the last case left, so that the typist waits for this prompt
    if (!c.callerNow.empty()) CallerTypes(c.callerNow);
    int32_t arrival = 0;
    std::thread typist([&] {
      awaitOutput();  // the prompt: the input has begun
      using namespace std::chrono;
      std::this_thread::sleep_until(ceil<seconds>(system_clock::now()) + milliseconds(20));
      arrival = SecondsSinceMidnight();
      if (!c.callerLater.empty()) CallerTypes(c.callerLater);
      if (!c.localLater.empty()) LocalTypes(c.localLater);
      if (!c.callerAfter.empty()) {
        awaitOutput("\b");  // the local key's echo: keys from both sides in one poll would lose the remote one
        CallerTypes(c.callerAfter);
      }
    });
    (void)GetInput({});
    typist.join();
    if (c.resets)
      EXPECT_GE(doorState.lastKeyTime, arrival);
    else
      EXPECT_LT(doorState.lastKeyTime, arrival);
  }
}

TEST_F(InputTest, PressEnterForAnAnsiCallerLeavesNoTrace) {
  ConnectCaller();
  doorState.cursorRow = 10;
  doorState.cursorColumn = 5;
  ShowText({.text = "text above", .row = 23, .column = 1});
  doorState.cursorRow = 10;
  doorState.cursorColumn = 5;
  CallerBytes();
  CallerTypes("ab\b\r");  // read and thrown away, nothing echoed or erased
  PressEnter();
  const std::string clearRow23 =
      "\x1b[23;1f\x1b[1;37;40m\x1b[0m\x1b[1;37;40m\x1b[0K\x1b[23;1f\x1b[1;37;40m\x1b[0m";
  EXPECT_EQ(CallerBytes(), clearRow23 +
                               "\x1b[23;26f\x1b[1;31;40m Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m"
                               "\x1b[1;31;40m) to Continue \x1b[0m" +
                               "\x1b[23;53f\x1b[1;36;40m\x1b[0m" + clearRow23 + "\x1b[10;5f\x1b[1;37;40m\x1b[0m");
  EXPECT_EQ(doorState.cursorRow, 10);
  EXPECT_EQ(doorState.cursorColumn, 5);
  EXPECT_EQ(LocalScreen().CursorRow(), 10);
  EXPECT_EQ(LocalScreen().CursorColumn(), 5);
  EXPECT_EQ(LocalScreen().RowText(23), Blank(80));
  EXPECT_FALSE(doorState.noNewLineAfterInput);
}

TEST_F(InputTest, PressEnterOnRow23ScrollsFirst) {
  ConnectCaller();
  ShowText({.text = "last line", .row = 23, .column = 1});
  CallerBytes();
  CallerTypes("\r");
  PressEnter();
  EXPECT_EQ(CallerBytes().substr(0, 4), "\r\n\r\n");
  EXPECT_EQ(LocalScreen().RowText(22).substr(0, 9), "last line");
  EXPECT_EQ(doorState.cursorRow, 23);
  EXPECT_EQ(doorState.cursorColumn, 1);
}

struct PlainPauseCase {
  int16_t row;
  std::string bytes;
  int16_t rowAfter;
};

TEST_F(InputTest, PressEnterForAPlainTextCallerPadsThePrompt) {
  const std::string prompt = Blank(27) + " Press (ENTER) to Continue ";
  const std::vector<PlainPauseCase> cases = {{5, "\r\n" + prompt, 6}, {23, "\r\n\r\n" + prompt, 23}};
  ConnectCaller();
  doorState.ansiActive = false;
  for (const PlainPauseCase& c : cases) {
    SCOPED_TRACE(c.row);
    doorState.cursorRow = c.row;
    doorState.cursorColumn = 10;
    CallerTypes("x\r");
    PressEnter();
    EXPECT_EQ(CallerBytes(), c.bytes);
    EXPECT_EQ(doorState.cursorRow, c.rowAfter);
    EXPECT_EQ(doorState.cursorColumn, 55);  // the cursor stays after the prompt
    EXPECT_FALSE(doorState.noNewLineAfterInput);
  }
}

TEST(KeyCodeTest, ReadsTheKeyAsALittleEndianNumber) {
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"A", 65},       {"\r", 13},  {std::string("\0D", 2), 17408}, {std::string("\0H", 2), 18432},
      {"", 0},         {"ab", 25185}, {"\xff\xff", -1},
  };
  for (const auto& [key, code] : cases) EXPECT_EQ(KeyCode(key), code) << key.size();
}

}  // namespace
}  // namespace gatehouse
