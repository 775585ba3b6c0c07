#include "core/errortrap.h"

#include <unistd.h>

#include <cerrno>

#include "core/banner.h"
#include "core/doorstate.h"
#include "door/timelimits.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/explain.h"
#include "platform/font8x8.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

// here_ is built from dir_'s path, so dir_ must stay declared first. Destruction runs the other
// way round, and here_ is gone before the directory it refers to.
class ErrorTrapTest : public testing::DoorTest {
 protected:
  // The base set-up runs first, then the clock is fixed at 15:07:09. Every time expected in a log
  // below counts from there.
  void SetUp() override {
    DoorTest::SetUp();
    platform::PinClock({1993, 12, 20, 15, 7, 9});
  }
  std::string Log() { return dir_.Read("GHOUSE.ERR"); }
  testing::TempDir dir_;
  testing::InDirectory here_{dir_.Path()};
};

// Numbers without a name of their own, zero and negative ones included, must fall back to
// "Undefined error" instead of failing.
TEST_F(ErrorTrapTest, ErrorNames) {
  const std::pair<int16_t, const char*> cases[] = {
      {6, "Overflow"},          {53, "File not found"},  {62, "Input Past End"}, {75, "Path/File access error"},
      {76, "Path not found"},   {1, "NEXT without FOR"}, {8, "Undefined error"}, {0, "Undefined error"},
      {-53, "Undefined error"}, {77, "Undefined error"}};
  for (const auto& [number, name] : cases) EXPECT_EQ(ErrorName(number), name) << number;
}

TEST_F(ErrorTrapTest, LogLineIsByteExact) {
  EXPECT_EQ(ErrorLogLine(53, 20), "Gatehouse: ERROR #  53  in Line 20  ON 12-20-1993 AT 15:07:09\r\n");
  EXPECT_EQ(ErrorLogLine(6, 0), "Gatehouse: ERROR #  6  in Line 0  ON 12-20-1993 AT 15:07:09\r\n");
  EXPECT_EQ(ErrorLogLine(8, -1), "Gatehouse: ERROR #  8  in Line-1  ON 12-20-1993 AT 15:07:09\r\n");
  // A notice is no error entry: indented like a reason line, never "Gatehouse:" first.
  EXPECT_EQ(NoticeLogLine("node 1 can not be watched: why"),
            "    node 1 can not be watched: why ON 12-20-1993 AT 15:07:09\r\n");
}

// The earlier line in the log must survive, which shows that the report appends. The caller is
// connected only to prove at the end that no byte was sent to it.
TEST_F(ErrorTrapTest, ReportShowsTheErrorLocallyOnlyAndAppendsToTheLog) {
  ConnectCaller();
  dir_.Write("GHOUSE.ERR", "an earlier line\r\n");
  LocalTypes("x");  // a local key ends the 2-second wait at once, so the time stays put
  EXPECT_THROW(ReportFatalError(53, 20), ProgramEnd);
  EXPECT_EQ(Log(), "an earlier line\r\nGatehouse: ERROR #  53  in Line 20  ON 12-20-1993 AT 15:07:09\r\n"
                   "    File not found\r\n");
  EXPECT_EQ(platform::ReadLocalKey(), "x");  // and stays unread

  const platform::TextScreen& screen = platform::LocalScreen();
  // substr counts from 0, so this is columns 20 to 50. The name takes 14 columns and two blanks
  // follow, so "Aborting" starts in column 36; the two parts differ in colour, the first one
  // blinking.
  EXPECT_EQ(screen.RowText(20).substr(19, 31), "File not found  Aborting.......");
  EXPECT_EQ(screen.At(20, 20).attr, platform::MakeAttribute(12, 0, true));
  EXPECT_EQ(screen.At(20, 36).attr, platform::MakeAttribute(15, 0));
  // The banner: the top row of "E" is solid in the VGA font, drawn in '#' on blinking red.
  EXPECT_EQ(screen.At(8, 20), (platform::Cell{'#', 207}));
  EXPECT_EQ(CallerBytes(), "");
}

// The first report shows 15:07:11 and the second 15:07:13, two seconds later each time. This also
// fixes the order: the log line is written after the wait, not before it.
TEST_F(ErrorTrapTest, WithoutAKeyTheReportWaitsTwoSeconds) {
  EXPECT_THROW(ReportFatalError(8, 1000), ProgramEnd);
  EXPECT_EQ(platform::LocalScreen().RowText(20).substr(19, 15), "Undefined error");
  EXPECT_THROW(ReportFatalError(62, 10), ProgramEnd);
  EXPECT_EQ(Log(),
            "Gatehouse: ERROR #  8  in Line 1000  ON 12-20-1993 AT 15:07:11\r\n"
            "    Undefined error\r\n"
            "Gatehouse: ERROR #  62  in Line 10  ON 12-20-1993 AT 15:07:13\r\n"
            "    Input Past End\r\n");
}

// The plain line after the log line: the reason (or the error's name), then what is known of
// the call; no byte of a name can start a line of its own in the log.
TEST_F(ErrorTrapTest, ReasonLineNamesTheCallAndKeepsToOneLine) {
  // Each row sets what doorState knows of the call and gives the expected line. The test run row
  // has a node number but expects only "local test run". In the last row CR and LF each become a
  // question mark, so the forged log entry stays inside the one line.
  struct Case {
    const char* name;
    int16_t node;
    const char* family;
    bool testRun;
    const char* reason;
    const char* line;
  };
  const Case cases[] = {
      {"nothing known yet", 0, "", 0, "", "    File not found\r\n"},
      {"node and family", 2, "DOOR.SYS", 0, "drop file /bbs/DOOR.SYS is not there",
       "    drop file /bbs/DOOR.SYS is not there (node 2, DOOR.SYS)\r\n"},
      {"a sysop's test run", 1, "", 1, "", "    File not found (local test run)\r\n"},
      {"control bytes in a path", 1, "DOOR.SYS", 0, "drop file /x\r\nGatehouse: ERROR #  1",
       "    drop file /x??Gatehouse: ERROR #  1 (node 1, DOOR.SYS)\r\n"},
  };
  for (const Case& c : cases) {
    // Starts each row from a clean state, so a node or family from the row before cannot slip into
    // the next line.
    ResetDoorState();
    doorState.nodeNumber = c.node;
    doorState.dropFamilyName = c.family;
    doorState.localTestRun = c.testRun;
    EXPECT_EQ(ErrorReasonLine(53, c.reason), c.line) << c.name;
  }
  // The note on the drop path follows the reason after a semicolon. No brackets appear, because
  // the reset has cleared node and family.
  ResetDoorState();
  doorState.dropPathNote = "%PCBNODE% in line 1 became nothing: PCBNODE is not set";
  EXPECT_EQ(ErrorReasonLine(53, "drop file /NODE/DOOR.SYS is not there"),
            "    drop file /NODE/DOOR.SYS is not there; %PCBNODE% in line 1 became nothing: PCBNODE is not set\r\n");
}

// The errno value is passed in, so no real permission failure has to be staged. NODE1 was never
// created, and the text must name the last directory that exists and the first part that is
// missing.
TEST_F(ErrorTrapTest, FileFailureReasonSaysWhereTheLookupStoppedAndWhoOwnsWhat) {
  dir_.Write("Scores.BUL", "x");
  std::string here = platform::CurrentDirectory();
  EXPECT_EQ(FileFailureReason("drop file", "NODE1/DOOR.SYS", ENOENT),
            "drop file " + here + "/NODE1/DOOR.SYS: No such file or directory; " + here +
                " exists, NODE1 is not in it (in any case)");
  // Found as the file layer finds names: the path shown is the file's own.
  EXPECT_EQ(FileFailureReason("score file", "SCORES.BUL", EACCES),
            "score file " + here + "/Scores.BUL: Permission denied; it belongs to " + platform::ProcessUserName() +
                ", the door runs as " + platform::ProcessUserName());
}

// Each failure here ends in ProgramEnd, and the log then shows which location was chosen: the
// step's 2040, the explicit 45 over the step, 9910 through two nested traps, and 0 outside any
// step.
TEST_F(ErrorTrapTest, TrapsReportTheLocationTheFailureCarries) {
  ErrorTrap trap;
  // Reports leave keys unread, so typed keys keep the later reports from waiting too.
  LocalTypes("xyz");
  EXPECT_THROW(RunTrapped(trap, [] { AtLocation(2040, [] { throw RuntimeError(61); }); }), ProgramEnd);
  EXPECT_THROW(RunTrapped(trap, [] { AtLocation(2040, [] { throw RuntimeError(53, "", 45); }); }), ProgramEnd);
  ErrorTrap inner;
  EXPECT_THROW(RunTrapped(trap, [&] { RunTrapped(inner, [] { AtLocation(9910, [] { throw std::bad_alloc(); }); }); }),
               ProgramEnd);
  EXPECT_THROW(RunTrapped(trap, [] { throw RuntimeError(62); }), ProgramEnd);  // before any step
  // The first 33 characters end within the line number, which proves that error 61 was logged
  // first. The later checks do not depend on order.
  EXPECT_EQ(Log().substr(0, 33), "Gatehouse: ERROR #  61  in Line 2");
  EXPECT_NE(Log().find("ERROR #  61  in Line 2040  ON"), std::string::npos);
  EXPECT_NE(Log().find("ERROR #  53  in Line 45  ON"), std::string::npos);
  EXPECT_NE(Log().find("ERROR #  7  in Line 9910  ON"), std::string::npos);
  EXPECT_NE(Log().find("ERROR #  62  in Line 0  ON"), std::string::npos);
  // ProgramEnd goes through a trap untouched, and a body's result comes back.
  EXPECT_THROW(RunTrapped(trap, [] { throw ProgramEnd{}; }), ProgramEnd);
  // A trap must not get in the way when nothing fails: the value of the body is handed through.
  EXPECT_EQ(RunTrapped(trap, [] { return 5; }), 5);
}

TEST_F(ErrorTrapTest, AFailureCarriesTheInnermostStepItWasRaisedIn) {
  // Packs both numbers into one: error 62 at step 12 gives 62 * 10000 + 12 = 620012. Locations
  // must stay below 10000 to keep them apart, and -1 means that no RuntimeError came out.
  auto location = [](auto body) -> int {
    try {
      body();
    } catch (const RuntimeError& e) {
      return e.errorNumber * 10000 + e.locationNumber;
    }
    return -1;
  };
  // The innermost step names the failure, an explicit location is kept, and a failure of
  // the library becomes its error number at the step.
  EXPECT_EQ(location([] { AtLocation(11, [] { AtLocation(12, [] { throw RuntimeError(62); }); }); }), 620012);
  EXPECT_EQ(location([] { AtLocation(12, [] { throw RuntimeError(53, "", 30); }); }), 530030);
  // Failures of the standard library are turned into numbers: bad_alloc becomes 7, and the
  // out_of_range thrown by at(1) becomes 5.
  EXPECT_EQ(location([] { AtLocation(1020, [] { throw std::bad_alloc(); }); }), 71020);
  EXPECT_EQ(location([] { AtLocation(1030, [] { (void)std::string().at(1); }); }), 51030);
  // Step 10 has already ended when the error is raised, so its number must not stick; the location
  // is 0.
  EXPECT_EQ(location([] { AtLocation(10, [] {}); throw RuntimeError(6); }), 60000) << "a step that ended names nothing";
  // The reason travels with the failure; a step's result comes back.
  try {
    AtLocation(15, [] { throw RuntimeError(68, "COM1 (/dev/ttyS0): No such device"); });
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.reason, "COM1 (/dev/ttyS0): No such device");
  }
  EXPECT_EQ(AtLocation(4, [] { return 5; }), 5);
}

// The flag says whether a file was being created. ENOENT then means that a directory is missing,
// so it gives 76 (path) instead of 53 (file).
TEST_F(ErrorTrapTest, ErrnoValuesMapToTheirErrors) {
  const std::tuple<int, bool, int16_t> cases[] = {
      {ENOENT, false, 53}, {ENOENT, true, 76}, {ENOTDIR, false, 76}, {ENOSPC, false, 61}, {EACCES, true, 70},
      {EROFS, true, 70},   {EISDIR, false, 75}, {EIO, false, 57}};
  for (const auto& [e, creating, number] : cases) EXPECT_EQ(ErrorNumberFromErrno(e, creating), number) << e;
}

// The wait is measured on the same clock that it moves. With a key waiting, WaitSeconds still
// takes its 2 seconds, while the keyed wait returns after 0 and leaves "k" to be read.
TEST_F(ErrorTrapTest, WaitsCountClockUnitsAndOnlyKeyedWaitsEndAtAKey) {
  auto waited = [](auto wait) {
    int32_t before = SecondsSinceMidnight();
    wait();
    return SecondsSinceMidnight() - before;
  };
  EXPECT_EQ(waited([] { WaitSeconds(3); }), 3);
  EXPECT_EQ(waited([] { WaitSeconds(0); }), 0);
  EXPECT_EQ(waited([] { WaitForLocalKeyOrSeconds(3); }), 3);
  LocalTypes("k");
  EXPECT_EQ(waited([] { WaitSeconds(2); }), 2);  // reads no keys
  EXPECT_EQ(waited([] { WaitForLocalKeyOrSeconds(3); }), 0);
  EXPECT_EQ(platform::ReadLocalKey(), "k");
  // A keyboard that has reached its end holds no key: the wait runs its full time.
  int fds[2];
  // Closing the write end puts the pipe at end of file, where a poll reports it as readable
  // although no key can come. The wait must not take that for a key.
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  int previous = platform::LocalKeyboardDescriptor();
  platform::UseKeyboardDescriptor(fds[0]);
  EXPECT_EQ(waited([] { WaitForLocalKeyOrSeconds(3); }), 3);
  // The old descriptor goes back before this one is closed, so later tests do not read from a
  // closed keyboard.
  platform::UseKeyboardDescriptor(previous);
  close(fds[0]);
}

// Letter k starts at column 20 + 8 * k, so the "!" begins in column 28, where a cell was placed
// beforehand. Set bits must show the banner's attribute 207 and clear bits must not.
TEST(BannerTest, LettersFollowTheFontBitsAndLeaveClearCellsAlone) {
  platform::TextScreen& screen = platform::LocalScreen();
  // The local screen is shared by the whole process, so what other tests drew has to be removed
  // first.
  screen.Reset();
  screen.Put(8, 28, {'z', 0x07});  // under the second letter, row 1, column 1
  ShowBigBanner("E!", "", 8, 20, 207);
  for (int k = 0; k < 2; ++k) {
    const auto& glyph = platform::FONT_8X8[static_cast<size_t>("E!"[k])];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        platform::Cell cell = screen.At(8 + y, 20 + 8 * k + x);
        // The highest bit of a font byte is the leftmost pixel, so the mask moves right as x
        // grows.
        if (glyph[static_cast<size_t>(y)] & (0x80 >> x))
          EXPECT_EQ(cell, (platform::Cell{219, 207})) << k << " " << y << " " << x;
        else
          EXPECT_NE(cell.attr, 207) << k << " " << y << " " << x;
      }
  }
  // The font is the PC's: "A" and the smiley of code 1.
  EXPECT_EQ(platform::FONT_8X8['A'], (std::array<uint8_t, 8>{0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00}));
  EXPECT_EQ(platform::FONT_8X8[1], (std::array<uint8_t, 8>{0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E}));
  // "ERROR!" at column 20 ends in column 67.
  screen.Reset();
  ShowBigBanner("ERROR!", "#", 8, 20, 207);
  // Scans all 25 rows, not just the banner's area, so a stray mark anywhere outside rows 8 to 15
  // is caught as well.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column)
      if (screen.At(row, column).ch == '#') {
        EXPECT_TRUE(row >= 8 && row <= 15 && column >= 20 && column <= 67) << row << "," << column;
      }
}

}  // namespace
}  // namespace gatehouse
