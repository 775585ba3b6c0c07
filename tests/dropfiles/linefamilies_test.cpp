// DORINFOx.DEF, CALLINFO.BBS, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS and TRIBBS.SYS: read and
// written back through the family dispatch, as start-up and shutdown use them.
#include <functional>

#include "core/doorstate.h"
#include "door/call.h"
#include "core/errors.h"
#include "dropdata.h"
#include "dropfiles/family.h"
#include "dropfiles/gtuser.h"
#include "fixtures.h"
#include "platform/console.h"
#include "tempdir.h"
#include "terminal/sysop.h"

namespace gatehouse {
namespace {

using testing::CrLfJoined;
using testing::CrLfLines;
using testing::DropFixture;

class LineFamilyTest : public testing::DoorTest {
 protected:
  // The file lies in node1/ under its name in lower case; the path is upper case, as
  // start-up makes it.
  void Give(const std::string& name, const std::string& bytes) { dir_.Write("node1/" + Lower(name), bytes); }
  std::string Written(const std::string& name) { return dir_.Read("node1/" + Lower(name)); }
  // Into the test's own records: a fresh door record and drop-file record for every read.
  void Read(const std::string& name) {
    d_ = DoorState{};
    r_ = DropFileRecord{};
    std::string path = dir_.Path("NODE1/" + name);
    ReadDropFile(DropFileTypeForPath(path), path, d_, r_);
  }
  // Reads, lets the time accounting set the minutes as it would, writes back.
  std::string RoundTrip(const std::string& name, int16_t minutesLeft, int16_t minutesUsed = 0) {
    Read(name);
    d_.minutesLeft = minutesLeft;
    d_.minutesUsed = minutesUsed;
    EXPECT_TRUE(WriteDropFile(d_.dropFileType, d_, r_));
    return Written(name);
  }
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  static std::string With(std::string bytes, std::initializer_list<std::pair<size_t, std::string>> changes) {
    std::vector<std::string> lines = CrLfLines(bytes);
    for (const auto& [line, text] : changes) {
      if (lines.size() < line) lines.resize(line);
      lines[line - 1] = text;
    }
    return CrLfJoined(lines);
  }

  testing::TempDir dir_;
  testing::InDirectory here_{dir_.Path()};
  DoorState d_;
  DropFileRecord r_;
};

TEST_F(LineFamilyTest, RealisticFilesComeBackByteForByte) {
  struct Case {
    std::string file;                                         // fixture and drop-file name
    int16_t minutesLeft, minutesUsed;
    // The list doesn't own its elements. They live as long as the array of cases that was
    // brace-initialised with them, so a copied case must not outlive that array.
    std::initializer_list<std::pair<size_t, std::string>> changes;  // lines the writer changes
  };
  const Case cases[] = {
      {"DORINFO1.DEF", 45, 0, {}},
      {"DORINFO3.DEF", 999, 0, {}},  // local, with its 13th line
      {"CALLINFO.BBS", 45, 5, {}},
      {"SFDOORS.DAT", 45, 0, {{21, "TRUE"}}},  // "True" is written in capitals
      {"TRIBBS.SYS", 45, 0, {}},
  };
  for (const Case& c : cases) {
    std::string original = DropFixture(c.file);
    Give(c.file, original);
    EXPECT_EQ(RoundTrip(c.file, c.minutesLeft, c.minutesUsed), With(original, c.changes)) << c.file;
  }
}

// A BBS that writes its drop file with LF (or CR) line ends gets it back with the same: the
// CR LF file's round trip, with the other ends.
TEST_F(LineFamilyTest, EveryLineFamilyGoesBackWithTheLineEndsItCameWith) {
  auto ended = [](const std::string& crlf, std::string_view end) {
    std::string bytes;
    for (const std::string& line : CrLfLines(crlf)) bytes += line + std::string(end);
    return bytes;
  };
  for (const char* file : {"DOOR.SYS", "DORINFO1.DEF", "CALLINFO.BBS", "SFDOORS.DAT", "TRIBBS.SYS"}) {
    Give(file, DropFixture(file));
    std::string crlf = RoundTrip(file, 45);
    for (std::string_view end : {"\n", "\r"}) {
      SCOPED_TRACE(std::string(file) + (end == "\n" ? " with LF" : " with CR"));
      Give(file, ended(DropFixture(file), end));
      EXPECT_EQ(RoundTrip(file, 45), ended(crlf, end));
    }
  }
}

TEST_F(LineFamilyTest, UserinfoTakesTheRestFromTheDoorSysBesideItAndLeavesThatFileAlone) {
  std::string userinfo = DropFixture("USERINFO.DAT"), doorSys = DropFixture("DOOR.SYS");
  Give("USERINFO.DAT", With(userinfo, {{2, "LOCAL"}}));
  Give("DOOR.SYS", doorSys);  // speed 2400: the later value wins
  Read("USERINFO.DAT");
  const DoorState& d = d_;
  EXPECT_EQ(d.dropFileType, DROP_USERINFO_DAT);
  EXPECT_EQ(r_.path, dir_.Path("NODE1/USERINFO.DAT"));
  EXPECT_EQ(d.baudRate, "LOCAL");
  EXPECT_EQ(d.comPort, 2);          // from DOOR.SYS
  EXPECT_EQ(d.nodeNumber, 3);       // from DOOR.SYS
  EXPECT_EQ(d.securityLevel, 20);   // from DOOR.SYS
  EXPECT_TRUE(d.errorCorrecting);
  EXPECT_EQ(d.logonMinute, 845);
  EXPECT_EQ(d.aliasName, "Merry");

  Give("USERINFO.DAT", userinfo);
  EXPECT_EQ(RoundTrip("USERINFO.DAT", 45), userinfo);
  EXPECT_EQ(Written("DOOR.SYS"), doorSys);

  // Only 8 lines: it comes back with 19, texts empty and numbers 0.
  std::vector<std::string> eight = CrLfLines(userinfo);
  eight.resize(8);
  Give("USERINFO.DAT", CrLfJoined(eight));
  EXPECT_EQ(RoundTrip("USERINFO.DAT", 45),
            CrLfJoined({"MARY SMITH", "2400", "1", "Y", "Y", "14:05 12-20-93", "0", "45", "", "0", "0", "", "0", "",
                        "", "", "0", "0", ""}));
}

TEST_F(LineFamilyTest, DorinfoTakesTheNodeFromItsNameAndComZeroForLocal) {
  struct Case {
    std::string name;
    std::initializer_list<std::pair<size_t, std::string>> changes;
    int16_t node, comPort;
    bool localMode;
    std::string baudRate;
  };
  const Case cases[] = {
      {"DORINFO1.DEF", {}, 1, 2, 0, "2400"},
      {"DORINFO3.DEF", {}, 3, 2, 0, "2400"},
      {"DORINFOA.DEF", {}, 1, 2, 0, "2400"},
      {"DORINFO1.DEF", {{4, "COM0"}}, 1, 0, 1, "LOCAL"},
      {"DORINFO1.DEF", {{5, "2400"}}, 1, 2, 0, ""},  // no blank: no speed, a remote call
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path("node1"));
    Give(c.name, With(DropFixture("DORINFO1.DEF"), c.changes));
    Read(c.name);
    EXPECT_EQ(d_.nodeNumber, c.node) << c.name;
    EXPECT_EQ(d_.comPort, c.comPort) << c.name;
    EXPECT_EQ(d_.localMode, c.localMode) << c.name;
    EXPECT_EQ(d_.baudRate, c.baudRate) << c.name;
    EXPECT_EQ(d_.userName, "MARY SMITH");
  }
  // A local call goes back with COM0 and the speed line as it was.
  d_.localMode = true;
  d_.minutesLeft = 33;
  WriteDropFile(DROP_DORINFO_DEF, d_, r_);
  EXPECT_EQ(Written("DORINFO1.DEF"), With(DropFixture("DORINFO1.DEF"), {{4, "COM0"}, {5, "2400"}, {12, " 33"}}));
}

TEST_F(LineFamilyTest, CallinfoSpeedCodesPortsAndErrorCorrection) {
  struct Case {
    std::initializer_list<std::pair<size_t, std::string>> changes;
    std::string baudRate;
    bool localMode;
    int16_t comPort;
    bool errorCorrecting;
    std::string writtenCode;
  };
  const Case cases[] = {
      {{{2, "0"}}, "2400", 0, 2, true, "0"},
      {{{2, "1"}}, "300", 0, 2, true, "1"},
      {{{2, "2"}}, "1200", 0, 2, true, "2"},
      {{{2, "3"}}, "9600", 0, 2, true, "3"},
      {{{2, "4"}}, "19200", 0, 2, true, "4"},
      {{{2, "5"}}, "LOCAL", 1, 2, true, "5"},
      {{{2, "7"}}, "7", 0, 2, true, "7"},  // an unknown code goes back as it came
      {{{2, "3"}, {28, "local"}}, "LOCAL", 1, 2, true, "5"},
      {{{29, "COM16"}}, "LOCAL", 1, 0, true, "5"},
      {{{33, "V.42bis mnp5"}}, "2400", 0, 2, false, "0"},  // the MNP test is case-sensitive
  };
  for (const Case& c : cases) {
    Give("CALLINFO.BBS", With(DropFixture("CALLINFO.BBS"), c.changes));
    std::string written = RoundTrip("CALLINFO.BBS", 45, 5);
    EXPECT_EQ(d_.baudRate, c.baudRate);
    EXPECT_EQ(d_.localMode, c.localMode) << c.baudRate;
    EXPECT_EQ(d_.comPort, c.comPort) << c.baudRate;
    EXPECT_EQ(d_.errorCorrecting, c.errorCorrecting) << c.baudRate;
    EXPECT_EQ(CrLfLines(written)[1], c.writtenCode) << c.baudRate;
  }
  EXPECT_EQ(d_.lastCallDate, "12-19-93");
  EXPECT_EQ(d_.logonMinute, 845);

  // 30 lines: node 1, and all 36 lines come back.
  std::vector<std::string> thirty = CrLfLines(DropFixture("CALLINFO.BBS"));
  thirty.resize(30);
  Give("CALLINFO.BBS", CrLfJoined(thirty));
  std::vector<std::string> back = CrLfLines(RoundTrip("CALLINFO.BBS", 45, 5));
  thirty.insert(thirty.end(), {"", "", "", "", "1", ""});
  EXPECT_EQ(back, thirty);
}

TEST_F(LineFamilyTest, SfdoorsSwitchesSpeedsAndLogonSeconds) {
  Give("SFDOORS.DAT", With(DropFixture("SFDOORS.DAT"), {{5, "0"}, {21, "FALSE"}}));
  std::vector<std::string> back = CrLfLines(RoundTrip("SFDOORS.DAT", 45));
  const DoorState& d = d_;
  EXPECT_EQ(d.baudRate, "LOCAL");
  EXPECT_EQ(back[4], "0");
  EXPECT_EQ(back[20], "FALSE");
  EXPECT_EQ(back[9], "true");  // the ANSI switch keeps its case
  EXPECT_TRUE(d.ansiActive);
  EXPECT_TRUE(d.ansiGraphics);
  EXPECT_EQ(d.logonTimeText, "14:0");  // 50400 seconds
  EXPECT_EQ(d.logonMinute, 600);       // the minute the file was read
  EXPECT_EQ(d.lastCallDate, "12-20-26");
  EXPECT_EQ(back.size(), 32u);
  EXPECT_FALSE(d.errorCorrecting);
}

TEST_F(LineFamilyTest, TribbsSpeedsAnsiAndSysopName) {
  struct Case {
    std::initializer_list<std::pair<size_t, std::string>> changes;
    std::string baudRate, lockedBaudRate, line13, line14;
  };
  const Case cases[] = {
      {{{13, "0"}, {14, "0"}}, "LOCAL", "LOCAL", "0", "0"},
      {{{13, "2400"}, {14, "0"}}, "2400", "2400", "2400", "2400"},
      {{{13, " 0"}, {14, "19200"}}, " 0", "19200", " 0", "19200"},  // a "0" with a blank is no "0"
  };
  for (const Case& c : cases) {
    Give("TRIBBS.SYS", With(DropFixture("TRIBBS.SYS"), c.changes));
    std::vector<std::string> back = CrLfLines(RoundTrip("TRIBBS.SYS", 45));
    EXPECT_EQ(d_.baudRate, c.baudRate);
    EXPECT_EQ(d_.lockedBaudRate, c.lockedBaudRate);
    EXPECT_EQ(back[12], c.line13);
    EXPECT_EQ(back[13], c.line14);
  }

  // The terminal answered the probe: line 6 goes back "Y". Line 2 keeps its trailing blank.
  Give("TRIBBS.SYS", With(DropFixture("TRIBBS.SYS"), {{6, "N"}, {2, "MARY SMITH "}, {18, "Sysop"}}));
  Read("TRIBBS.SYS");
  EXPECT_FALSE(d_.ansiActive);
  EXPECT_FALSE(d_.ansiGraphics);
  EXPECT_EQ(d_.userName, "MARY SMITH ");
  EXPECT_EQ(d_.firstName, "MARY");
  EXPECT_EQ(d_.sysopName, "Sysop");
  EXPECT_EQ(d_.sysopFirstName, "");  // keeps what the configuration gave
  d_.ansiActive = true;
  WriteDropFile(DROP_TRIBBS_SYS, d_, r_);
  EXPECT_EQ(CrLfLines(Written("TRIBBS.SYS"))[5], "Y");
}

// Each family spells an error-correcting connection its own way (CALLINFO.BBS and TRIBBS.SYS
// as -1 once); the sysop's status line shows "E" after the speed for every one of them, and
// the writers give the flag back in their own spelling.
TEST_F(LineFamilyTest, ErrorCorrectionShowsInTheStatusLineWhateverTheFamilySpelling) {
  struct Case {
    std::string file;
    std::initializer_list<std::pair<size_t, std::string>> changes;
    bool shown;
    size_t flagLine;  // 0: the writer does not give it back
    std::string written;
  };
  const Case cases[] = {
      {"CALLINFO.BBS", {}, true, 0, ""},
      {"CALLINFO.BBS", {{33, "V.32bis"}}, false, 0, ""},
      {"TRIBBS.SYS", {}, true, 16, "Y"},
      {"TRIBBS.SYS", {{16, "N"}}, false, 16, "N"},
      {"SFDOORS.DAT", {}, true, 21, "TRUE"},
      {"SFDOORS.DAT", {{21, "FALSE"}}, false, 21, "FALSE"},
  };
  for (const Case& c : cases) {
    Give(c.file, With(DropFixture(c.file), c.changes));
    std::string written = RoundTrip(c.file, 45);
    ASSERT_EQ(d_.localMode, 0) << c.file;
    doorState = d_;  // the status line shows the call's record
    ShowStatusLine();
    std::string who = "(" + d_.baudRate + (c.shown ? "E" : "") + ") " + d_.userName;
    EXPECT_EQ(platform::LocalScreen().RowText(24).substr(2, who.size()), who) << c.file;
    if (c.flagLine > 0) {
      EXPECT_EQ(CrLfLines(written)[c.flagLine - 1], c.written) << c.file;
    }
  }
}

TEST_F(LineFamilyTest, GtuserFieldsLimitsAndSecurityCodes) {
  for (auto [first, level] : {std::pair{'0', 62}, {'9', 53}, {'A', 52}, {'Z', 27}, {'a', 26}, {'z', 1}, {'#', 63}})
    EXPECT_EQ(GtuserSecurityLevel(static_cast<unsigned char>(first)), level) << first;

  // Logged on at 09:50, read at 10:00: the smaller limit less 10 minutes.
  Give("GTUSER.BBS", "  A MARY SMITH x 19200,2400 ANSI 12-19-93 60 45 X 09:50  \r\n");
  Read("GTUSER.BBS");
  const DoorState& d = d_;
  EXPECT_EQ(d.dropFileType, DROP_GTUSER_BBS);
  EXPECT_EQ(d.securityLevel, 52);
  EXPECT_EQ(d.userName, "MARY SMITH");
  EXPECT_EQ(d.lockedBaudRate, "19200");
  EXPECT_EQ(d.baudRate, "2400");
  EXPECT_TRUE(d.ansiGraphics);
  EXPECT_EQ(d.lastCallDate, "12-19-93");
  EXPECT_EQ(d.logonTimeText, "09:50");
  EXPECT_EQ(d.minutesLeftAtStart, 35);
  EXPECT_TRUE(WriteDropFile(DROP_GTUSER_BBS, d_, r_));  // nothing is written back

  Give("GTUSER.BBS", "z MARY ; x 2400 TTY 12-19-93 60 45 X 10:30\r\n");
  Read("GTUSER.BBS");
  EXPECT_EQ(d.userName, "MARY  ");
  EXPECT_EQ(d.baudRate, "2400");
  EXPECT_EQ(d.lockedBaudRate, "");
  EXPECT_FALSE(d.ansiGraphics);
  EXPECT_EQ(d.minutesLeftAtStart, 45 - (600 - 630));  // logged on "later" than now: before midnight
}

// A reader fills the records it is handed and nothing else: the logon time of the families
// that stamp it lands in the test's record, and the call's own records stay as at start.
TEST_F(LineFamilyTest, AReaderNeverTouchesTheCallsRecords) {
  const std::string door32 = CrLfJoined({"0", "-1", "0", "Board", "7", "MARY SMITH", "Merry", "20", "45", "1", "2"});
  struct Case {
    std::string file, bytes;
    int16_t logonMinute;  // what the record holds after reading
  };
  const Case cases[] = {
      {"DORINFO1.DEF", DropFixture("DORINFO1.DEF"), 600},  // stamped at reading: the clock reads 10:00
      {"TRIBBS.SYS", DropFixture("TRIBBS.SYS"), 600},
      {"SFDOORS.DAT", DropFixture("SFDOORS.DAT"), 600},
      {"DOOR32.SYS", door32, 600},
      {"DOOR.SYS", With(DropFixture("DOOR.SYS"), {{44, ""}}), 600},  // no logon time: now
      {"CALLINFO.BBS", DropFixture("CALLINFO.BBS"), 845},          // from the file
      {"USERINFO.DAT", DropFixture("USERINFO.DAT"), 845},
      {"GTUSER.BBS", "  A MARY SMITH x 19200,2400 ANSI 12-19-93 60 45 X 09:50\r\n", 590},
  };
  Give("DOOR.SYS", DropFixture("DOOR.SYS"));  // beside USERINFO.DAT
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Give(c.file, c.bytes);
    Read(c.file);
    EXPECT_EQ(d_.logonMinute, c.logonMinute);
    EXPECT_EQ(d_.dropFileType, DropFileTypeForPath(c.file));
    ASSERT_NE(r_.family, nullptr);
    EXPECT_EQ(r_.family->type, d_.dropFileType);
    EXPECT_EQ(r_.path, dir_.Path("NODE1/" + c.file));
    EXPECT_EQ(doorState.logonMinute, 0);
    EXPECT_EQ(doorState.logonTimeText, "");
    EXPECT_EQ(doorState.userName, "");
    EXPECT_EQ(doorState.dropFileType, DROP_NONE);
    EXPECT_EQ(CallDropFile().family, nullptr);
    EXPECT_EQ(CallDropFile().path, "");
  }
}

TEST_F(LineFamilyTest, FailuresGoToTheErrorTrapWithTheirNumberAndPlace) {
  std::vector<std::string> shortCallinfo = CrLfLines(DropFixture("CALLINFO.BBS"));
  shortCallinfo.resize(28);
  struct Case {
    const char* name;
    std::string file;
    // The marker can't be the empty string, because an empty file is a case of its own: GTUSER.BBS
    // without a byte ends with error 62, a missing one with 53.
    std::string bytes;  // "-" for no file at all
    std::string logged;
    // Set for the missing USERINFO.DAT, so that the file not found can only be that one and not
    // the DOOR.SYS that is read with it.
    bool doorSys = false;  // a DOOR.SYS lies beside it
  };
  const Case cases[] = {
      {"CALLINFO.BBS missing", "CALLINFO.BBS", "-", "ERROR #  53  in Line 20 "},
      {"DORINFO1.DEF missing", "DORINFO1.DEF", "-", "ERROR #  53  in Line 40 "},
      {"GTUSER.BBS missing", "GTUSER.BBS", "-", "ERROR #  53  in Line 45 "},
      {"TRIBBS.SYS missing", "TRIBBS.SYS", "-", "ERROR #  53  in Line 73 "},
      {"USERINFO.DAT missing", "USERINFO.DAT", "-", "ERROR #  53  in Line 75 ", true},
      {"DOOR.SYS beside USERINFO.DAT missing", "USERINFO.DAT", DropFixture("USERINFO.DAT"), "ERROR #  53  in Line 30 "},
      {"SFDOORS.DAT missing", "SFDOORS.DAT", "-", "ERROR #  53  in Line 120 "},
      {"DORINFO line 4 too short for a port", "DORINFO1.DEF", With(DropFixture("DORINFO1.DEF"), {{4, "CO"}}),
       "ERROR #  5  in Line 41 "},
      {"CALLINFO.BBS of 28 lines", "CALLINFO.BBS", CrLfJoined(shortCallinfo), "ERROR #  5  in Line 21 "},
      {"SFDOORS.DAT record number too large", "SFDOORS.DAT", With(DropFixture("SFDOORS.DAT"), {{1, "40000"}}),
       "ERROR #  6  in Line 117 "},
      {"TRIBBS.SYS minutes too large", "TRIBBS.SYS", With(DropFixture("TRIBBS.SYS"), {{7, "99999"}}),
       "ERROR #  6  in Line 74 "},
      {"GTUSER.BBS with too few fields", "GTUSER.BBS", "A MARY SMITH x 2400 ANSI\r\n", "ERROR #  5  in Line 46 "},
      {"GTUSER.BBS empty", "GTUSER.BBS", "", "ERROR #  62  in Line 46 "},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_.Path("node1"));
    // An entry left by an earlier case could otherwise satisfy the search below.
    std::filesystem::remove(dir_.Path("GHOUSE.ERR"));
    // The cases without a file never call Give, and they are about a missing file, not a missing
    // directory.
    std::filesystem::create_directories(dir_.Path("node1"));
    if (c.bytes != "-") Give(c.file, c.bytes);
    if (c.doorSys) Give("DOOR.SYS", DropFixture("DOOR.SYS"));
    // The error trap writes its log entry and then leaves by throwing ProgramEnd, so the log can
    // be read right after this.
    EXPECT_THROW(Read(c.file), ProgramEnd) << c.name;
    std::string log = dir_.Read("GHOUSE.ERR");
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
  }
}

}  // namespace
}  // namespace gatehouse
