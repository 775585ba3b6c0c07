#include "door/timelimits.h"

#include <sys/inotify.h>
#include <unistd.h>

#include "core/doorstate.h"
#include "core/errors.h"
#include "door/call.h"
#include "door/link.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "ptyline.h"
#include "terminal/input.h"

namespace gatehouse {
namespace {

class TimeLimitsTest : public testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    DoorState& d = doorState;
    d.dropFileType = 5;  // writes nothing back
    d.bbsName = "Test BBS";
    d.programName = "Tilehunt";
    d.minutesLeftAtStart = 60;
    d.minutesLeft = 60;
    d.doorStartMinute = 600;
    d.logonMinute = 590;
  }
  void TearDown() override {
    CloseLink();
    DoorTest::TearDown();
  }
  static bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= 25; ++row)
      if (platform::LocalScreen().RowText(row).find(text) != std::string::npos) return true;
    return false;
  }
  static void PinAt(int hour, int minute, int second) { platform::PinClock({2026, 12, 20, hour, minute, second}); }
};

TEST_F(TimeLimitsTest, InactivityMessageNamesTheLimitInDecimalMinutes) {
  struct Case {
    int16_t seconds;
    const char* text;
  } cases[] = {{300, "5.0"}, {90, "1.50"}, {61, "1.1"}, {119, "1.98"}, {600, "10.0"}};
  for (const Case& c : cases)
    EXPECT_EQ(InactivityMessage(c.seconds), std::string("Keyboard timeout after ") + c.text + " minutes . . .")
        << c.seconds;
}

TEST_F(TimeLimitsTest, IdleBeyondTheLimitEndsTheCallWithAGoodbye) {
  ConnectCaller();
  int32_t now = SecondsSinceMidnight();
  int32_t lastKey = now - 300;
  CheckTimeLimits(lastKey);  // exactly the limit: the call goes on
  EXPECT_EQ(doorState.inactivitySeconds, 300);
  EXPECT_EQ(CallerBytes(), "");

  lastKey = now - 301;
  EXPECT_THROW(CheckTimeLimits(lastKey), ProgramEnd);
  std::string sent = CallerBytes();
  EXPECT_NE(sent.find("Keyboard timeout after 5.0 minutes . . .\x1b[0m\a"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Thank you for using "), std::string::npos);
  EXPECT_TRUE(ScreenShows("Keyboard timeout after 5.0 minutes . . ."));
}

TEST_F(TimeLimitsTest, TimeUsedUpEndsTheCallBelowTwoMinutes) {
  // The door started at 10:00, the clock reads 10:00:01: no minute in the door yet.
  int32_t lastKey = SecondsSinceMidnight();
  doorState.minutesLeftAtStart = 2;
  CheckTimeLimits(lastKey);
  doorState.minutesLeftAtStart = 1;
  EXPECT_THROW(CheckTimeLimits(lastKey), ProgramEnd);
  EXPECT_EQ(doorState.minutesLeft, 1);
  EXPECT_TRUE(ScreenShows("Sorry, but your time has expired!"));
}

TEST_F(TimeLimitsTest, LastKeyTimeBelowOneStartsNow) {
  int32_t lastKey = 0;
  CheckTimeLimits(lastKey);
  EXPECT_EQ(lastKey, SecondsSinceMidnight());
}

// The idle time counts on past midnight: a last key from before it must not switch the
// inactivity limit off until the next key.
TEST_F(TimeLimitsTest, IdleTimeCountsAcrossMidnight) {
  struct Case {
    int lastKeyHour, lastKeyMinute, lastKeySecond, nowMinute, nowSecond;
    bool ends;
  } cases[] = {
      {23, 58, 0, 2, 0, false},   // 240 s idle
      {23, 58, 0, 3, 0, false},   // exactly the limit
      {23, 58, 0, 3, 1, true},    // 301 s
      {23, 50, 0, 0, 10, true},   // 610 s: once read as negative, the call ran on until its time ran out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.lastKeyHour << ":" << c.lastKeyMinute << " -> 00:" << c.nowMinute);
    doorState.localMode = true;
    doorState.doorStartMinute = 23 * 60 + 50;
    PinAt(0, c.nowMinute, c.nowSecond);
    int32_t lastKey = c.lastKeyHour * 3600 + c.lastKeyMinute * 60 + c.lastKeySecond;
    if (c.ends) {
      EXPECT_THROW(CheckTimeLimits(lastKey), ProgramEnd);
      EXPECT_TRUE(ScreenShows("Keyboard timeout after 5.0 minutes . . ."));
    } else {
      EXPECT_NO_THROW(CheckTimeLimits(lastKey));
    }
  }
}

TEST_F(TimeLimitsTest, TimeLeftArithmetic) {
  struct Case {
    int hour, minute;
    int16_t doorStart, logon, atStart, adjust;
    int16_t clock, inDoor, used, left;
  } cases[] = {
      {10, 30, 600, 590, 60, 0, 630, 30, 40, 30},
      {10, 30, 600, 590, 60, -10, 630, 30, 40, 40},    // the sysop gave ten minutes
      {10, 30, 600, 590, 60, 40, 630, 30, 40, 0},      // never below 0
      {10, 30, 600, 590, 31, 0, 630, 30, 40, 1},
      {0, 3, 1438, 1430, 30, 0, 1443, 5, 13, 25},      // past midnight: the clock counts on
      {10, 0, 600, 1430, 999, 0, 600, 0, 610, 999},    // logged on before midnight, door after
  };
  for (const Case& c : cases) {
    DoorState d;
    d.doorStartMinute = c.doorStart;
    d.logonMinute = c.logon;
    d.minutesLeftAtStart = c.atStart;
    d.sysopTimeAdjust = c.adjust;
    TimeLeft t = ComputeTimeLeft(d, c.hour * 60 + c.minute);
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    EXPECT_EQ(t.clockMinute, c.clock);
    EXPECT_EQ(t.minutesInDoor, c.inDoor);
    EXPECT_EQ(t.minutesUsed, c.used);
    EXPECT_EQ(t.minutesLeft, c.left);
  }
}

// Two minutes granted: the first poll at the turn of the minute finds 1 left and ends the
// call, whether or not a status line is drawn; the record keeps the time left it ended with.
TEST_F(TimeLimitsTest, InputPollEndsTheCallAtTheMinuteThatLeavesUnderTwo) {
  for (bool statusLine : {true, false}) {
    SCOPED_TRACE(statusLine ? "status line drawn" : "no status line");
    DoorState& d = doorState;
    d.localDisplay = statusLine;
    d.doorStartMinute = 600;
    d.minutesLeftAtStart = 2;
    d.minutesLeft = 2;
    PinAt(10, 0, 1);
    platform::LocalScreen().Reset();
    EXPECT_THROW(GetInput({.maxLength = 10}), ProgramEnd);
    EXPECT_EQ(SecondsSinceMidnight(), 10 * 3600 + 60);
    EXPECT_EQ(d.minutesLeft, 1);
    if (statusLine) EXPECT_TRUE(ScreenShows("Sorry, but your time has expired!"));
  }
}

// An idle input sleeps until the next second at which one of its checks can find something,
// and misses none of them: the status refresh at seconds 0 and 30, and every second of the
// link refresh windows at 50-55 and 110-115 seconds idle. Each case ends the input by its
// time limit, in the pass of the first second past it; that pass runs the time checks first,
// and a link refresh in it holds the line released for two seconds, so the second the input
// returns in tells which refreshes ran.
TEST_F(TimeLimitsTest, IdleInputStillRefreshesTheStatusAndTheLinkOnTime) {
  struct Case {
    const char* what;
    int second;         // of 10:00, when the input starts
    int32_t timeLimit;  // seconds
    bool localMode;
    int elapsed;         // seconds until the input returned
    bool statusRedrawn;  // a status refresh ran
  };
  const Case cases[] = {
      {"seconds 1 to 29: no status refresh", 1, 27, 1, 28, false},
      {"second 30 redraws the status", 1, 28, 1, 29, true},
      {"second 0 redraws the status", 31, 28, 1, 29, true},
      {"idle 49: nothing to refresh", 1, 48, 0, 49, true},
      {"idle 50 refreshes the link", 1, 49, 0, 52, true},
      {"idle 53, still in the window, refreshes it again", 1, 53, 0, 55, true},
      {"idle 56 is past the window", 1, 56, 0, 57, true},
      {"idle 110 refreshes the link", 1, 109, 0, 112, true},
      {"idle 116 is past the last window", 1, 116, 0, 117, true},
      {"a local call has no link to refresh", 1, 49, 1, 50, true},
  };
  testing::PtyLine pty;
  DoorState& d = doorState;
  d.comPort = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PinAt(10, 0, c.second);
    d.localMode = c.localMode;
    if (!c.localMode) {
      OpenCallerLink();
      ArmCarrierSignal();
    }
    d.clockMinute = 0;  // only a status refresh sets it
    int32_t start = SecondsSinceMidnight();
    EXPECT_EQ(GetInput({.timeLimit = c.timeLimit}), "-1");
    EXPECT_EQ(SecondsSinceMidnight() - start, c.elapsed);
    EXPECT_EQ(d.clockMinute != 0, c.statusRedrawn);
    CloseLink();
  }
}

TEST_F(TimeLimitsTest, IdleCallerGetsTheLineRefreshedOnlyInItsWindows) {
  testing::PtyLine pty;
  DoorState& d = doorState;
  d.comPort = 1;
  d.localMode = false;
  OpenCallerLink();
  ArmCarrierSignal();
  struct Case {
    int idle;
    bool refreshed;
  } cases[] = {{49, false}, {50, true}, {55, true}, {56, false}, {109, false}, {110, true}, {115, true}, {116, false}};
  for (const Case& c : cases) {
    int32_t now = SecondsSinceMidnight();
    int32_t lastKey = now - c.idle;
    CheckTimeLimits(lastKey);
    // A refresh waits two units with the line released.
    EXPECT_EQ(SecondsSinceMidnight() - now, c.refreshed ? 2 : 0) << "idle " << c.idle;
  }
  SendText("still here");
  EXPECT_EQ(pty.Received(), "still here");

  // Carrier found down after the refresh ends the call; outside the windows it is not looked at.
  pty.HangUp();
  int32_t lastKey = SecondsSinceMidnight() - 49;
  CheckTimeLimits(lastKey);
  lastKey = SecondsSinceMidnight() - 50;
  EXPECT_THROW(CheckTimeLimits(lastKey), ProgramEnd);
  EXPECT_TRUE(ScreenShows("Carrier lost ... Loading Test BBS"));
}

// One idle input through both windows: a COM line is let go and opened again on the seconds
// the rules give it (each open of the device is counted), and the line still carries the
// call afterwards. The BBS's connection cannot be opened again and is left alone: the input
// runs to its time limit with the same line.
TEST_F(TimeLimitsTest, IdleInputThroughTheWindowsRefreshesOnlyAComLine) {
  struct Case {
    const char* what;
    bool comLine;
    int32_t timeLimit;
    int opens;    // of the COM device during the input
    int elapsed;  // seconds until the input returned
  };
  const Case cases[] = {
      {"COM line through the first window: idle 50 and 53", true, 57, 2, 58},
      {"COM line through both windows: and 110 and 113", true, 117, 4, 118},
      {"COM line long past the last window: no more", true, 200, 4, 201},
      {"the BBS's connection through both windows", false, 200, 0, 201},
  };
  DoorState& d = doorState;
  d.comPort = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PinAt(10, 0, 1);
    testing::PtyLine pty;
    if (c.comLine) {
      d.localMode = false;
      OpenCallerLink();
      ArmCarrierSignal();
    } else {
      ConnectCaller();
    }
    int watch = inotify_init1(IN_NONBLOCK);
    // Closes are watched too: the kernel folds an event into an unread one just like it.
    ASSERT_GE(inotify_add_watch(watch, pty.path.c_str(), IN_OPEN | IN_CLOSE), 0);
    int32_t start = SecondsSinceMidnight();
    EXPECT_EQ(GetInput({.timeLimit = c.timeLimit}), "-1");
    EXPECT_EQ(SecondsSinceMidnight() - start, c.elapsed);
    int opens = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        opens += (event->mask & IN_OPEN) != 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    EXPECT_EQ(opens, c.opens);
    if (c.comLine) {
      pty.Received();  // the prompt's placing
      SendText("still here");
      EXPECT_EQ(pty.Received(), "still here");
      CloseLink();
    } else {
      CallerBytes();
      SendText("still here");
      EXPECT_EQ(CallerBytes(), "still here");
      DetachLink();
    }
  }
}

TEST_F(TimeLimitsTest, LocalCallIsNeverRefreshed) {
  int32_t now = SecondsSinceMidnight();
  int32_t lastKey = now - 50;
  CheckTimeLimits(lastKey);
  EXPECT_EQ(SecondsSinceMidnight(), now);
}

}  // namespace
}  // namespace gatehouse
