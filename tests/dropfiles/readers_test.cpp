/*
 * Feeds small inputs to the drop file readers and checks the values they return, or the numbers in
 * the RuntimeError they throw. Line splitting, number conversion and logon times are called
 * directly; the other tests go through files in a temporary directory. Those files are written
 * under small letters and opened in capitals, so the tests also need a lookup that ignores case.
 * The fixture's pinned clock makes the stamped logon time exact.
 */
#include "dropfiles/readers.h"

#include "core/doorstate.h"
#include "fixtures.h"
#include "platform/console.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

class ReadersTest : public testing::DoorTest {
 protected:
  testing::TempDir dir_;
};

TEST_F(ReadersTest, DropLinesAreIndexedFromOneTrimmedOnRequestAndPaddedWithEmptyLines) {
  struct Case {
    const char* name;
    std::string bytes;
    bool trim;
    std::vector<std::string> expected;  // lines 1 to 4
  };
  const Case cases[] = {
      {"CR LF lines, trimmed", "  COM1:  \r\n2400\r\n\r\n 7 \r\n", true, {"COM1:", "2400", "", "7"}},
      {"untrimmed keeps the blanks", "  a \r\nb\r\n", false, {"  a ", "b", "", ""}},
      {"last line without its end", "a\r\nb", true, {"a", "b", "", ""}},
      {"LF-only and lone CR lines", "a\nb\rc\r\nd\n", true, {"a", "b", "c", "d"}},
      {"beyond the maximum is not read", "1\r\n2\r\n3\r\n4\r\n5\r\n", true, {"1", "2", "3", "4"}},
      {"empty file", "", true, {"", "", "", ""}},
      {"bytes above 127 and tabs stay", "\x8e\x99\xe1\t\r\n", true, {"\x8e\x99\xe1\t", "", "", ""}},
  };
  for (const Case& c : cases) {
    dir_.Write("drop.txt", c.bytes);
    FileRead file{dir_.Path("DROP.TXT")};
    // Asking for 4 lines gives 5 strings: index 0 is an empty filler, so that an index is the
    // line's number.
    std::vector<std::string> lines = ReadDropLines(file, 4, c.trim);
    ASSERT_EQ(lines.size(), 5u) << c.name;
    EXPECT_EQ(lines[0], "") << c.name;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.expected) << c.name;
  }
}

TEST_F(ReadersTest, TextLinesTellAMissingLineFromAnEmptyOne) {
  const std::pair<std::string, size_t> cases[] = {
      {"a\r\nb\r\nc\r\n", 3}, {"a\r\nb\r\nc\r\n\r\n", 4}, {"a\r\nb\r\nc", 3}, {"", 0}, {"\r\n", 1}};
  // A final CR LF closes its line and opens no new one: three ended lines count 3, and a further
  // CR LF makes 4. The limit of 6 is above every count here, so it cuts nothing.
  for (const auto& [bytes, count] : cases) EXPECT_EQ(SplitTextLines(bytes, 6).size(), count) << bytes;
}

TEST_F(ReadersTest, NumberLinesRoundHalvesToEvenAndOverflowIsError6) {
  const std::pair<const char*, int16_t> cases[] = {{"12.5", 12}, {"13.5", 14}, {"  -7", -7}, {"8 min", 8},
                                                   {"abc", 0},   {"", 0},      {"32767", 32767}};
  for (const auto& [text, value] : cases) EXPECT_EQ(ToInt16(text), value) << text;
  // The range counts after rounding: 32767.5 goes to the even 32768, one more than 16 bits hold.
  for (const char* text : {"40000", "32767.5", "-32769"}) {
    try {
      ToInt16(text);
      ADD_FAILURE() << text << " did not overflow";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.errorNumber, 6) << text;
    }
  }
  EXPECT_EQ(ToInt32("40000"), 40000);
}

TEST_F(ReadersTest, LogonMinuteFromText) {
  // The last two characters of "9:5" are ":5", which is worth 0.
  const std::pair<const char*, int16_t> cases[] = {{"14:05", 845}, {"23:59", 1439}, {"", 0}, {"00:00", 0}, {"9:5", 540}};
  for (const auto& [text, minute] : cases) EXPECT_EQ(LogonMinuteFromText(text), minute) << text;
  DoorState d;
  StampLogonNow(d);  // the fixture's clock reads 10:00:01
  EXPECT_EQ(d.logonTimeText, "10:00");
  EXPECT_EQ(d.logonMinute, 600);
}

TEST_F(ReadersTest, MissingDropFileShowsItsMessageLocallyThenFailsWith53AndTheCode) {
  dir_.Write("door.sys", "x");
  RequireDropFile(dir_.Path("DOOR.SYS"), 30);  // found case-blind: returns
  // A connected caller is needed for the last check, which shows that nothing was sent down the
  // line.
  ConnectCaller();
  try {
    RequireDropFile(dir_.Path("GONE.SYS"), 73);
    FAIL() << "returned for a missing file";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, 53);
    EXPECT_EQ(e.locationNumber, 73);
  }
  const platform::TextScreen& screen = platform::LocalScreen();
  // Screen columns count from 1 and substr from 0, so offset 19 is column 20, where the colour is
  // read.
  EXPECT_EQ(screen.RowText(19).substr(19, 27), "Error reading System File!!");
  EXPECT_EQ(screen.At(19, 20).attr, platform::MakeAttribute(12, 0));
  EXPECT_EQ(CallerBytes(), "");  // the caller is told nothing
}

TEST_F(ReadersTest, WrittenLinesEndInCrLfAndReplaceTheOldFile) {
  // The old file is longer than the new one, so leftover bytes would show.
  dir_.Write("node/door.sys", "old contents that are longer\r\n");
  FileRead file{dir_.Path("NODE/DOOR.SYS")};
  WriteDropLines(file, {"COM1:", "", "\x8e"});
  EXPECT_EQ(dir_.Read("node/door.sys"), "COM1:\r\n\r\n\x8e\r\n");
  try {
    FileRead nowhere{dir_.Path("NOWHERE/DOOR.SYS")};
    WriteDropLines(nowhere, {"x"});
    FAIL() << "wrote into a missing directory";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, 76);
  }
}

}  // namespace
}  // namespace gatehouse
