// The top ten: the score file, the plain bulletin and the graphics bulletin.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.h"

namespace tilehunt {

inline constexpr int TOP_TEN_PLACES = 10;
// Location number of the bulletin files in the error trap.
inline constexpr int16_t BULLETIN_LOCATION = 9910;

// Places 1 to 10, best first; index 0 is not used. The names point into text (the score file
// as read) or into the table's own copies, so a table is never copied.
struct ScoreTable {
  ScoreTable() = default;
  ScoreTable(const ScoreTable&) = delete;
  ScoreTable& operator=(const ScoreTable&) = delete;

  // A name that the table keeps for as long as it lives.
  std::string_view Keep(std::string name) { return kept.emplace_back(std::move(name)); }

  std::array<int32_t, TOP_TEN_PLACES + 1> scores{};
  std::array<std::string_view, TOP_TEN_PLACES + 1> names;
  std::string text;
  std::deque<std::string> kept;
};

// programShortName, trimmed, and ".BUL", in directory (empty, or ending in "/").
std::string ScoreFileName(std::string_view directory = {});
// The lock file that every node holds while it updates the three files.
std::string ScoreLockName(std::string_view directory = {});

// Deletes a damaged score file (under 10 bytes), creates a missing one (whose bulletin is in
// the same directory), and reads it.
void ReadScores(std::string& scoreFileName, ScoreTable& table, std::string_view directory = {});

// The board a caller came from, when a service that serves many boards started the call:
// TILEHUNT_BOARD is its tag, shown after the caller's name in the top ten ("Ann [TH]"), and
// TILEHUNT_BOARD_SCORES the directory of the board's own list and bulletins.
struct CallerBoard {
  std::string tag;
  std::string scoreDirectory;
};
CallerBoard CallerBoardFromEnvironment();
// A player's name with the board they play on, as lists that gather players from several
// boards show it: "Ann [TH]". The board is cut so that the whole stays within limit bytes
// (the name itself is never cut, and an empty board adds nothing).
std::string WithBoardTag(std::string_view name, std::string_view board, size_t limit = std::string_view::npos);

// Between the caller's name and the board's tag in a hand-in line: a byte no name keeps.
inline constexpr char BOARD_SEPARATOR = '\x7f';

// Enters the score under the caller's name when it is good enough, and rewrites the files:
// the shared list, and the caller's board's own list when there is one.
// False when the list cannot be shown as up to date: the top-ten lock was refused (logged),
// or the wait for it ended (a hang-up, or a turn held past the wait's limit: logged) with the
// score left handed in for the next node to enter. A hang-up then ends the call at once.
bool AddScore(int32_t newScore);
// Where the plain bulletin goes: the score file's first line is the sysop's choice, but only
// while no user but the door's own (or root) can change the score file, since whoever can
// would aim the door's writes at any file they like. Otherwise the bulletin is the program's
// own name + ".BLT" beside the score file, and the error log says why.
std::string BulletinPath(const std::string& scoreFileName, const std::string& firstLine);
// Rewrites the plain bulletin, the score file (its first line as given) and the graphics
// bulletin.
void WriteBulletins(const std::string& scoreFileName, const std::string& plainBulletinName,
                    const ScoreTable& table);
// Shows the plain bulletin in colour; askFirst: the caller is asked whether to see it.
// With a league, its bulletin follows once it exists.
void ShowTopTen(bool askFirst);
// "Sorry, couldn't find the Top Ten List!" and the pause after it.
void ShowTopTenMissing();

// What a league adds to the door; set before the call starts, empty paths without a league.
// journalPath: every score above 0 a visit submits is appended there, one line (the date as
// yyyy-mm-dd, the score, the name as the top ten writes it). bulletinPath: a plain bulletin
// shown after the top ten.
struct LeagueHooks {
  std::string journalPath;
  std::string bulletinPath;
};
void SetLeagueHooks(LeagueHooks hooks);
// A journal line: "2027-01-03 150 John Smith" and CR LF.
std::string LeagueJournalLine(const gatehouse::platform::LocalTime& when, int32_t score, std::string_view name);

// Writes a plain and a graphics bulletin in the top ten's layout (the graphics one named by
// GraphicsBulletinName), with this title and the table's ten places.
void WriteBulletinPair(const std::string& plainPath, const std::string& title, const ScoreTable& table);

// The graphics bulletin's path: the plain one's file name with a "G" worked in.
std::string GraphicsBulletinName(std::string_view plainBulletinName);

}  // namespace tilehunt
