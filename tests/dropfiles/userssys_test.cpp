/*
 * Reads a USERS.SYS drop file in both of its layouts, together with the PCBOARD.SYS and users file
 * that go with it, then writes all three back and compares them byte for byte. A read fills d_ and
 * r_, a test changes a few fields of d_, and the write takes both; the expected files are the
 * original images with single columns replaced. The failing cases check that a read that ends the
 * program leaves its files as they were.
 */
#include "dropfiles/userssys.h"

#include <sys/stat.h>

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

using testing::DropFixture;

TEST(PcbDateNumberTest, CountsDaysWithoutLeapDays) {
  struct Case {
    int32_t year, month, day;
    uint16_t number;
  };
  // The numbers run on over the new year: 1993-12-31 is 34333 and 1994-01-01 is 34334. A month of
  // 13 adds no days, so it gives the number of January 1, and an all-zero date gives 0.
  for (const Case& c : {Case{1993, 1, 1, 33969}, Case{1993, 12, 31, 34333}, Case{1994, 1, 1, 34334},
                        Case{1994, 12, 31, 34698}, Case{1900, 0, 0, 0}, Case{1993, 13, 1, 33969}})
    EXPECT_EQ(PcbDateNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
  // Text dates are YYMMDD with the year counted from 1900, so "941231" equals the 1994-12-31 of
  // the table.
  EXPECT_EQ(PcbDateNumberOfText("941231"), 34698);
  EXPECT_EQ(PcbDateNumberOfText("000000"), 0);
}

class UsersSysTest : public testing::PcbFilesTest {
 protected:
  void SetUp() override {
    PcbFilesTest::SetUp();
    path_ = dir_.Path("NODE1/USERS.SYS");
  }
  // The file is written in small letters while path_ names it in capitals, so every read here
  // depends on the case-blind lookup.
  void Give(const std::string& usersSys) { dir_.Write("node1/users.sys", usersSys); }
};

TEST_F(UsersSysTest, ReadsBothLayoutsAndTheFilesBesideThem) {
  for (const char* name : {"USERS.SYS", "USERS15.SYS"}) {
    FreshCase("NODE1/USERS.SYS");
    Give(DropFixture(name));
    ReadDropFile(DROP_USERS_SYS, path_, d_, r_);
    const DoorState& d = d_;
    // Only the longer layout carries an alias. It reports version 1500, the shorter one 1499.
    bool alias = std::string(name) == "USERS15.SYS";
    // The rows are all compared before any failure is reported, so one run lists each wrong field.
    // The data phone is built with an explicit length of 13, 12 characters and a NUL, because a
    // plain literal would end before the NUL.
    testing::ExpectFields({
        {"dropFileType", d.dropFileType, DROP_USERS_SYS},
        {"usersSysVersion", r_.pcboard.usersSysVersion, int16_t(alias ? 1500 : 1499)},
        {"userName", d.userName, "MARY SMITH"},  // NULs after the name are not part of it
        {"userCity", d.userCity, "Springfield, IL"},
        {"userPassword", d.userPassword, "SECRET"},
        {"dataPhone", d.dataPhone, std::string("217-555-0102\0", 13)},  // a phone keeps its NULs
        {"homePhone", d.homePhone, "217-555-0101"},
        {"expertMode", d.expertMode, "Y"},
        {"defaultProtocol", d.defaultProtocol, "Z"},
        {"securityLevel", d.securityLevel, 20},
        {"timesOn", d.timesOn, 42},
        {"pageLength", d.pageLength, 24},
        {"uploads", d.uploads, 12},
        {"downloads", d.downloads, 34},
        {"dailyDownloadBytes", d.dailyDownloadBytes, 65536},
        {"userComment", d.userComment, "Likes word games"},
        {"minutesUsedToday", d.minutesUsedToday, 30},
        {"lastConference", d.lastConference, 2},
        {"totalDownloadBytes", d.totalDownloadBytes, 1000000},
        {"totalUploadBytes", d.totalUploadBytes, 250000},
        {"deleteFlag", d.deleteFlag, 0},
        {"messagesRead", d.messagesRead, 420},
        {"messagesLeft", d.messagesLeft, 17},
        {"aliasName", d.aliasName, alias ? "Merry" : ""},
        // From PCBOARD.SYS and the users file beside it.
        {"baudRate", d.baudRate, "2400"},
        {"userRecord", d.userRecord, 3},
        {"minutesLeftAtStart", d.minutesLeftAtStart, 45},
        {"pcboardSysopFlag", d.pcboardSysopFlag, "X"},
        {"lastScanDate", d.lastScanDate, "931218"},
        {"expirationDate", d.expirationDate, "941231"},
        {"lastCallDate", d.lastCallDate, "12-19-93"},
    });
  }
}

TEST_F(UsersSysTest, AnAliasSwitchOfZeroMeansNoAlias) {
  std::string image = DropFixture("USERS15.SYS");
  // Offset 258 is the first byte after the shorter record and switches the alias on or off. The
  // name in the 26 bytes after it is left in place, so the empty result comes from the switch
  // alone.
  image[258] = '0';
  Give(image);
  ReadDropFile(DROP_USERS_SYS, path_, d_, r_);
  EXPECT_EQ(d_.aliasName, "");
}

TEST_F(UsersSysTest, WritesTheThreeFilesWithOnlyTheNamedColumnsChanged) {
  for (const char* name : {"USERS.SYS", "USERS15.SYS"}) {
    FreshCase("NODE1/USERS.SYS");
    // Both companion files start from their known images, so that the comparisons below show the
    // changes of this round's write and of no earlier one.
    dir_.Write("node1/pcboard.sys", sys_);
    dir_.Write("pcb/users", users_);
    std::string original = DropFixture(name);
    Give(original);
    ReadDropFile(DROP_USERS_SYS, path_, d_, r_);
    d_.sysopTimeAdjust = 5;  // taken by the sysop
    d_.minutesLeft = 33;
    // These 12 minutes must not be added to the day's total: the file gets 30 + 5 = 35, not 47.
    d_.minutesUsed = 12;
    ASSERT_TRUE(WriteDropFile(DROP_USERS_SYS, d_, r_));

    std::string expected = original;
    expected[39] = 1;
    expected.replace(134, 6, "10:00 ");  // the pinned clock
    // Numbers are stored low byte first: 35 is 23 00, and 34698 is 0x878A, stored as 8A 87.
    expected.replace(220, 2, std::string("\x23\x00", 2));  // 30 + 5
    expected.replace(222, 2, std::string("\x8a\x87", 2));  // 34698, expiry 941231
    // Only the 285-byte layout has room for the alias, which is filled up with blanks to 26 bytes:
    // 5 letters and 21 blanks.
    if (original.size() == 285) expected.replace(259, 26, std::string("Merry").append(21, ' '));
    EXPECT_EQ(dir_.Read("node1/users.sys"), expected) << name;

    std::string sys = sys_;
    sys[8] = 'X';
    // The 33 minutes left, 0x21, go to offset 109.
    sys.replace(109, 2, std::string("\x21\x00", 2));
    EXPECT_EQ(dir_.Read("node1/pcboard.sys"), sys) << name;  // offset 80 untouched

    // USERS.SYS values reach the users file: the expert byte 1 as "Y", the phone with its NUL.
    std::string users = users_;
    // The caller's record starts at CALLER_OFFSET. Comparing the whole file also shows that the
    // other records keep their bytes.
    users[CALLER_OFFSET + 98] = 'Y';
    users[CALLER_OFFSET + 73] = '\0';
    EXPECT_EQ(dir_.Read("pcb/users"), users) << name;
  }
}

TEST_F(UsersSysTest, MinutesGivenBySysopLowerTheMinutesUsedToday) {
  Give(DropFixture("USERS.SYS"));
  ReadDropFile(DROP_USERS_SYS, path_, d_, r_);
  // A negative adjustment is time given, so the 30 minutes used fall to 25, which is 0x19.
  d_.sysopTimeAdjust = -5;
  WriteDropFile(DROP_USERS_SYS, d_, r_);
  EXPECT_EQ(dir_.Read("node1/users.sys").substr(220, 2), std::string("\x19\x00", 2));
}

TEST_F(UsersSysTest, FailuresEndTheProgramWithoutTouchingTheFiles) {
  std::string v15 = DropFixture("USERS15.SYS");
  std::string blankSpeed = sys_;
  blankSpeed.replace(18, 5, "     ");
  struct Case {
    const char* name;
    std::string sys;        // PCBOARD.SYS beside USERS.SYS; empty: none
    std::string usersSys;   // empty: none
    std::string logged;     // "" for an end without a log line
    std::string shown;
    std::string reason;     // what the log's reason line says of the file
  };
  // The length a USERS.SYS must have depends on the version inside it: 258 bytes are enough for
  // the short layout, but a file that says 1500 needs 285. A USERS.SYS failure is logged with its
  // error number, while the PCBOARD.SYS failures end the program without a log file.
  const Case cases[] = {
      {"PCBOARD.SYS missing", "", v15, "", "Error reading PCBOARD.SYS", ""},
      {"PCBOARD.SYS short", sys_.substr(0, 127), v15, "", "Error reading PCBOARD.SYS", ""},
      {"blank speed", blankSpeed, v15, "", "", ""},
      {"USERS.SYS missing", sys_, "", "ERROR #  53  in Line 63 ", "File not found",
       "drop file " + path_ + ": No such file or directory"},
      {"USERS.SYS shorter than 258", sys_, v15.substr(0, 200), "ERROR #  62  in Line 63 ", "Input Past End",
       "node1/users.sys holds 200 bytes of its 258-byte record"},
      {"version 1500 in 258 bytes", sys_, v15.substr(0, 258), "ERROR #  62  in Line 63 ", "Input Past End",
       "node1/users.sys holds 258 bytes of its 285-byte record"},
  };
  for (const Case& c : cases) {
    FreshCase("NODE1/USERS.SYS");
    // Both files are removed first, so that a case without one does not read a file left by the
    // case before.
    std::filesystem::remove(dir_.Path("node1/pcboard.sys"));
    std::filesystem::remove(dir_.Path("node1/users.sys"));
    if (!c.sys.empty()) dir_.Write("node1/pcboard.sys", c.sys);
    if (!c.usersSys.empty()) Give(c.usersSys);
    EXPECT_THROW(ReadDropFile(DROP_USERS_SYS, path_, d_, r_), ProgramEnd) << c.name;
    if (c.logged.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir_.Path("GHOUSE.ERR"))) << c.name;
    } else {
      EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << ": " << Log();
      EXPECT_NE(Log().find(c.reason), std::string::npos) << c.name << ": " << Log();
    }
    EXPECT_NE(testing::LocalScreenText().find(c.shown), std::string::npos) << c.name;
    // The users file is compared in each case, since a failed read must not have started to update
    // it.
    EXPECT_EQ(dir_.Read("pcb/users"), users_) << c.name;
    if (!c.usersSys.empty()) {
      EXPECT_EQ(dir_.Read("node1/users.sys"), c.usersSys) << c.name;
    }
  }
}

TEST_F(UsersSysTest, AUsersSysThatIsAPipeFailsAtOnce) {
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a reader
  // that simply opened the file would hang the test. It must end with error 68 instead.
  ASSERT_EQ(mkfifo(dir_.Path("node1/users.sys").c_str(), 0600), 0);
  EXPECT_THROW(ReadDropFile(DROP_USERS_SYS, path_, d_, r_), ProgramEnd);
  EXPECT_NE(Log().find("ERROR #  68  in Line 63 "), std::string::npos) << Log();
}

}  // namespace
}  // namespace gatehouse
