/*
 * Checks start-up from the outside in: first the parsing of the command line, the expansion of the
 * drop file path and the choice of a family from it, then whole runs of DoorStartUp. The whole
 * runs work in a temporary directory, where the fixture writes a configuration file and a drop
 * file for start-up to find. Results are read from the global doorState, the link descriptor, the
 * local screen and the error log. Since doorState outlives a run, it is reset before each further
 * start within a test.
 */
#include "door/startup.h"

#include <stdlib.h>

#include "core/doorstate.h"
#include "door/call.h"
#include "core/errors.h"
#include "door/link.h"
#include "dropfiles/family.h"
#include "fieldtable.h"
#include "fixtures.h"
#include "platform/console.h"
#include "ptyline.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

// Looks at one row at a time, so a text that runs over a row's end is not found.
bool ScreenHolds(std::string_view text) {
  for (int row = 1; row <= 25; ++row)
    if (platform::LocalScreen().RowText(row).find(text) != std::string::npos) return true;
  return false;
}

// The table fixes which words count as switches. LOCAL counts inside a later word such as
// NOLOCALX, but not as part of the configuration path or of a /CONNECT address. A number after /FD
// is ignored, so "/FD /5" gives 0 while "/5 /FD" gives 5; after /CONNECT it still counts.
TEST(CommandLineTest, Grammar) {
  // The rows with %IRQ% read this value, and only after "*" or "/": standing alone, the token
  // leaves the number at 0.
  setenv("IRQ", "7", 1);
  struct Case {
    const char* line;  // upper-cased, as start-up reads it
    const char* path;
    bool local;
    bool fossil;
    int16_t irq;
    // The default lets rows without /CONNECT leave this out and still check that no address was
    // found.
    const char* connect = "";
  };
  const Case cases[] = {
      {"DOOR.CFG LOCAL", "DOOR.CFG", true, 0, 0},
      {"X LOCAL", "X", true, 0, 0},
      {"LOCAL", "LOCAL", true, 0, 0},
      {"DOOR.CFG NOLOCALX", "DOOR.CFG", true, 0, 0},
      {"   DOOR.CFG   LOCAL", "DOOR.CFG", true, 0, 0},
      {"/USR/LOCAL/BBS/DOOR.CFG", "/USR/LOCAL/BBS/DOOR.CFG", false, 0, 0},
      {"/FDOORS/DOOR.CFG", "/FDOORS/DOOR.CFG", false, 0, 0},
      {"C:\\LOCALBBS\\DOOR.CFG", "C:\\LOCALBBS\\DOOR.CFG", false, 0, 0},
      {"DOOR.CFG /FD", "DOOR.CFG", false, 1, 0},
      {"DOOR.CFG /FD /5", "DOOR.CFG", false, 1, 0},
      {"DOOR.CFG /5 /FD", "DOOR.CFG", false, 1, 5},
      {"DOOR.CFG /10", "DOOR.CFG", false, 0, 10},
      {"DOOR.CFG * %IRQ%", "DOOR.CFG", false, 0, 7},
      {"DOOR.CFG /%IRQ%", "DOOR.CFG", false, 0, 7},
      {"DOOR.CFG *", "DOOR.CFG", false, 0, 0},
      {"DOOR.CFG %IRQ%", "DOOR.CFG", false, 0, 0},
      {"", "", false, 0, 0},
      {"DOOR.CFG /CONNECT:127.0.0.1:2323", "DOOR.CFG", false, 1, 0, "127.0.0.1:2323"},
      {"DOOR.CFG /CONNECT:LOCALHOST:23 /5", "DOOR.CFG", false, 1, 5, "LOCALHOST:23"},
  };
  for (const Case& c : cases) {
    CommandLineSwitches s = ParseCommandLine(c.line);
    EXPECT_EQ(s.configPath, c.path) << c.line;
    EXPECT_EQ(s.local, c.local) << c.line;
    EXPECT_EQ(s.useFossil, c.fossil) << c.line;
    EXPECT_EQ(s.irqNumber, c.irq) << c.line;
    EXPECT_EQ(s.connectAddress, c.connect) << c.line;
  }
  // The environment belongs to the whole process, so the variable would otherwise reach the tests
  // that run later.
  unsetenv("IRQ");
}

// The line is trimmed and upper-cased, yet inserted values keep their case, as "\pcb" shows. Only
// the first occurrence of a token is replaced: "/N%PCBNODE%/%PCBNODE%" becomes "/N3/%PCBNODE%".
TEST(CommandLineTest, DropFilePathTokensAndFamilies) {
  setenv("PCBDRIVE", "C:", 1);
  setenv("PCBDIR", "\\pcb", 1);
  setenv("PCBNODE", "3", 1);
  // Must be unset for the row that expects a missing variable to expand to nothing.
  unsetenv("WCNODEID");
  const std::pair<const char*, const char*> paths[] = {
      {"%PCBDRIVE%%PCBDIR%\\PCBOARD.SYS", "C:\\pcb\\PCBOARD.SYS"},
      {"  /bbs/node%pcbnode%/door.sys  ", "/BBS/NODE3/DOOR.SYS"},
      {"/N%PCBNODE%/%PCBNODE%/DOOR.SYS", "/N3/%PCBNODE%/DOOR.SYS"},
      {"/NODE%WCNODEID%/DOOR.SYS", "/NODE/DOOR.SYS"},
      {"/bbs/b\xc3\xa4r/door.sys", "/BBS/B\xc3\xa4R/DOOR.SYS"},  // UTF-8 bytes stay as they are
  };
  for (const auto& [line, path] : paths) EXPECT_EQ(DropFilePathFromConfig(line), path) << line;
  unsetenv("PCBDRIVE");
  unsetenv("PCBDIR");
  unsetenv("PCBNODE");

  // The file name at the end of the path decides: DORINFO as a directory does not match, nor does
  // DOOR.SYS with a further extension.
  const std::pair<const char*, int16_t> families[] = {
      {"C:\\PCB\\PCBOARD.SYS", DROP_PCBOARD_SYS}, {"/BBS/USERS.SYS", DROP_USERS_SYS},
      {"/BBS/DOOR.SYS", DROP_DOOR_SYS},           {"CALLINFO.BBS", DROP_CALLINFO_BBS},
      {"/BBS/DORINFO1.DEF", DROP_DORINFO_DEF},    {"DORINFO.DEF", DROP_DORINFO_DEF},
      {"/BBS/SFDOORS.DAT", DROP_SFDOORS_DAT},     {"/BBS/USERINFO.DAT", DROP_USERINFO_DAT},
      {"/BBS/GTUSER.BBS", DROP_GTUSER_BBS},       {"/BBS/TRIBBS.SYS", DROP_TRIBBS_SYS},
      {"/BBS/DOOR32.SYS", DROP_DOOR32_SYS},        {"/BBS/DOOR.SYS.BAK", DROP_NONE},
      {"/DORINFO/X/DOOR.TXT", DROP_NONE},          {"", DROP_NONE},
  };
  for (const auto& [path, type] : families) EXPECT_EQ(DropFileTypeForPath(path), type) << path;
}

class StartUpTest : public testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ResetDoorState();  // start-up begins from a fresh record, not the fixture's local call
    setenv("PCBDIR", dir_.Path().c_str(), 1);
  }
  // The link is closed before the base fixture is taken down; tests that opened none pass through
  // here as well.
  void TearDown() override {
    CloseLink();
    unsetenv("PCBDIR");
    DoorTest::TearDown();
  }
  void Config(const std::string& bytes) { dir_.Write("door.cfg", bytes); }
  void DoorSys(const std::string& port, const std::string& name = "JOHN SMITH") {
    std::string bytes = port + "\r\n2400\r\n8\r\n3\r\n2400\r\nY\r\nN\r\nN\r\nN\r\n" + name + "\r\n";
    for (int line = 11; line <= 19; ++line) bytes += line == 19 ? "45\r\n" : "x\r\n";
    dir_.Write("node1/door.sys", bytes);
  }
  std::string Log() { return dir_.Read("GHOUSE.ERR"); }

  // Has to stay above here_, whose initialiser uses its path: members are built in the order they
  // are declared and destroyed in reverse.
  testing::TempDir dir_;
  testing::InDirectory here_{dir_.Path()};
  // The four lines are the drop file path, the board's name and the sysop's two names, which
  // start-up joins into "Sam Sysop". The blanks around them must be trimmed.
  const std::string standardConfig_ = "  %PCBDIR%/NODE1/DOOR.SYS \r\n  The Board \r\n Sam \r\n Sysop \r\n";
};

// No configuration file is written here, so the run also shows that LOCAL needs none. The word
// itself is taken out of commandLine. The times agree with a clock at 10:00:01: 10 * 60 = 600
// minutes and 10 * 3600 + 1 = 36001 seconds.
TEST_F(StartUpTest, LocalTestRunSetsTheLocalValues) {
  DoorStartUp({"door.cfg", "local"});
  const DoorState& d = doorState;
  testing::ExpectFields({
      {"localTestRun", d.localTestRun, true},
      {"commandLine", d.commandLine, "DOOR.CFG"},
      {"userName", d.userName, "SysOp"},
      {"firstName", d.firstName, "SysOp"},
      {"minutesLeftAtStart", d.minutesLeftAtStart, 999},
      {"bbsName", d.bbsName, "Local"},
      {"localMode", d.localMode, true},
      {"dropFileType", d.dropFileType, DROP_NONE},
      {"lastCallDate", d.lastCallDate, "122026"},
      {"logonTimeText", d.logonTimeText, "10:00"},
      {"doorStartMinute", d.doorStartMinute, 600},
      {"lastKeyTime", d.lastKeyTime, 36001},
      {"crlf", d.crlf, "\r\n"},
      {"escChar", d.escChar, "\x1b"},
  });
  EXPECT_EQ(LinkDescriptor(), -1);
}

TEST_F(StartUpTest, ConfigurationAndALocalDoorSys) {
  Config(standardConfig_ + "line five is not read\r\n");
  DoorSys("LOCAL");
  // The command line is upper-cased; the file layer finds the lower-case files anyway.
  DoorStartUp({dir_.Path("door.cfg")});
  const DoorState& d = doorState;
  testing::ExpectFields({
      {"localTestRun", d.localTestRun, false},
      {"path", CallDropFile().path, dir_.Path() + "/NODE1/DOOR.SYS"},  // the variable keeps its case
      {"bbsName", d.bbsName, "The Board"},
      {"sysopName", d.sysopName, "Sam Sysop"},
      {"dropFileType", d.dropFileType, DROP_DOOR_SYS},
      {"firstName", d.firstName, "JOHN"},
      {"minutesLeftAtStart", d.minutesLeftAtStart, 45},
      {"minutesLeft", d.minutesLeft, 45},  // the status refresh has run
      {"baudRate", d.baudRate, "LOCAL"},
      {"localMode", d.localMode, true},
      {"comPortText", d.comPortText, "COM0:"},
  });
  EXPECT_EQ(LinkDescriptor(), -1);

  // A name without a blank gives no first name.
  ResetDoorState();
  // Only the drop file changes for this second start; the configuration from the first is still in
  // place.
  DoorSys("LOCAL", "SYSOP");
  DoorStartUp({dir_.Path("door.cfg")});
  EXPECT_EQ(doorState.userName, "SYSOP");
  EXPECT_EQ(doorState.firstName, "");
}

TEST_F(StartUpTest, RemoteDoorSysOpensTheLinkWhateverTheReaderSaid) {
  // Must exist before start-up, because its constructor puts the slave's path in GATEHOUSE_COM1.
  // If no pty can be opened the constructor just returns with an empty path, which the next check
  // catches.
  testing::PtyLine line;
  ASSERT_FALSE(line.path.empty());
  Config(standardConfig_);
  DoorSys("COM1:");
  DoorStartUp({dir_.Path("door.cfg")});
  EXPECT_FALSE(doorState.localMode);
  EXPECT_EQ(doorState.comPort, 1);
  EXPECT_GE(LinkDescriptor(), 0);
}

// Both lines are optional. The port's text is kept as written, but the port and node fall back to
// 1 when the line is missing, is not a plain number or is negative: "COM3" leaves port 1, and "-5"
// leaves node 1.
TEST_F(StartUpTest, GtuserTakesPortAndNodeFromConfigurationLinesFiveAndSix) {
  dir_.Write("gt/gtuser.bbs", "A MARY SMITH x LOCAL ANSI 12-19-93 60 45 X 09:50\r\n");
  const std::string head = "%PCBDIR%/GT/GTUSER.BBS\r\nThe Board\r\nSam\r\nSysop\r\n";
  struct Case {
    std::string tail;
    std::string portText;
    int16_t port, node;
  };
  const Case cases[] = {{"", "", 1, 1}, {"2\r\n", "2", 2, 1}, {"COM3\r\n4\r\n", "COM3", 1, 4}, {"-2\r\n-5\r\n", "-2", 1, 1}};
  for (const Case& c : cases) {
    ResetDoorState();
    Config(head + c.tail);
    DoorStartUp({dir_.Path("door.cfg")});
    EXPECT_EQ(doorState.dropFileType, DROP_GTUSER_BBS) << c.tail;
    EXPECT_EQ(doorState.comPortText, c.portText) << c.tail;
    EXPECT_EQ(doorState.comPort, c.port) << c.tail;
    EXPECT_EQ(doorState.nodeNumber, c.node) << c.tail;
    EXPECT_TRUE(doorState.localMode) << c.tail;
    EXPECT_EQ(doorState.firstName, "MARY") << c.tail;
  }
}

TEST_F(StartUpTest, FailureRows) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string config;    // "" for no configuration file
    bool dropFile;
    std::string logged;    // "" when nothing is logged
    std::vector<std::string> shown;
  };
  // The rows follow start-up from its first check to its last. A missing configuration file and a
  // missing drop file give the same number and message, 53 and "File not found", so only the
  // logged line, 10 or 30, tells them apart.
  const Case cases[] = {
      {"no configuration path", {}, "", false, "ERROR #  64  in Line 3 ", {"No Configuration file has been specified!"}},
      {"configuration file missing", {"door.cfg"}, "", false, "ERROR #  53  in Line 10 ", {"File not found"}},
      {"configuration of three lines", {"door.cfg"}, "a\r\nb\r\nc\r\n", false, "ERROR #  62  in Line 10 ",
       {"Input Past End"}},
      {"path of no family",
       {"door.cfg"},
       "/BBS/DROP.TXT\r\nb\r\nc\r\nd\r\n",
       false,
       "ERROR #  64  in Line 12 ",
       {"Configuration error!  You must specify the path to one of the following:",
        "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
        "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS, or TRIBBS.SYS.", "DOOR32.SYS is read as well."}},
      {"drop file missing", {"door.cfg"}, standardConfig_, false, "ERROR #  53  in Line 30 ", {"File not found"}},
  };
  for (const Case& c : cases) {
    // Record, screen, configuration and log are all cleared, so that no row can pass on what an
    // earlier one left. Removing a file that does not exist is no error.
    ResetDoorState();
    platform::LocalScreen().Reset();
    std::filesystem::remove(dir_.Path("door.cfg"));
    std::filesystem::remove(dir_.Path("GHOUSE.ERR"));
    if (!c.config.empty()) Config(c.config);
    EXPECT_THROW(DoorStartUp(c.arguments), ProgramEnd) << c.name;
    if (c.logged.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir_.Path("GHOUSE.ERR"))) << c.name;
    } else {
      // Compares only a part of the log, and prints all of it when the part is missing.
      EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << ": " << Log();
    }
    for (const std::string& text : c.shown) EXPECT_TRUE(ScreenHolds(text)) << c.name << ": " << text;
    // A start that fails must not leave a link open.
    EXPECT_EQ(LinkDescriptor(), -1) << c.name;
  }
}

}  // namespace
}  // namespace gatehouse
