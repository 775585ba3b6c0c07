/*
 * Runs DoorShutdown under different call states and checks what it leaves behind: the bytes sent
 * to the caller, the rows of the local screen and the drop file on disk. The tests share the
 * global doorState, which the fixture fills and a test may then change before it starts the
 * shutdown. Results are read after ProgramEnd has been caught, and a caller must be connected
 * beforehand for there to be bytes to compare.
 */
#include "door/shutdown.h"

#include <filesystem>
#include <fstream>

#include "core/doorstate.h"
#include "door/call.h"
#include "core/errors.h"
#include "door/link.h"
#include "door/timelimits.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace gatehouse {
namespace {

class ShutdownTest : public testing::DoorTest {
 protected:
  // The base set-up goes first because it fills doorState too and could overwrite the values set
  // here.
  void SetUp() override {
    DoorTest::SetUp();
    DoorState& d = doorState;
    d.programName = "Tilehunt";
    // The goodbye drops the blanks around the name, while the carrier message keeps the two in
    // front, which makes three after "Loading".
    d.bbsName = "  My BBS ";
    d.dropFileType = 5;  // a family that writes nothing back
  }
  static bool ScreenShows(std::string_view text) {
    for (int row = 1; row <= 25; ++row)
      if (platform::LocalScreen().RowText(row).find(text) != std::string::npos) return true;
    return false;
  }
  // Runs the shutdown, which must end the program.
  static void Shutdown(ShutdownKind kind) { EXPECT_THROW(DoorShutdown(kind), ProgramEnd); }
};

// The second line is measured without its closing blank: 33 characters, half of which rounds to
// 16, and 40 - 16 leaves 24 blanks.
TEST_F(ShutdownTest, PlainCallerGetsLinesPaddedToTheCentre) {
  ConnectCaller();
  doorState.ansiActive = false;
  Shutdown(ShutdownKind::SAY_GOODBYE);
  EXPECT_EQ(CallerBytes(), "\r\n" + std::string(26, ' ') + "Thank you for using Tilehunt\r\n\r\n" +
                               std::string(24, ' ') + "Please wait while My BBS reloads. \r\n");
}

// Here the text is placed by cursor column: 33 characters from column 23 end at column 55, so the
// closing blank is placed at 56.
TEST_F(ShutdownTest, AnsiCallerGetsLinesCentredInColour) {
  ConnectCaller();
  Shutdown(ShutdownKind::SAY_GOODBYE);
  EXPECT_EQ(CallerBytes(),
            "\r\n"
            "\x1b[2;26f\x1b[1;33;40mThank you for using \x1b[0m\x1b[1;31;40mTilehunt\x1b[0m\x1b[1;33;40m\x1b[0m\r\n"
            "\r\n"
            "\x1b[4;23f\x1b[1;36;40mPlease wait while \x1b[0m\x1b[1;35;40mMy BBS\x1b[0m\x1b[1;36;40m reloads.\x1b[0m"
            "\x1b[4;56f\x1b[1;37;40m \x1b[0m\r\n");
}

TEST_F(ShutdownTest, PaddingMeasuresAtMostSeventyEightCharacters) {
  // The pads fit 40 minus half the length, with halves going to the even number: 27 gives 13.5, so
  // 14 and a pad of 26; 25 gives 12.5, so 12 and a pad of 28.
  struct Case {
    size_t length;
    size_t pad;
  } cases[] = {{28, 26}, {27, 26}, {25, 28}, {78, 1}, {79, 1}, {200, 1}, {0, 40}};
  for (const Case& c : cases) EXPECT_EQ(CentringPad(std::string(c.length, 'x')).size(), c.pad) << c.length;

  // A BBS name of 52 characters: measured cut to 78, one blank, the line itself not cut.
  ConnectCaller();
  doorState.ansiActive = false;
  doorState.bbsName = std::string(52, 'B');
  Shutdown(ShutdownKind::SAY_GOODBYE);
  std::string expected = " Please wait while " + std::string(52, 'B') + " reloads. \r\n";
  std::string sent = CallerBytes();
  // A shorter output would wrap the unsigned subtraction below and make substr throw.
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(sent.substr(sent.size() - expected.size()), expected);
  // The expected text starts with its one blank, so a line end just before it proves that no
  // second blank was sent.
  EXPECT_EQ(sent[sent.size() - expected.size() - 1], '\n');
}

TEST_F(ShutdownTest, AQuietShutdownSaysNothing) {
  ConnectCaller();
  Shutdown(ShutdownKind::QUIET);
  EXPECT_EQ(CallerBytes(), "");
}

TEST_F(ShutdownTest, LocalTestRunOnlyReturnsToDos) {
  ConnectCaller();
  doorState.localTestRun = true;
  doorState.dropFileType = 0;  // would show the writing error if anything were written
  Shutdown(ShutdownKind::SAY_GOODBYE);
  EXPECT_EQ(CallerBytes(), "");
  EXPECT_TRUE(ScreenShows("Returning you to DOS"));
  EXPECT_FALSE(ScreenShows("Error writing"));
}

TEST_F(ShutdownTest, UnknownFamilyShowsTheWritingErrorForFourSeconds) {
  doorState.dropFileType = 0;
  int32_t before = SecondsSinceMidnight();
  Shutdown(ShutdownKind::QUIET);
  EXPECT_EQ(SecondsSinceMidnight() - before, 4);
  EXPECT_EQ(platform::LocalScreen().RowText(20).substr(19, 27), "Error writing System File!!");
  platform::Cell banner = platform::LocalScreen().At(8, 21);  // the top bar of the "E"
  EXPECT_EQ(banner.ch, '#');
  EXPECT_EQ(banner.attr, 207);
}

TEST_F(ShutdownTest, DropFileIsWrittenBackForACallMarkedLocal) {
  // The BBS marks the call local (no "LOCAL" on the command line): goodbye on the local
  // screen, the drop file rewritten, no link to close.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("shutdown_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "DOOR.SYS";
  { std::ofstream(file) << "old\r\n"; }
  DoorState& d = doorState;
  d.dropFileType = DROP_DOOR_SYS;
  CallDropFile().path = file.string();
  d.localMode = true;
  d.minutesLeft = 42;
  Shutdown(ShutdownKind::SAY_GOODBYE);
  EXPECT_TRUE(ScreenShows("Thank you for using Tilehunt"));
  std::ifstream in(file);
  std::string line;
  // getline drops the \n but leaves the \r of each line ending, hence "42\r" below.
  for (int i = 0; i < 19; ++i) std::getline(in, line);
  EXPECT_EQ(line, "42\r");  // minutes left, line 19
  std::filesystem::remove_all(dir);
}

// The caller is gone before the goodbye starts, so its text must not appear even on the local
// screen; the carrier message stands there instead.
TEST_F(ShutdownTest, CarrierDropDuringGoodbyeStartsANestedShutdown) {
  ConnectCaller();
  CallerHangsUp();
  Shutdown(ShutdownKind::SAY_GOODBYE);
  EXPECT_TRUE(ScreenShows("Carrier lost ... Loading   My BBS"));
  EXPECT_FALSE(ScreenShows("Thank you"));
}

}  // namespace
}  // namespace gatehouse
