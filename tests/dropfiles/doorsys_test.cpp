/*
 * Runs the DOOR.SYS reader and writer against real files in a scratch directory and compares
 * fields, bytes and error output. A test changes lines of FULL, a valid 52-line file, stores them
 * with Give and reads them into d_ and r_. The writer is handed both records but no path, so a
 * read has to come before each write. Tests that loop over cases call Fresh first, so that no
 * field of one case reaches the next.
 */
#include "dropfiles/doorsys.h"

#include "core/doorstate.h"
#include "dropfiles/family.h"
#include "core/errors.h"
#include "fieldtable.h"
#include "fixtures.h"
#include "platform/console.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

// A full DOOR.SYS as a BBS leaves it for a remote caller on COM2. Neighbouring lines hold
// different values, so a reader or writer that swaps two of them fails.
const std::vector<std::string> FULL = {
    "COM2:", "19200", "8", "1", "38400", "Y", "N", "Y", "N", "JOHN SMITH", "Springfield, IL",
    "217-555-1212", "217-555-3434", "SECRET", "100", "42", "12/31/93", "3600", "60", "GR", "24",
    "N", "1,2,3", "1", "01/01/99", "17", "Z", "5", "12", "110", "1000", "05/12/70", "C:\\BBS\\",
    "C:\\BBS\\GEN\\", "Sam Sysop", "Johnny", "00:00", "Y", "N", "Y", "7", "0", "12/30/93", "14:05",
    "13:00", "50", "3", "200", "3000", "A comment \x8e\x99", "4", "9"};

// Ends the last line with CR LF as well, which the whole-file comparisons also expect of the
// writer.
std::string Joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Members are built in the order they are declared: here_ and path_ take their values from dir_,
// so dir_ must stay above them. They are destroyed in reverse, here_ before dir_.
class DoorSysTest : public testing::DoorTest {
 protected:
  // Before each read: the test's own records, fresh.
  void Fresh() {
    d_ = DoorState{};
    r_ = DropFileRecord{};
  }
  // The name is lower case while path_ is upper case, so each successful read also shows that the
  // file is found whatever its case.
  void Give(const std::vector<std::string>& lines) { dir_.Write("node1/door.sys", Joined(lines)); }
  // Counts lines from 1: With(17, x) sets lines[16]. The vector is passed by value, so FULL stays
  // as it is and calls can be nested to change two lines. The line must already exist, as the
  // vector is not grown here.
  std::vector<std::string> With(size_t line, const std::string& text, std::vector<std::string> lines = FULL) {
    lines[line - 1] = text;
    return lines;
  }
  // Reads the file, lets the status refresh set minutesLeft as it would, writes it back.
  std::string RoundTrip(int16_t minutesLeft = 60) {
    ReadDropFile(DROP_DOOR_SYS, path_, d_, r_);
    d_.minutesLeft = minutesLeft;
    WriteDropFile(DROP_DOOR_SYS, d_, r_);
    return dir_.Read("node1/door.sys");
  }
  testing::TempDir dir_;
  testing::InDirectory here_{dir_.Path()};
  const std::string path_ = dir_.Path("NODE1/DOOR.SYS");  // upper case, as start-up makes it
  DoorState d_;
  DropFileRecord r_;
};

TEST_F(DoorSysTest, ReadsEveryFieldOfAFullFile) {
  Give(FULL);
  ReadDropFile(DROP_DOOR_SYS, path_, d_, r_);
  const DoorState& d = d_;
  testing::ExpectFields({
      {"dropFileType", d.dropFileType, DROP_DOOR_SYS},
      {"comPortText", d.comPortText, "COM2:"},
      {"comPort", d.comPort, 2},
      {"baudRate", d.baudRate, "19200"},
      {"speedText", r_.doorSys.speedText, "19200"},
      {"dataBits", d.dataBits, 8},
      {"nodeNumber", d.nodeNumber, 1},
      {"lockedBaudRate", d.lockedBaudRate, "38400"},
      {"localDisplay", d.localDisplay, true},
      {"printerEcho", d.printerEcho, false},
      {"pageBell", d.pageBell, true},
      {"callerAlarm", d.callerAlarm, false},
      {"userName", d.userName, "JOHN SMITH"},
      {"userCity", d.userCity, "Springfield, IL"},
      {"securityLevel", d.securityLevel, 100},
      {"timesOn", d.timesOn, 42},
      {"lastCallDate", d.lastCallDate, "12-31-93"},
      {"secondsLeftText", d.secondsLeftText, "3600"},
      {"minutesLeftAtStart", d.minutesLeftAtStart, 60},
      {"graphicsModeText", d.graphicsModeText, "GR"},
      {"ansiGraphics", d.ansiGraphics, true},
      {"pageLength", d.pageLength, 24},
      {"userRecord", d.userRecord, 17},
      {"dailyDownloadLimitK", d.dailyDownloadLimitK, 1000},
      {"mainDirPath", r_.doorSys.mainDirPath, "C:\\BBS\\"},
      {"dropSysopName", r_.doorSys.sysopName, "Sam Sysop"},
      {"aliasName", d.aliasName, "Johnny"},
      {"errorCorrecting", d.errorCorrecting, true},
      {"doorSysLine39", r_.doorSys.line39, "N"},
      {"recordLockingText", r_.doorSys.recordLocking, "Y"},
      {"downloads", d.downloads, 12},
      {"dailyDownloadK", d.dailyDownloadK, 110},
      {"defaultColour", d.defaultColour, 7},
      {"logonTimeText", d.logonTimeText, "14:05"},
      {"logonMinute", d.logonMinute, 845},
      {"totalDownloadK", d.totalDownloadK, 3000},
      {"userComment", d.userComment, "A comment \x8e\x99"},
      {"doorsOpened", d.doorsOpened, 4},
      {"messagesLeft", d.messagesLeft, 9},
  });
}

TEST_F(DoorSysTest, FullFileComesBackByteForByteButTheDateInItsHyphenForm) {
  Give(FULL);
  EXPECT_EQ(RoundTrip(), Joined(With(17, "12-31-93")));
}

// Line 17 goes back rebuilt by position where that is right, and as read where it would
// garble the date.
TEST_F(DoorSysTest, LastCallDateLine) {
  // Only an eight-character date of digits is expected back with hyphens. "1/5/93" and "12/31/9"
  // are too short for fixed positions, "12/31/1993" is too long, and "ab/cd/ef" has the right
  // shape but no digits; all four must return untouched.
  const struct {
    std::string read;
    std::string written;
  } cases[] = {
      {"12/31/93", "12-31-93"}, {"01/05/94", "01-05-94"},     {"1/5/93", "1/5/93"},
      {"12/31/1993", "12/31/1993"}, {"12/31/9", "12/31/9"}, {"", ""},
      {"12-31-93", "12-31-93"}, {"ab/cd/ef", "ab/cd/ef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read);
    Fresh();
    Give(With(17, c.read));
    EXPECT_EQ(RoundTrip(), Joined(With(17, c.written)));
  }
}

TEST_F(DoorSysTest, WriterFollowsTheFieldsAsTheCallLeftThem) {
  Give(FULL);
  ReadDropFile(DROP_DOOR_SYS, path_, d_, r_);
  d_.securityLevel += 2;  // the sysop raised it
  d_.localDisplay = false;    // and blanked the local screen
  d_.minutesLeft = 41;
  d_.currentConference = "  7";
  d_.lastCallDate = "01-02-94";  // a date the door changed goes back in its own form
  WriteDropFile(DROP_DOOR_SYS, d_, r_);
  std::vector<std::string> expected = With(17, "01-02-94");
  expected[15 - 1] = "102";
  expected[6 - 1] = "N";
  expected[19 - 1] = "41";
  expected[24 - 1] = "7";
  EXPECT_EQ(dir_.Read("node1/door.sys"), Joined(expected));
}

TEST_F(DoorSysTest, LineEdgeCases) {
  struct Case {
    const char* name;
    size_t line;
    std::string text;
    size_t checkLine;       // the line of the written file to look at
    std::string written;    // what it holds
  };
  const Case cases[] = {
      {"LOCAL port", 1, "LOCAL", 1, "COM0:"},
      {"LOCAL port writes LOCAL speed", 1, "local", 2, "LOCAL"},
      {"port above 15 is local", 1, "COM16", 2, "LOCAL"},
      {"lower-case y is not Y", 6, "y", 6, "N"},
      {"graphics upper-cased", 20, "rip", 20, "RIP"},
      {"empty logon time is stamped", 44, "", 44, "10:00"},
      {"error-correcting only for Y", 38, "N", 38, "N"},
  };
  for (const Case& c : cases) {
    Fresh();
    Give(With(c.line, c.text));
    std::string bytes = RoundTrip();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(bytes.substr(at, end - at));
    // Has to be an ASSERT: it leaves the test before the index below can run past a shorter
    // vector.
    ASSERT_EQ(lines.size(), 52u) << c.name;
    EXPECT_EQ(lines[c.checkLine - 1], c.written) << c.name;
  }
}

TEST_F(DoorSysTest, LocalAndGraphicsFields) {
  Give(With(1, "LOCAL", With(20, "NG")));
  ReadDropFile(DROP_DOOR_SYS, path_, d_, r_);
  EXPECT_EQ(d_.comPort, 0);
  EXPECT_TRUE(d_.localMode);
  EXPECT_EQ(d_.baudRate, "LOCAL");
  EXPECT_FALSE(d_.ansiGraphics);
  // Without fresh records, localMode or ansiGraphics could still hold the value of the read above.
  Fresh();
  Give(With(20, "rip"));
  ReadDropFile(DROP_DOOR_SYS, path_, d_, r_);
  EXPECT_TRUE(d_.ansiGraphics);
  EXPECT_FALSE(d_.localMode);
}

TEST_F(DoorSysTest, ShortFilesComeBackWithTheLinesTheirPathsAllow) {
  std::vector<std::string> first31(FULL.begin(), FULL.begin() + 31);
  std::vector<std::string> first33(FULL.begin(), FULL.begin() + 33);
  const std::pair<std::vector<std::string>, size_t> cases[] = {
      {first31, 32}, {first33, 33}, {With(34, "", FULL), 33}, {FULL, 52}};
  for (const auto& [lines, count] : cases) {
    Fresh();
    Give(lines);
    std::string bytes = RoundTrip();
    size_t ends = 0;
    for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 2)) ++ends;
    EXPECT_EQ(ends, count) << lines.size() << " lines read";
  }
  // A 31-line file: line 32 (birth date) comes back empty.
  Fresh();
  Give(first31);
  std::string bytes = RoundTrip();
  EXPECT_TRUE(bytes.ends_with("1000\r\n\r\n")) << bytes;
}

TEST_F(DoorSysTest, BadFilesEndThroughTheErrorTrap) {
  struct Case {
    const char* name;
    bool present;
    std::vector<std::string> lines;
    std::string logged;  // error and location in the log line
    std::string shown;
  };
  // 40000 is above 32767, the most a signed 16-bit number can hold, hence the overflow. "CO" ends
  // before the place where a port number would stand.
  const Case cases[] = {
      {"missing file", false, {}, "ERROR #  53  in Line 30 ", "File not found"},
      {"first line too short to hold a port", true, With(1, "CO"), "ERROR #  5  in Line 31 ",
       "Illegal Function Call"},
      {"minutes too large for the field", true, With(19, "40000"), "ERROR #  6  in Line 32 ", "Overflow"},
  };
  for (const Case& c : cases) {
    Fresh();
    // The first case needs the file to be absent, and an old log would let a later case pass on
    // the text of an earlier one. Both are removed before every case.
    std::filesystem::remove_all(dir_.Path("node1"));
    std::filesystem::remove(dir_.Path("GHOUSE.ERR"));
    if (c.present) Give(c.lines);
    EXPECT_THROW(ReadDropFile(DROP_DOOR_SYS, path_, d_, r_), ProgramEnd) << c.name;
    EXPECT_NE(dir_.Read("GHOUSE.ERR").find(c.logged), std::string::npos) << c.name << ": " << dir_.Read("GHOUSE.ERR");
    // The message is looked for from the 20th column of row 20. Only as many characters as it has
    // are compared, so the rest of the row does not matter.
    EXPECT_EQ(platform::LocalScreen().RowText(20).substr(19, c.shown.size()), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace gatehouse
