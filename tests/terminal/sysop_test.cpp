#include "terminal/sysop.h"

#include <initializer_list>
#include <utility>

#include "core/doorstate.h"
#include "core/errors.h"
#include "door/timelimits.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "terminal/display.h"
#include "terminal/input.h"

namespace gatehouse {
namespace {

constexpr uint8_t AREA = platform::MakeAttribute(0, 7);

// An 80-column row with texts placed at their columns.
std::string Row(std::initializer_list<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(static_cast<size_t>(column - 1), text.size(), text);
  return row;
}

class SysopTest : public testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    DoorState& d = doorState;
    d.nodeNumber = 3;
    d.baudRate = "38400";
    d.errorCorrecting = true;
    d.userName = "JOHN DOE";
    d.programName = "Tilehunt";
    d.versionText = " Ver 2.5";
    d.logonTimeText = "09:50";
    d.logonMinute = 590;
    d.doorStartMinute = 600;
    d.minutesLeftAtStart = 60;
    d.lastCallDate = "121926";
    d.securityLevel = 110;
    d.timesOn = 1234;
    d.uploads = 5;
    d.downloads = 17;
    d.dropFileType = DROP_DOOR_SYS;
    d.bbsName = "Test BBS";
    d.printerEcho = false;
  }
  static std::string Screen(int row) { return platform::LocalScreen().RowText(row); }
  static bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= 25; ++row)
      if (Screen(row).find(text) != std::string::npos) return true;
    return false;
  }
  static void Press(int16_t key) { EXPECT_FALSE(HandleSysopKey(key)); }
};

TEST_F(SysopTest, StatusAreaFieldsByColumn) {
  DoorState& d = doorState;
  d.localMode = false;
  d.dropFileType = DROP_PCBOARD_SYS;
  d.pcboardSysopFlag = "X";
  ShowStatusLine();
  EXPECT_EQ(Screen(24), Row({{1, "3 "}, {3, "(38400E) JOHN DOE"}, {31, "Tilehunt Ver 2.5"}, {71, " 10"}, {74, "X"},
                             {75, "09:50"}}));
  EXPECT_EQ(Screen(25), Row({{1, "G"}, {3, "(121926)  "}, {15, "Sec(0)=110"}, {27, "Times On=1,234  Up:Dn=5:17"},
                             {60, "HOME=Help"}, {71, " 60"}, {75, "10:00"}}));
  platform::TextScreen& screen = platform::LocalScreen();
  EXPECT_EQ(screen.At(24, 1).attr, platform::MakeAttribute(14, 4));
  EXPECT_EQ(screen.At(24, 2).attr, platform::MakeAttribute(14, 4));
  EXPECT_EQ(screen.At(24, 3).attr, AREA);
  EXPECT_EQ(screen.At(24, 74).attr, AREA | 0x80);
  EXPECT_EQ(screen.At(25, 80).attr, AREA);
  // The text window is handed back: rows 1-23, white on black, the cursor where the text is.
  EXPECT_EQ(screen.ScrollBottom(), 23);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(screen.Attribute(), platform::MakeAttribute(15, 0));
}

TEST_F(SysopTest, StatusAreaMovesForLongNamesAndWideNumbers) {
  DoorState& d = doorState;
  d.localMode = true;  // no "E" on a local call
  d.nodeNumber = 12;
  d.userName = std::string(30, 'N');
  d.minutesLeftAtStart = 1500;
  d.timesOn = 7;
  ShowStatusLine();
  EXPECT_EQ(Screen(24), Row({{1, "12"}, {3, "(38400) " + std::string(30, 'N')}, {43, "Tilehunt Ver 2.5"},
                             {71, " 10"}, {75, "09:50"}}));
  EXPECT_EQ(Screen(25).substr(26, 24), "Times On= 7   Up:Dn=5:17");
  EXPECT_EQ(Screen(25).substr(69, 4), "1500");
}

TEST_F(SysopTest, TimesOnIsGroupedByItsSize) {
  struct Case {
    int16_t timesOn;
    const char* shown;
  } cases[] = {{12345, "12,345"}, {1000, "1,000"}, {999, "999"}, {10, "10"}, {9, " 9 "}, {0, " 0 "}};
  for (const Case& c : cases) {
    doorState.timesOn = c.timesOn;
    ShowStatusLine();
    EXPECT_EQ(Screen(25).substr(26, 9 + std::string(c.shown).size() + 2), std::string("Times On=") + c.shown + "  ")
        << c.timesOn;
  }
}

TEST_F(SysopTest, TimeAndLevelKeysShowAtOnce) {
  ShowStatusLine();
  EXPECT_EQ(Screen(25).substr(70, 3), " 60");
  Press(SYSOP_UP);
  Press(SYSOP_UP);
  EXPECT_EQ(Screen(25).substr(70, 3), " 70");
  EXPECT_EQ(doorState.sysopTimeAdjust, -10);
  for (int i = 0; i < 20; ++i) Press(SYSOP_DOWN);
  EXPECT_EQ(Screen(25).substr(70, 3), "  0");  // never below 0
  EXPECT_EQ(doorState.minutesLeft, 0);
  Press(SYSOP_RIGHT);
  Press(SYSOP_RIGHT);
  Press(SYSOP_LEFT);
  EXPECT_EQ(Screen(25).substr(14, 10), "Sec(0)=111");
}

TEST_F(SysopTest, KeyHelpWithFlags) {
  ShowStatusLine();
  Press(SYSOP_HOME);
  EXPECT_TRUE(doorState.helpShown);
  EXPECT_EQ(Screen(24), Row({{1, "3 "},
                             {3, " \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract "
                                 "Level "}}));
  EXPECT_EQ(Screen(25), Row({{1, "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"}}));
  Press(SYSOP_HOME);
  EXPECT_EQ(Screen(25).substr(59, 9), "HOME=Help");

  // From the status, F3 shows the help with the new setting; F4 and F7 likewise.
  Press(SYSOP_F3);
  EXPECT_EQ(Screen(25).substr(10, 3), "[Y]");
  Press(SYSOP_F4);
  Press(SYSOP_F7);
  EXPECT_EQ(Screen(25), Row({{1, "  F3=Print[Y]  F4=Page[Y]  F5=Shell  F7=Alarm[Y]  F8=Dump  F9=Display  F10=Chat"}}));
  Press(SYSOP_F3);
  EXPECT_EQ(Screen(25).substr(10, 3), "[N]");
  EXPECT_FALSE(doorState.printerEcho);

  doorState.dropFileType = DROP_USERS_SYS;
  Press(SYSOP_HOME);  // help was up: back to the status
  Press(SYSOP_HOME);
  EXPECT_EQ(Screen(24).substr(2, 30), "ALT-N = NEXT   ALT-X = DOS    ");
  EXPECT_EQ(Screen(24).substr(32, 47), "\x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-");

  ShowStatusLine();  // the next refresh brings the status back
  EXPECT_FALSE(doorState.helpShown);
  EXPECT_EQ(Screen(25).substr(59, 9), "HOME=Help");
}

TEST_F(SysopTest, SysopFlagKeysOnlyForPcboardFamilies) {
  DoorState& d = doorState;
  d.dropFileType = DROP_PCBOARD_SYS;
  d.pcboardSysopFlag = " ";
  Press(SYSOP_ALT_X);
  EXPECT_EQ(d.pcboardSysopFlag, "X");
  EXPECT_EQ(Screen(24).substr(73, 1), "X");
  Press(SYSOP_ALT_X);
  EXPECT_EQ(d.pcboardSysopFlag, " ");
  Press(SYSOP_ALT_X);
  Press(SYSOP_ALT_N);
  EXPECT_EQ(d.pcboardSysopFlag, "N");

  d.dropFileType = DROP_DOOR_SYS;
  Press(SYSOP_ALT_X);
  EXPECT_EQ(d.pcboardSysopFlag, "N");
}

TEST_F(SysopTest, DisplayToggleBlanksAndBringsBackTheLocalScreen) {
  DoorState& d = doorState;
  ShowText({.text = "on the screen", .row = 5, .column = 1});
  ShowStatusLine();
  Press(SYSOP_F9);
  EXPECT_FALSE(d.localDisplay);
  platform::TextScreen& screen = platform::LocalScreen();
  for (int row : {1, 5, 24, 25}) {
    EXPECT_EQ(Screen(row), std::string(80, ' ')) << row;
    EXPECT_EQ(screen.At(row, 40).attr, platform::MakeAttribute(7, 0)) << row;
  }
  EXPECT_FALSE(screen.CursorVisible());
  ShowText({.text = "unseen", .row = 6, .column = 1});
  Press(SYSOP_UP);  // still counted, nothing drawn
  EXPECT_EQ(d.minutesLeft, 65);
  EXPECT_EQ(Screen(6), std::string(80, ' '));
  EXPECT_EQ(Screen(25), std::string(80, ' '));

  Press(SYSOP_F9);
  EXPECT_TRUE(d.localDisplay);
  EXPECT_TRUE(screen.CursorVisible());
  EXPECT_EQ(Screen(25).substr(70, 3), " 65");
  EXPECT_EQ(Screen(6), std::string(80, ' '));  // not repainted
  EXPECT_EQ(screen.ScrollBottom(), 23);
}

TEST_F(SysopTest, EndCallKeyShutsDownWithGoodbye) {
  ConnectCaller();
  EXPECT_THROW(HandleSysopKey(SYSOP_F8), ProgramEnd);
  EXPECT_NE(CallerBytes().find("Thank you for using "), std::string::npos);
}

TEST_F(SysopTest, EscapeEndsOnlyAChat) {
  EXPECT_FALSE(HandleSysopKey(SYSOP_ESC));
  doorState.chatActive = true;
  EXPECT_TRUE(HandleSysopKey(SYSOP_ESC));
}

TEST_F(SysopTest, ChatReadsLinesUntilEscapeThenResumesTheInterruptedInput) {
  ConnectCaller();
  DoorState& d = doorState;
  ShowText({.text = "Your guess? ", .row = 5, .column = 1});
  int16_t row = d.cursorRow, column = d.cursorColumn;
  d.localDisplay = false;  // blanked: the chat shows anyway and blanks the screen again after
  LocalTypes("Hello caller\r\x1b\r");
  EXPECT_FALSE(HandleSysopKey(SYSOP_F10));

  std::string sent = CallerBytes();
  EXPECT_NE(sent.find("\x1b[1;1f\x1b[1;37;40mSysop CHAT active at 10:00"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[3;1f\x1b[1;32;40mH\x1b[0m"), std::string::npos);  // the echo, light green
  EXPECT_NE(sent.find("Sysop CHAT ended at 10:00"), std::string::npos);
  // Then the caller's screen is repainted as it was.
  EXPECT_NE(sent.find("our guess? ", sent.find("Sysop CHAT ended")), std::string::npos);
  EXPECT_FALSE(d.chatActive);
  EXPECT_FALSE(d.localDisplay);
  EXPECT_EQ(d.cursorRow, row);
  EXPECT_EQ(d.cursorColumn, column);
  EXPECT_EQ(d.sysopTimeAdjust, 0);  // a chat within one minute gives nothing back
  EXPECT_EQ(Screen(1), std::string(80, ' '));
}

// A chat or a shell in the middle of an input: the line typed before it goes on afterwards,
// untouched by the chat's own lines.
TEST_F(SysopTest, TheInterruptedInputGoesOnWithItsLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"chat", "par\x1b[21~Hello caller\r\x1b\rt\r"},  // F10, a chat line, ESC, the pause
      {"shell", "par\x1b[15~t\r"},                       // F5, which finds no shell here
  };
  ConnectCaller();
  doorState.minutesLeft = 60;  // the poll's time checks must not end the call
  for (const auto& [name, keys] : cases) {
    LocalTypes(keys);
    EXPECT_EQ(GetInput({}), "part") << name;
  }
}

TEST_F(SysopTest, ChatAcrossMidnightGivesItsMinutesBack) {
  EXPECT_EQ(MinutesBetween(23 * 60 + 58, 3), 5);
  EXPECT_EQ(MinutesBetween(600, 605), 5);
  EXPECT_EQ(MinutesBetween(600, 600), 0);
}

// Without a terminal of the sysop's (a door watched only through a viewer) no shell can run:
// the caller is told nothing and keeps the screen; the sysop reads why on the status line.
// The shell itself, on a real terminal, is run end to end.
TEST_F(SysopTest, WithoutATerminalTheShellKeyTellsOnlyTheSysop) {
  ConnectCaller();
  ShowText({.text = "Your guess? ", .row = 5, .column = 1});
  std::string before = Screen(5);
  (void)CallerBytes();  // what the prompt sent
  EXPECT_FALSE(HandleSysopKey(SYSOP_F5));
  EXPECT_EQ(CallerBytes(), "");
  EXPECT_EQ(Screen(5), before);
  EXPECT_EQ(Screen(25).substr(0, 30), "No local shell: this door runs");
  EXPECT_EQ(platform::LocalScreen().CursorRow(), 5);
  EXPECT_EQ(platform::LocalScreen().CursorColumn(), 13);
}

}  // namespace
}  // namespace gatehouse
