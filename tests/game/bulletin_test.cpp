/*
 * Runs the Top Ten list through AddScore and ShowTopTen and compares score file, bulletins and
 * local screen with exact text. AddScore merges the score of doorState.userName into the score
 * file and draws a plain and a graphics bulletin from the result; ShowTopTen then reads the plain
 * one. The caller, the league hooks and the board variables are process-wide, so tests set the
 * ones they need and clear the hooks and variables afterwards. Tests that set no caller rely on
 * the fixture's John Smith. The last tests cover scores from other nodes, including many at the
 * same moment.
 */
#include "game/bulletin.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/doorstate.h"
#include "core/errors.h"
#include "gametest.h"
#include "platform/console.h"

namespace tilehunt {
namespace {

using gatehouse::doorState;
using gatehouse::RuntimeError;
using Entries = std::vector<std::pair<int32_t, std::string>>;

// The last line gets its CR LF too, as in the files compared with it.
std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Builds a score file in the form the game writes: the bulletin's path, then one line an entry. A
// score of 0 or more has a blank where a negative one has its sign, so 450 gives " 450 ,Name" and
// -25 gives "-25 ,Name".
std::string ScoreFile(const std::string& first, const Entries& entries) {
  std::vector<std::string> lines{first};
  for (const auto& [score, name] : entries) lines.push_back((score >= 0 ? " " : "") + std::to_string(score) + " ," + name);
  return Lines(lines);
}

const std::string RULE(79, '=');

class BulletinTest : public testing::GameTest {};

// Entries written in every form a sysop's editor or an old version may leave: no blanks,
// blanks inside the number, a fraction, commas in the name, no comma at all, a negative score.
TEST_F(BulletinTest, FixtureScoreFileGivesByteExactFiles) {
  dir_.Write("Tilhunt.BUL", Lines({"Tilhunt.BLT", " 450 ,Mary O'Brien-Jones", " 300 ,John Smith", "300,Ann Lee",
                                   " 250 ,Smith, Jr., Bob", " 2 00 ,Odd Spacing", " 150.5 ,Half",
                                   " 100 ,Averyveryverylongnamethatgoespastcolumnfifty Xx", "no comma here",
                                   "0,NO NAME", "-25 ,Negative Nancy"}));
  doorState.userName = "MARY O'BRIEN-JONES";  // her 450 stands, so only the date changes
  // Even a score that changes no place makes the game read the list and write it again, which is
  // what turns the odd entries into the standard form.
  AddScore(0);

  // Only the first comma separates score and name, so "Smith, Jr., Bob" stays whole. Blanks inside
  // a number are dropped, 150.5 becomes 150, and a line without a comma counts as 0 with no name.
  // Entries with equal scores keep their order.
  EXPECT_EQ(dir_.Read("Tilhunt.BUL"),
            ScoreFile("Tilhunt.BLT", {{450, "Mary O'Brien-Jones"}, {300, "John Smith"}, {300, "Ann Lee"},
                                      {250, "Smith, Jr., Bob"}, {200, "Odd Spacing"}, {150, "Half"},
                                      {100, "Averyveryverylongnamethatgoespastcolumnfifty Xx"}, {0, ""},
                                      {0, "NO NAME"}, {-25, "Negative Nancy"}}));
  // Columns: the dot of every place in 13, the score in 57 to 66; the long name pushes its
  // score onto a line of its own.
  EXPECT_EQ(dir_.Read("Tilhunt.BLT"),
            Lines({"                            Tilehunt Top Ten Scores",
                   "                      Last updated on 12-20-2026 at 10:00",
                   RULE,
                   "           1. Mary O'Brien-Jones                               450",
                   "           2. John Smith                                       300",
                   "           3. Ann Lee                                          300",
                   "           4. Smith, Jr., Bob                                  250",
                   "           5. Odd Spacing                                      200",
                   "           6. Half                                             150",
                   "           7. Averyveryverylongnamethatgoespastcolumnfifty Xx",
                   "                                                               100",
                   "           8.                                                    0",
                   "           9. NO NAME                                            0",
                   "          10. Negative Nancy                                   -25",
                   RULE}));
  // Between name and score the graphics bulletin moves the cursor by 45 less the length of the
  // name: 18 characters give 27, 10 give 35. The name of 47 gives -2 and, unlike in the plain
  // bulletin, keeps its score on the same line.
  const std::string rule = "\x1b[1;33;40m" + std::string(79, '\xCD');
  EXPECT_EQ(dir_.Read("TilhuntG.BLT"),
            Lines({"\x1b[1;37;40m\x1b[28CTilehunt Top Ten Scores",
                   "\x1b[1;32;40m\x1b[22CLast updated on 12-20-2026 at 10:00",
                   rule,
                   "\x1b[1;31;40m\x1b[11C 1. Mary O'Brien-Jones\x1b[1;31;40m\x1b[27C       450",
                   "\x1b[1;36;40m\x1b[11C 2. John Smith\x1b[1;36;40m\x1b[35C       300",
                   "\x1b[1;36;40m\x1b[11C 3. Ann Lee\x1b[1;36;40m\x1b[38C       300",
                   "\x1b[1;36;40m\x1b[11C 4. Smith, Jr., Bob\x1b[1;36;40m\x1b[30C       250",
                   "\x1b[1;36;40m\x1b[11C 5. Odd Spacing\x1b[1;36;40m\x1b[34C       200",
                   "\x1b[1;36;40m\x1b[11C 6. Half\x1b[1;36;40m\x1b[41C       150",
                   "\x1b[1;36;40m\x1b[11C 7. Averyveryverylongnamethatgoespastcolumnfifty Xx\x1b[1;36;40m\x1b[-2C       100",
                   "\x1b[1;36;40m\x1b[11C 8. \x1b[1;36;40m\x1b[45C         0",
                   "\x1b[1;36;40m\x1b[11C 9. NO NAME\x1b[1;36;40m\x1b[38C         0",
                   "\x1b[1;36;40m\x1b[10C 10. Negative Nancy\x1b[1;36;40m\x1b[31C       -25",
                   rule}));
}

TEST_F(BulletinTest, FirstScoreCreatesAllThreeFiles) {
  doorState.userName = "JOHN SMITH";
  AddScore(150);
  Entries expected{{150, "John Smith"}};
  // A new list is filled up to ten places with NO NAME at 0, so that later reads find all 11
  // lines.
  for (int i = 0; i < 9; ++i) expected.emplace_back(0, "NO NAME");
  EXPECT_EQ(dir_.Read("Tilhunt.BUL"), ScoreFile("Tilhunt.BLT", expected));
  // The first 53 bytes are 28 blanks, 23 characters of title and the CR LF.
  EXPECT_EQ(dir_.Read("Tilhunt.BLT").substr(0, 53), "                            Tilehunt Top Ten Scores\r\n");
  EXPECT_NE(dir_.Read("TilhuntG.BLT").find(" 1. John Smith"), std::string::npos);
  EXPECT_EQ(game.bulletinName, "Tilhunt.BLT");
}

TEST_F(BulletinTest, AddScoreOrdersTheTopTen) {
  // The two entries of 300 are there on purpose: they show where a caller lands among equals, and
  // that only the caller's own entry is taken out when it moves.
  const Entries ladder{{900, "A A"}, {800, "B B"}, {700, "C C"}, {300, "Old Timer"}, {300, "D D"},
                       {250, "E E"},  {200, "F F"}, {150, "G G"}, {100, "H H"},       {50, "Last One"}};
  // A caller has one entry, found without regard to case, and it changes only for a better score.
  // With 750, Old Timer leaves place 4 for place 3, C C moves down to 4, and D D and the rest
  // stay. A new caller pushes the tenth out, but needs more than the tenth's score to get in: 50
  // against 50 changes nothing.
  struct Case {
    const char* what;
    Entries before;
    const char* caller;
    int32_t newScore;
    Entries after;
  } cases[] = {
      {"an earlier, better entry keeps its place", ladder, "OLD TIMER", 200, ladder},
      {"an equal earlier entry keeps its place", ladder, "old timer", 300, ladder},
      {"a better score replaces the caller's old entry, the ones between move down, the tenth stays", ladder,
       "OLD TIMER", 750,
       {{900, "A A"}, {800, "B B"}, {750, "Old Timer"}, {700, "C C"}, {300, "D D"}, {250, "E E"}, {200, "F F"},
        {150, "G G"}, {100, "H H"}, {50, "Last One"}}},
      {"a new caller goes below equal scores and the tenth drops out", ladder, "NEW CALLER", 300,
       {{900, "A A"}, {800, "B B"}, {700, "C C"}, {300, "Old Timer"}, {300, "D D"}, {300, "New Caller"},
        {250, "E E"}, {200, "F F"}, {150, "G G"}, {100, "H H"}}},
      {"a score equal to the tenth does not enter", ladder, "NEW CALLER", 50, ladder},
      {"the top place", ladder, "ROBERT DAVIS III", 1000,
       {{1000, "Robert Davis III"}, {900, "A A"}, {800, "B B"}, {700, "C C"}, {300, "Old Timer"}, {300, "D D"},
        {250, "E E"}, {200, "F F"}, {150, "G G"}, {100, "H H"}}},
      {"the caller's own tenth place improves in place", ladder, "last one", 60,
       {{900, "A A"}, {800, "B B"}, {700, "C C"}, {300, "Old Timer"}, {300, "D D"}, {250, "E E"}, {200, "F F"},
        {150, "G G"}, {100, "H H"}, {60, "Last One"}}},
      {"accented capitals match their small letters", {{300, "J\x8Ern"}, {0, ""}, {0, ""}, {0, ""}, {0, ""},
       {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}}, "j\x84rn", 100,
       {{300, "J\x8Ern"}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}, {0, ""}}},
      {"a negative score stays and sorts below 0", {{10, "X"}, {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"},
       {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"}}, "ZERO", 0,
       {{10, "X"}, {0, "Zero"}, {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"},
        {-5, "Minus"}, {-5, "Minus"}, {-5, "Minus"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case writes its own starting list, so the cases do not depend on their order.
    dir_.Write("Tilhunt.BUL", ScoreFile("Tilhunt.BLT", c.before));
    doorState.userName = c.caller;
    AddScore(c.newScore);
    // The bytes 8E and 84 are one accented letter in its two cases in the DOS code page. If they
    // did not match, the 100 would enter as a second entry below the 300.
    EXPECT_EQ(dir_.Read("Tilhunt.BUL"), ScoreFile("Tilhunt.BLT", c.after));
  }
}

// A caller from a board of a door server: the shared list shows the board's tag as the board
// gave it after the capitalised name, the same name from another board or from none is
// another caller, and the board's own list and bulletins fill in their own directory.
TEST_F(BulletinTest, ACallersBoardIsShownAndKeepsItsOwnList) {
  dir_.Write("Tilhunt.BUL", ScoreFile("Tilhunt.BLT", {{900, "Ann [XY]"}, {300, "Ann"}, {0, "NO NAME"}, {0, "NO NAME"},
                                                     {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"},
                                                     {0, "NO NAME"}, {0, "NO NAME"}}));
  std::filesystem::create_directories(dir_.Path("boards/tH"));
  // The first variable gives the tag shown after the name, the second the directory of the board's
  // own list. AddScore reads both from the environment and updates the two lists in one call.
  setenv("TILEHUNT_BOARD", "tH", 1);
  setenv("TILEHUNT_BOARD_SCORES", "boards/tH", 1);
  struct Case {
    const char* caller;
    int32_t score;
    const char* sharedFirstThree;
  } cases[] = {
      {"ANN", 100, " 900 ,Ann [XY]\r\n 300 ,Ann\r\n 100 ,Ann [tH]\r\n"},
      {"ann", 950, " 950 ,Ann [tH]\r\n 900 ,Ann [XY]\r\n 300 ,Ann\r\n 0 ,NO NAME\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caller);
    doorState.userName = c.caller;
    AddScore(c.score);
    // The offset of 13 skips the first line, "Tilhunt.BLT" and its CR LF. In the second case the
    // 950 replaces the same caller's 100, so a NO NAME follows the 300 where that entry stood.
    EXPECT_EQ(dir_.Read("Tilhunt.BUL").substr(13, std::string_view(c.sharedFirstThree).size()), c.sharedFirstThree);
  }
  // The environment belongs to the whole process, so the tests that run later would otherwise get
  // a board as well.
  unsetenv("TILEHUNT_BOARD");
  unsetenv("TILEHUNT_BOARD_SCORES");
  // The board's own list started without a file. It holds just this caller, still with the tag,
  // and the better of the two scores.
  Entries own{{950, "Ann [tH]"}};
  for (int i = 0; i < 9; ++i) own.emplace_back(0, "NO NAME");
  EXPECT_EQ(dir_.Read("boards/tH/Tilhunt.BUL"), ScoreFile("boards/tH/Tilhunt.BLT", own));
  EXPECT_NE(dir_.Read("boards/tH/Tilhunt.BLT").find(" 1. Ann [tH]"), std::string::npos);
  EXPECT_NE(dir_.Read("boards/tH/TilhuntG.BLT").find(" 1. Ann [tH]"), std::string::npos);
  EXPECT_EQ(game.bulletinName, "Tilhunt.BLT");  // the list the caller is shown
}

// A name from a binary drop file may hold any byte. CR LF must not split the score file's
// line (which put the top ten out of order) and an ESC must not reach later callers through
// the graphics bulletin; an old file's name is cleaned the same way when it is next written.
TEST_F(BulletinTest, ControlBytesInNamesBecomeBlanks) {
  dir_.Write("Tilhunt.BUL", ScoreFile("Tilhunt.BLT", {{900, "Bell\x07Ringer"}, {800, "B B"}, {700, "C C"}, {600, "D D"},
                                                     {500, "E E"}, {400, "F F"}, {300, "G G"}, {200, "H H"},
                                                     {100, "I I"}, {50, "J J"}}));
  // The text after the CR LF has the form of a score line. Written as it is, it would be read back
  // as an entry of 99999.
  doorState.userName = "EVIL\r\n 99999 ,FAKE\x1b[2J\x7f";
  AddScore(650);
  // Each control byte becomes one blank: the CR, the LF and the blank already there make the three
  // before 99999. The comma may stay, because a line is split at its first one. The 650 takes
  // fourth place and J J drops out.
  EXPECT_EQ(dir_.Read("Tilhunt.BUL"),
            ScoreFile("Tilhunt.BLT", {{900, "Bell Ringer"}, {800, "B B"}, {700, "C C"}, {650, "Evil   99999 ,Fake [2J "},
                                      {600, "D D"}, {500, "E E"}, {400, "F F"}, {300, "G G"}, {200, "H H"}, {100, "I I"}}));
  for (const char* file : {"Tilhunt.BLT", "TilhuntG.BLT"}) {
    SCOPED_TRACE(file);
    std::string bytes = dir_.Read(file);
    EXPECT_EQ(bytes.find('\x07'), std::string::npos);
    EXPECT_EQ(bytes.find('\x7f'), std::string::npos);
    // The graphics bulletin is full of the game's own ESC sequences, so the search is for the
    // whole sequence from the name and not for ESC alone.
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 14);  // title, date, rule, ten places, rule
  }
}

// The score file's first line places the bulletins only while no one but the door's user can
// change the score file; otherwise they stay beside it, and the log says so.
TEST_F(BulletinTest, SysopPathPlacesBothBulletinsOnlyFromATrustedScoreFile) {
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;  // -1: the door's own user
    bool followed;
  } cases[] = {
      {"the door's own file", 0644, static_cast<uid_t>(-1), true},
      {"writable by the door's own group", 0664, static_cast<uid_t>(-1), true},
      {"writable by anyone", 0666, static_cast<uid_t>(-1), false},
      {"another user's file", 0644, 65534, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can give a file to another user, so this case is skipped for everyone else.
    if (c.owner != static_cast<uid_t>(-1) && geteuid() != 0) continue;
    // What the last case wrote is removed, so that the bulletins and the log checked below come
    // from this case. The keep file then brings the GEN directory back, since a bulletin placed
    // there needs it.
    std::filesystem::remove_all(dir_.Path("GEN"));
    std::filesystem::remove(dir_.Path("Tilhunt.BLT"));
    std::filesystem::remove(dir_.Path("GHOUSE.ERR"));
    dir_.Write("GEN/keep", "");
    dir_.Write("Tilhunt.BUL", ScoreFile("GEN\\BLT7", Entries(10, {0, "NO NAME"})));
    // chmod sets the exact mode, which a newly written file would not have under every umask. In
    // the chown call an owner of -1 leaves the owner as it is.
    ASSERT_EQ(chmod(dir_.Path("Tilhunt.BUL").c_str(), c.mode), 0);
    ASSERT_EQ(chown(dir_.Path("Tilhunt.BUL").c_str(), c.owner, getegid()), 0);
    AddScore(50);
    EXPECT_EQ(dir_.Read("Tilhunt.BUL").substr(0, 10), "GEN\\BLT7\r\n");  // the sysop's choice stays
    // The first line has a DOS path, and its backslash becomes a slash when the bulletin is
    // opened. A first line that is not followed is still kept in the score file.
    const std::string plain = c.followed ? "GEN/BLT7" : "Tilhunt.BLT";
    const std::string graphics = c.followed ? "GEN/BLT7G" : "TilhuntG.BLT";
    EXPECT_NE(dir_.Read(plain).find(" 1. John Smith"), std::string::npos);
    EXPECT_NE(dir_.Read(graphics).find(" 1. John Smith"), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(dir_.Path("GEN/BLT7")), c.followed);
    // The log must begin with error 70 exactly when the path was not followed; a path that is
    // followed leaves no such entry.
    EXPECT_EQ(dir_.Read("GHOUSE.ERR").starts_with("Gatehouse: ERROR #  70  in Line 9910 "), !c.followed);
  }
}

TEST_F(BulletinTest, GraphicsBulletinName) {
  // The G goes before the first dot of the file name, while dots in directories do not count. A
  // name of exactly 8 characters has its last one replaced, so ABCDEFGH.TXT gives ABCDEFGG.TXT.
  // Without an extension a longer name is first cut to 7, but LONGERNAME.TXT keeps all its letters
  // and grows by one. A drive letter is not part of the 8.
  const std::pair<const char*, const char*> cases[] = {
      {"Tilhunt.BLT", "TilhuntG.BLT"},    {"\\PCB\\GEN\\BLT12", "\\PCB\\GEN\\BLT12G"},
      {"ABCDEFGH.TXT", "ABCDEFGG.TXT"},   {"ABCDEFGH", "ABCDEFGG"},
      {"ABCDEFGHIJ", "ABCDEFGG"},         {"LONGERNAME.TXT", "LONGERNAMEG.TXT"},
      {"/bbs/gen/blt7", "/bbs/gen/blt7G"}, {"/bbs/v1.2/topten", "/bbs/v1.2/toptenG"},
      {"C:ABCDEFGH", "C:ABCDEFGG"},       {"A.B.C", "AG.B.C"},
      {"", "G"},
  };
  for (const auto& [plain, graphics] : cases) EXPECT_EQ(GraphicsBulletinName(plain), graphics) << plain;
}

TEST_F(BulletinTest, DamagedAndShortScoreFiles) {
  // Under 10 bytes: recreated by the next score.
  dir_.Write("Tilhunt.BUL", "garbage\r\n");
  // "garbage" and its CR LF are 9 bytes, just under the limit of 10, so the list starts afresh
  // with this score.
  AddScore(100);
  EXPECT_EQ(dir_.Read("Tilhunt.BUL").substr(0, 31), "Tilhunt.BLT\r\n 100 ,John Smith\r\n");

  // Ten bytes or more but fewer than 11 lines: a run-time failure, and nothing is rewritten.
  const std::string shortFile = Lines({"Tilhunt.BLT", " 100 ,John Smith"});
  dir_.Write("Tilhunt.BUL", shortFile);
  try {
    AddScore(200);
    ADD_FAILURE() << "a short score file must fail";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, gatehouse::ERR_INPUT_PAST_END);
    EXPECT_EQ(e.locationNumber, BULLETIN_LOCATION);
  }
  // The failure must come before any writing: a list rebuilt from 2 of its 11 lines would lose the
  // other places.
  EXPECT_EQ(dir_.Read("Tilhunt.BUL"), shortFile);
}

TEST_F(BulletinTest, ShowTopTenWithoutAWholeBulletinFails) {
  // This creates a whole score file, so that ShowTopTen gets as far as the bulletin and fails
  // there.
  AddScore(0);
  const std::pair<const char*, int16_t> cases[] = {
      {nullptr, gatehouse::ERR_FILE_NOT_FOUND},
      {"only\r\nthirteen\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nlines\r\n", gatehouse::ERR_INPUT_PAST_END},
  };
  // Fourteen lines are needed. A missing bulletin gives the error for a missing file, one of 13
  // lines the error for reading past the end.
  for (const auto& [bulletin, number] : cases) {
    std::filesystem::remove(dir_.Path("Tilhunt.BLT"));
    if (bulletin) dir_.Write("Tilhunt.BLT", bulletin);
    try {
      ShowTopTen(false);
      ADD_FAILURE() << "shown without a whole bulletin";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.errorNumber, number);
      EXPECT_EQ(e.locationNumber, BULLETIN_LOCATION);
    }
  }
}

TEST_F(BulletinTest, ShowTopTenShowsTheFirstFourteenLinesInColour) {
  // Names start in column 15, so one of 43 letters ends in column 57, the first of the score's
  // columns. That moves its score to the next line and the places after it down by one.
  dir_.Write("Tilhunt.BUL", ScoreFile("Tilhunt.BLT", {{450, "Mary"}, {100, std::string(43, 'x')}, {0, "NO NAME"},
                                                      {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"},
                                                      {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"}}));
  // The score changes no place, but the call draws the bulletins from the list just written.
  AddScore(0);
  LocalTypes("\r\r");  // Enter alone shows the list; the second ends the pause
  ShowTopTen(true);
  auto& screen = gatehouse::platform::LocalScreen();
  EXPECT_EQ(screen.RowText(1).substr(0, 51), "                            Tilehunt Top Ten Scores");
  // Title, date, rule, first place and the other places each have a colour: 15, 10, 14, 12 and 11.
  // The column read is the first one with text.
  EXPECT_EQ(screen.At(1, 29).attr, gatehouse::platform::MakeAttribute(15, 0));
  EXPECT_EQ(screen.At(2, 23).attr, gatehouse::platform::MakeAttribute(10, 0));
  EXPECT_EQ(screen.At(3, 1).attr, gatehouse::platform::MakeAttribute(14, 0));
  EXPECT_EQ(screen.At(4, 12).attr, gatehouse::platform::MakeAttribute(12, 0));
  EXPECT_EQ(screen.At(5, 12).attr, gatehouse::platform::MakeAttribute(11, 0));
  EXPECT_EQ(screen.RowText(5).substr(0, 15), "           2. x");
  // Offset 56 is column 57, so this is the score field, 10 wide, on a line without a name.
  EXPECT_EQ(screen.RowText(6).substr(56, 10), "       100");
  // Line 14 is entry 10 now; the closing rule stays unshown.
  EXPECT_EQ(screen.RowText(14).substr(0, 22), "          10. NO NAME ");
  EXPECT_EQ(screen.At(14, 12).attr, gatehouse::platform::MakeAttribute(14, 0));
  EXPECT_EQ(screen.RowText(15).find('='), std::string::npos);
}

TEST_F(BulletinTest, ShowTopTenQuestionAndDamagedFile) {
  AddScore(0);
  for (const char* answer : {"n", "N"}) {
    // One key answers the question without Enter, and the title must then be missing from the
    // screen.
    LocalTypes(answer);
    ShowTopTen(true);
    EXPECT_EQ(gatehouse::platform::LocalScreen().RowText(11).substr(16, 48),
              "Would you like to see the Top Ten List? [Y/n] > ");
    EXPECT_EQ(gatehouse::platform::LocalScreen().RowText(1).find("Top Ten Scores"), std::string::npos);
  }

  // Three bytes are too few for a score file. ShowTopTen deletes it and says so to the caller,
  // where AddScore would start a new list.
  dir_.Write("Tilhunt.BUL", "bad");
  LocalTypes("\r");
  ShowTopTen(false);
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Tilhunt.BUL")));
  auto& screen = gatehouse::platform::LocalScreen();
  const std::string sorry = "Sorry, couldn't find the Top Ten List!";
  // The text stands one column left of the centre: for 38 characters the offset is (80 - 38) / 2 -
  // 1 = 20.
  EXPECT_EQ(screen.RowText(3).substr((80 - sorry.size()) / 2 - 1, sorry.size()), sorry);
}

TEST(BoardTag, TheBoardIsCutToTheLimit) {
  EXPECT_EQ(WithBoardTag("Ann", "Dark Realm", 43), "Ann [Dark Realm]");
  // The limit covers the whole result. A blank and two brackets take 3 characters, so "Ann" within
  // 12 leaves 6 for the board, "Dark R". "Annabelle" with those 3 is already over 10, and the tag
  // is left out altogether.
  EXPECT_EQ(WithBoardTag("Ann", "Dark Realm", 12), "Ann [Dark R]");
  EXPECT_EQ(WithBoardTag("Ann", "Dark Realm", 10), "Ann [Dark]");  // a blank at the cut goes
  EXPECT_EQ(WithBoardTag("Annabelle", "Dark Realm", 10), "Annabelle");
  EXPECT_EQ(WithBoardTag("Ann", "", 43), "Ann");
}

// With a league the scores above 0 also go into its journal, and its bulletin follows the top
// ten; without one (no hooks) neither happens and the top ten's files are what they were.
TEST_F(BulletinTest, LeagueJournalAndBulletin) {
  // The hooks outlive the test, so a destructor clears them, which also works when the test leaves
  // early through an exception.
  struct ResetHooks {
    ~ResetHooks() { SetLeagueHooks({}); }
  } reset;
  doorState.userName = "JOHN SMITH";
  AddScore(150);
  const std::string withoutLeague = dir_.Read("Tilhunt.BUL");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("League.JNL")));

  // The second run must start without a list, as the first did, for the two score files to be
  // comparable.
  std::filesystem::remove(dir_.Path("Tilhunt.BUL"));
  SetLeagueHooks({.journalPath = "League.JNL", .bulletinPath = "League.BLT"});
  AddScore(150);
  // The 0 must leave no line in the journal, which is why the journal below holds the 150 alone.
  AddScore(0);
  EXPECT_EQ(dir_.Read("Tilhunt.BUL"), withoutLeague);
  // The clock is pinned, so the date taken here is the same one AddScore wrote.
  EXPECT_EQ(dir_.Read("League.JNL"), LeagueJournalLine(gatehouse::platform::Now(), 150, "John Smith"));
  EXPECT_EQ(LeagueJournalLine({.year = 2027, .month = 1, .day = 3}, 350, "Ann"), "2027-01-03 350 Ann\r\n");

  LocalTypes("\r");  // no league bulletin yet: the top ten alone
  ShowTopTen(false);
  ScoreTable league;
  // Places count from 1, as in the bulletin. Place 1 gets its real name and score below.
  for (int place = 1; place <= TOP_TEN_PLACES; ++place) league.names[place] = "NO NAME";
  league.scores[1] = 500;
  league.names[1] = "Ann [Dark Realm]";
  // One call writes both bulletins; the graphics name is made from the plain one, League.BLT
  // giving LeagueG.BLT.
  WriteBulletinPair("League.BLT", "Word League Top Ten", league);
  EXPECT_NE(dir_.Read("LeagueG.BLT").find(" 1. Ann [Dark Realm]"), std::string::npos);
  // There are two lists now, each with its own pause, so two Enters are needed. The league's
  // bulletin comes last and is the one left on the screen.
  LocalTypes("\r\r");
  ShowTopTen(false);
  auto& screen = gatehouse::platform::LocalScreen();
  EXPECT_EQ(screen.RowText(1).substr(0, 49), "                              Word League Top Ten");
  EXPECT_EQ(screen.RowText(4).substr(0, 27), "           1. Ann [Dark Rea");
}

// Scores are handed in through the lock file, and whoever holds the lock enters them: one
// left there by a node that ended before its turn is entered by the next update, as is a
// hand-in file an older version left; one still being written (no line end yet) is left
// alone.
TEST_F(BulletinTest, ScoresHandedInByOtherNodesAreEntered) {
  // A waiting score is a line that starts with +, followed by a mark, the score and the name, and
  // ends with the byte 1E.
  dir_.Write("Tilhunt.LCK", "\r\n+abcdefgh  300 ,PAT DOE\x1e\r\n");
  std::filesystem::permissions(dir_.Path("Tilhunt.LCK"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  dir_.Write(".Tilhunt.ADD.abcdef", " 250 ,MARY JONES\r\n");
  dir_.Write(".Tilhunt.ADD.ghijkl", " 900 ,HALF WRITT");
  doorState.userName = "JOHN SMITH";
  // A single call enters three scores: its own, the one in the lock file and the one in the
  // finished hand-in file. Names handed in as capitals are written like the caller's own.
  AddScore(100);
  EXPECT_EQ(dir_.Read("Tilhunt.BUL"), ScoreFile("Tilhunt.BLT", {{300, "Pat Doe"}, {250, "Mary Jones"}, {100, "John Smith"},
                                                               {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"},
                                                               {0, "NO NAME"}, {0, "NO NAME"}, {0, "NO NAME"},
                                                               {0, "NO NAME"}}));
  // A plus at the start of a line marks a score still to be entered. If it stayed, the next update
  // would enter it again.
  EXPECT_EQ(dir_.Read("Tilhunt.LCK").find("\n+"), std::string::npos) << "a score left waiting";
  EXPECT_FALSE(std::filesystem::exists(dir_.Path(".Tilhunt.ADD.abcdef")));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path(".Tilhunt.ADD.ghijkl")));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path(".")))
    if (entry.path().filename().string().starts_with(".Tilhunt.ADD.")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{".Tilhunt.ADD.ghijkl"}) << "the caller's own request was removed";
}

// Nodes finishing at the same moment: every score must arrive, and a reader must only ever
// see whole files.
TEST_F(BulletinTest, ConcurrentScoresAreNeitherLostNorTorn) {
  // Twice as many writers as places, so half of the scores must drop out as well.
  constexpr int WRITERS = 20;
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  // A read from the pipe returns only when every write end is closed. Each child therefore closes
  // its own copy first; with that copy open it would wait for itself for ever.
  auto waitForGate = [&] {
    close(gate[1]);
    char c;
    (void)!read(gate[0], &c, 1);
  };

  std::vector<pid_t> writers;
  for (int i = 0; i < WRITERS; ++i) {
    // Separate processes are used because each needs its own doorState and has to compete for the
    // files as a real node does.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      waitForGate();
      doorState.userName = "CALLER " + std::to_string(i);
      int status = 0;
      // No exception may leave the child, or it would carry on as a second test runner. _exit also
      // skips the destructors, so the temporary directory is not removed under the other
      // processes.
      try {
        AddScore(100 + 10 * i);
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    writers.push_back(pid);
  }

  const std::string done = dir_.Path("writers.done");
  // The reader is started before the gate opens, so it watches the files from the first write on.
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    waitForGate();
    int torn = 0;
    const std::pair<const char*, long> files[] = {{"Tilhunt.BUL", 11}, {"Tilhunt.BLT", 14}, {"TilhuntG.BLT", 14}};
    // The reader stops at the marker file. The limit on passes ends it even if the marker never
    // comes, for instance when the parent stops early.
    for (int pass = 0; pass < 200000 && !std::filesystem::exists(done); ++pass) {
      for (const auto& [name, lineCount] : files) {
        if (!std::filesystem::exists(dir_.Path(name))) continue;  // not written yet
        std::string bytes = dir_.Read(name);
        // Whole files have a fixed number of lines, because these names are too short to push a
        // score onto a line of its own. A file caught half written would lack lines or the last CR
        // LF.
        if (!bytes.ends_with("\r\n") || std::count(bytes.begin(), bytes.end(), '\n') != lineCount) ++torn;
      }
    }
    _exit(torn == 0 ? 0 : 1);
  }

  close(gate[0]);
  close(gate[1]);  // opens the gate for everyone at once
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The marker is written only after all writers have ended, so the reader checks files for as
  // long as they can change.
  dir_.Write("writers.done", "");
  int readerStatus = 0;
  ASSERT_EQ(waitpid(reader, &readerStatus, 0), reader);
  EXPECT_TRUE(WIFEXITED(readerStatus) && WEXITSTATUS(readerStatus) == 0) << "a reader saw a torn file";

  Entries best;
  // The scores run from 100 to 290, and the ten best are 290 down to 200, from callers 19 to 10.
  // One lost update among these would leave a gap that a lower score fills.
  for (int i = WRITERS - 1; i >= WRITERS - 10; --i) best.emplace_back(100 + 10 * i, "Caller " + std::to_string(i));
  EXPECT_EQ(dir_.Read("Tilhunt.BUL"), ScoreFile("Tilhunt.BLT", best));
}

}  // namespace
}  // namespace tilehunt
