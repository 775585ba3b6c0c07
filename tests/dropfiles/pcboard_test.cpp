#include "dropfiles/pcboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "core/doorstate.h"
#include "core/errors.h"
#include "dropdata.h"
#include "dropfiles/family.h"
#include "fieldtable.h"
#include "fixtures.h"
#include "platform/console.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

using testing::CrLfJoined;
using testing::DropFixture;

// Relies on the base class to lay out the node's files and adds the path of the drop file.
class PcboardTest : public testing::PcbFilesTest {
 protected:
  void SetUp() override {
    // Must come first: it creates the files and clears PCBDAT, which would otherwise lead the
    // reader to another PCBOARD.DAT.
    PcbFilesTest::SetUp();
    path_ = dir_.Path("NODE1/PCBOARD.SYS");
  }
};

TEST_F(PcboardTest, ReadsTheCallerFromAllThreeFiles) {
  ReadDropFile(DROP_PCBOARD_SYS, path_, d_, r_);
  const DoorState& d = d_;
  // userRecord 3 selects the 400 bytes from offset 800 of the users file. The comment is expected
  // with its padding, 16 characters and 14 blanks. extraText keeps its leading blank here, though
  // the writer test expects it to go back as "AB  ".
  testing::ExpectFields({
      {"dropFileType", d.dropFileType, DROP_PCBOARD_SYS},
      {"baudRate", d.baudRate, "2400"},
      {"localDisplay", d.localDisplay, true},
      {"printerEcho", d.printerEcho, false},
      {"callerAlarm", d.callerAlarm, true},
      {"pcboardSysopFlag", d.pcboardSysopFlag, "X"},  // blank flag, PCBOARD.DAT line 78 "-1"
      {"errorCorrecting", d.errorCorrecting, true},
      {"graphicsModeText", d.graphicsModeText, "Y"},
      {"ansiGraphics", d.ansiGraphics, true},
      {"userRecord", d.userRecord, 3},
      {"firstName", d.firstName, "MARY"},
      {"userName", d.userName, "MARY SMITH"},
      {"logonMinute", d.logonMinute, 845},
      {"logonTimeText", d.logonTimeText, "14:05"},
      {"pcbExtraText", r_.pcboard.extraText, " AB "},
      {"minutesLeftAtStart", d.minutesLeftAtStart, 45},
      {"nodeNumber", d.nodeNumber, 3},
      {"comPort", d.comPort, 2},
      {"usersPath", r_.pcboard.usersPath, dir_.Path("PCB/USERS")},
      {"userCity", d.userCity, "Springfield, IL"},
      {"dataPhone", d.dataPhone, "217-555-0102"},
      {"homePhone", d.homePhone, "217-555-0101"},
      {"lastCallDate", d.lastCallDate, "12-19-93"},
      {"expertMode", d.expertMode, "N"},
      {"defaultProtocol", d.defaultProtocol, "Z"},
      {"lastScanDate", d.lastScanDate, "931218"},
      {"securityLevel", d.securityLevel, 20},
      {"timesOn", d.timesOn, 42},
      {"pageLength", d.pageLength, 24},
      {"uploads", d.uploads, 12},
      {"downloads", d.downloads, 34},
      {"userComment", d.userComment, std::string("Likes word games").append(14, ' ')},
      {"expirationDate", d.expirationDate, "941231"},
  });
}

TEST_F(PcboardTest, WritesBackOnlyTheChangedColumnsAndOnlyTheCallersRecord) {
  ReadDropFile(DROP_PCBOARD_SYS, path_, d_, r_);
  // What the call changed: the sysop raised the level and blanked the screen; time passed.
  d_.securityLevel = 22;
  d_.localDisplay = false;
  // Minutes left and used are two-byte numbers in PCBOARD.SYS, low byte first. 300 is 0x012C and
  // so goes out as 2C 01; 33 goes out as 21 00.
  d_.minutesLeft = 33;
  d_.minutesUsed = 300;
  ASSERT_TRUE(WriteDropFile(DROP_PCBOARD_SYS, d_, r_));

  // Builds the expected file from the original, so each column not replaced here must come back as
  // it was. Byte 8 was blank, but the reader settled the flag as "X" and that is what is written.
  std::string sys = sys_;
  sys.replace(0, 2, " 0");
  sys[8] = 'X';
  sys.replace(54, 2, std::string("\x2c\x01", 2));
  sys.replace(80, 4, "AB  ");
  // The text moves to the left and is padded to its four columns, so that the columns after it do
  // not shift.
  sys.replace(109, 2, std::string("\x21\x00", 2));
  // The explicit length of 2 matters in these strings: without it the literal would end at its
  // zero byte.
  EXPECT_EQ(dir_.Read("node1/pcboard.sys"), sys);

  std::string users = users_;
  // The level is a single byte, at offset 107 of the caller's record: 800 + 107 = 907 in the file.
  users[CALLER_OFFSET + 107] = 22;
  EXPECT_EQ(dir_.Read("pcb/users"), users);
}

TEST_F(PcboardTest, PcbdatInTheEnvironmentIsUsedAsItStands) {
  dir_.Write("elsewhere/main.dat", CrLfJoined(DatLines()));
  // With the usual file gone, PCBDAT is the one way to the users file. The level of 20 checked
  // below shows that the chain was followed to its end.
  std::filesystem::remove(dir_.Path("node1/pcboard.dat"));
  setenv("PCBDAT", dir_.Path("elsewhere/main.dat").c_str(), 1);
  ReadDropFile(DROP_PCBOARD_SYS, path_, d_, r_);
  EXPECT_EQ(r_.pcboard.datPath, dir_.Path("elsewhere/main.dat"));
  EXPECT_EQ(d_.securityLevel, 20);
}

TEST_F(PcboardTest, FailuresEndTheProgramAsEachCaseNeeds) {
  std::vector<std::string> shortDat = DatLines();
  shortDat.resize(100);
  std::string blankSpeed = sys_;
  blankSpeed.replace(18, 5, "     ");
  std::string record0 = sys_, record4 = sys_;
  // The record number is two bytes at offset 23, low byte first. Records count from 1, so 0 has no
  // place in the file, and 4 would start at offset 1200. The length of 2 keeps the zero bytes in
  // the string.
  record0.replace(23, 2, std::string("\0\0", 2));
  record4.replace(23, 2, std::string("\4\0", 2));
  struct Case {
    const char* name;
    std::string sys;                // PCBOARD.SYS; empty: none
    std::vector<std::string> dat;   // PCBOARD.DAT
    bool users;                     // the users file is there
    std::string logged;             // "" for an end without a log line
    std::string shown;              // text on the local screen
    std::string reason;             // what the log's reason line says of the file
  };
  // An empty logged text means that no log file may exist, as for a short PCBOARD.SYS or a blank
  // speed. An empty shown text matches any screen, so the blank-speed case asks nothing of it.
  const Case cases[] = {
      {"missing PCBOARD.SYS", "", DatLines(), true, "ERROR #  53  in Line 50 ", "File not found",
       "drop file " + path_},
      {"short PCBOARD.SYS", sys_.substr(0, 100), DatLines(), true, "", "Error reading PCBOARD.SYS", ""},
      {"blank speed", blankSpeed, DatLines(), true, "", "", ""},
      {"PCBOARD.DAT of 100 lines", sys_, shortDat, true, "ERROR #  62  in Line 52 ", "Input Past End",
       "node1/pcboard.dat has 100 lines; the door reads 119"},
      {"users file missing", sys_, DatLines(), false, "ERROR #  53  in Line 53 ", "File not found",
       "users file " + dir_.Path("PCB/USERS") + ": No such file or directory"},
      {"user record 0", record0, DatLines(), true, "ERROR #  63  in Line 53 ", "Bad record number",
       "the caller's record 0 is not in the users file "},
      {"user record past the file", record4, DatLines(), true, "ERROR #  63  in Line 53 ", "Bad record number",
       "the caller's record 4 is not in the users file "},
  };
  // A users path that names a pipe fails at once instead of waiting for a writer.
  std::vector<std::string> pipeDat = DatLines();
  // The pipe lies outside node1 and is not pcb/users, so the clean-up in the loop leaves it in
  // place.
  pipeDat[28] = dir_.Path("users.pipe");
  ASSERT_EQ(mkfifo(dir_.Path("users.pipe").c_str(), 0600), 0);
  // The array is const and of fixed size, so the cases are copied to a vector that can take the
  // pipe case as well.
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({"users path naming a pipe", sys_, pipeDat, true, "ERROR #  63  in Line 53 ", "Bad record number",
                 "users file " + dir_.Path("users.pipe")});
  for (const Case& c : all) {
    FreshCase("NODE1/PCBOARD.SYS");
    // Everything is removed and then written again as the case asks, so that a missing file is
    // really missing and not left from the case before.
    std::filesystem::remove_all(dir_.Path("node1"));
    std::filesystem::remove(dir_.Path("pcb/users"));
    if (!c.sys.empty()) dir_.Write("node1/pcboard.sys", c.sys);
    GiveDat(c.dat);
    if (c.users) dir_.Write("pcb/users", users_);
    EXPECT_THROW(ReadDropFile(DROP_PCBOARD_SYS, path_, d_, r_), ProgramEnd) << c.name;
    if (c.logged.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir_.Path("GHOUSE.ERR"))) << c.name;
    } else {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << ": " << Log();
      EXPECT_NE(Log().find(c.reason), std::string::npos) << c.name << ": " << Log();
    }
    EXPECT_NE(testing::LocalScreenText().find(c.shown), std::string::npos) << c.name;
    // Nothing the door read was changed.
    if (!c.sys.empty()) {
      EXPECT_EQ(dir_.Read("node1/pcboard.sys"), c.sys) << c.name;
    }
    if (c.users) {
      EXPECT_EQ(dir_.Read("pcb/users"), users_) << c.name;
    }
  }
}

TEST_F(PcboardTest, AByteThatCannotBeFormedStopsTheWriterBeforeAnyFileChanges) {
  // The plus turns each lambda into a plain function pointer. Without it the three would have
  // different types and could not share one list. 256 and -1 lie just outside the 0 to 255 of a
  // byte, and 300 is well above it.
  for (auto change : {+[](DoorState& d) { d.securityLevel = 256; }, +[](DoorState& d) { d.securityLevel = -1; },
                      +[](DoorState& d) { d.pageLength = 300; }}) {
    FreshCase("NODE1/PCBOARD.SYS");
    ReadDropFile(DROP_PCBOARD_SYS, path_, d_, r_);
    change(d_);
    // Gives the writer a change for PCBOARD.SYS too. If that file were written before the bad byte
    // was noticed, the comparison below would fail.
    d_.minutesLeft = 10;
    EXPECT_THROW(WriteDropFile(DROP_PCBOARD_SYS, d_, r_), ProgramEnd);
    EXPECT_NE(Log().find("ERROR #  5  in Line 9917 "), std::string::npos) << Log();
    EXPECT_EQ(dir_.Read("node1/pcboard.sys"), sys_);
    EXPECT_EQ(dir_.Read("pcb/users"), users_);
  }
}

TEST_F(PcboardTest, ABlankLastDateOnGoesBackBlank) {
  std::string users = users_;
  // Blanks the six bytes of the date in the caller's record. A writer that formed a date from the
  // empty field would alter them.
  users.replace(CALLER_OFFSET + 87, 6, "      ");
  dir_.Write("pcb/users", users);
  ReadDropFile(DROP_PCBOARD_SYS, path_, d_, r_);
  d_.minutesLeft = 45;
  d_.minutesUsed = 12;
  WriteDropFile(DROP_PCBOARD_SYS, d_, r_);
  EXPECT_EQ(dir_.Read("pcb/users"), users);
}

// Another node holds a lock on the caller's record while it writes: the door waits for the
// lock. What that node wrote elsewhere stays; if it changed the caller's own record, the
// door's stale copy is not written over it (nothing is written) and the log says so.
TEST_F(PcboardTest, TheCallersRecordIsWrittenUnderARecordLockOnlyWhileAsRead) {
  struct Case {
    const char* what;
    bool callersRecordToo;
  } cases[] = {{"another record changed", false}, {"the caller's own record changed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshCase("NODE1/PCBOARD.SYS");
    // The first case changes both files, so they are put back before the second.
    dir_.Write("pcb/users", users_);
    dir_.Write("node1/pcboard.sys", sys_);
    ReadDropFile(DROP_PCBOARD_SYS, path_, d_, r_);
    d_.minutesLeft = 45;
    d_.minutesUsed = 12;
    // Carries one byte from child to parent, sent once the lock is held. Without it the door might
    // write before there was a lock to wait for.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Locks set with fcntl belong to a process and do not conflict within it, so the other node
    // has to be a process of its own.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int fd = open(dir_.Path("pcb/users").c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      // Covers just the caller's record, bytes 800 to 1199. Record one, which the child also
      // changes, lies outside the lock.
      lock.l_start = CALLER_OFFSET;
      lock.l_len = 400;
      if (fd < 0 || fcntl(fd, F_SETLK, &lock) < 0) _exit(1);
      if (write(ready[1], "x", 1) != 1) _exit(1);
      // Holds the lock for 0.3 seconds so that the parent reaches its write meanwhile. The changes
      // come after the pause, so a door that did not wait would miss them.
      usleep(300000);
      if (c.callersRecordToo && pwrite(fd, "OTHER NODE", 10, CALLER_OFFSET + 25) != 10) _exit(1);
      if (pwrite(fd, "RECORD ONE", 10, 0) != 10) _exit(1);
      // Exit closes the file and so releases the lock. _exit skips the destructors and exit
      // handlers the child inherited, which belong to the parent's test run.
      _exit(0);
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    bool ended = false;
    // Caught by hand because only one of the two cases should end the program, and the child must
    // be collected either way.
    try {
      WriteDropFile(DROP_PCBOARD_SYS, d_, r_);
    } catch (const ProgramEnd&) {
      ended = true;
    }
    int status = 0;
    // Waits for the child to finish, so its writes are complete before the file is compared. A
    // status other than 0 means that it failed to lock or write, and the case would prove nothing.
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The call changed nothing kept in the caller's record, so the child's bytes are the only
    // difference expected, in both cases.
    std::string users = users_;
    users.replace(0, 10, "RECORD ONE");
    if (c.callersRecordToo) users.replace(CALLER_OFFSET + 25, 10, "OTHER NODE");
    EXPECT_EQ(dir_.Read("pcb/users"), users);
    EXPECT_EQ(ended, c.callersRecordToo);
    if (c.callersRecordToo) {
      EXPECT_NE(Log().find("ERROR #  75  in Line 9917 "), std::string::npos) << Log();
      // The refusal over the users file must come before PCBOARD.SYS is touched, so that the two
      // files do not end up half updated.
      EXPECT_EQ(dir_.Read("node1/pcboard.sys"), sys_) << "nothing is written";
    } else {
      EXPECT_NE(dir_.Read("node1/pcboard.sys"), sys_);
    }
  }
}

}  // namespace
}  // namespace gatehouse
