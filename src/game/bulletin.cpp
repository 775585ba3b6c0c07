#include "game/bulletin.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "core/namecase.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/textcase.h"
#include "door/call.h"
#include "door/link.h"
#include "game/game.h"
#include "platform/atomicfile.h"
#include "platform/explain.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/screen.h"

using namespace gatehouse;

namespace tilehunt {

namespace {

constexpr int64_t DAMAGED_BELOW = 10;
constexpr size_t SCORE_FILE_LINES = TOP_TEN_PLACES + 1;
constexpr size_t BULLETIN_LINES = 14;
constexpr const char* CRLF = "\r\n";

// A text file with fewer lines than the door reads.
[[noreturn]] void TooFewLines(std::string_view what, std::string_view path, size_t lines, size_t needed) {
  throw RuntimeError(ERR_INPUT_PAST_END,
                     FileFailureReason(what, path, 0) + " has " + std::to_string(lines) + " lines; it needs " +
                         std::to_string(needed),
                     BULLETIN_LOCATION);
}

// The first lines of a text file (CR LF ends; a lone CR or LF ends a line too).
std::vector<std::string> ReadLines(const std::string& path, size_t maxLines) {
  std::string bytes;
  CheckFileResult(platform::ReadWholeFile(path, bytes), "reading", path, false, BULLETIN_LOCATION);
  return SplitTextLines(bytes, static_cast<int>(maxLines));
}

void Replace(const std::string& path, const std::string& bytes,
             platform::Durability durability = platform::Durability::Synced) {
  CheckFileResult(platform::ReplaceFile(path, bytes, durability), "writing", path, true, BULLETIN_LOCATION);
}

// An entry line: the score is the number the text before the first comma starts with, blanks
// ignored; the name is everything after that comma. The name points into the line, or into a
// copy the table keeps where the line's had to be mended.
void ParseEntry(std::string_view line, int32_t& score, std::string_view& name, ScoreTable& table) {
  size_t comma = line.find(',');
  if (comma == std::string::npos) {
    score = 0;
    name = {};
    return;
  }
  std::string number;
  for (char c : line.substr(0, comma))
    if (c != ' ') number += c;
  score = RoundToInt32(NumberValue(number));
  // A control byte in an old file's name (or a hand-in of an older door) never reaches a bulletin.
  name = line.substr(comma + 1);
  if (HasControlBytes(name)) name = table.Keep(ControlBytesBlanked(name));
}

// A number as a line of the score file shows it: a blank before values of 0 and above.
std::string SignedNumber(int32_t value) { return (value >= 0 ? " " : "") + std::to_string(value); }

std::string ScoreField(int32_t score) {
  std::string digits = std::to_string(score);
  return digits.size() >= 10 ? digits : std::string(10 - digits.size(), ' ') + digits;
}

std::string Centred(const std::string& text) {
  size_t pad = text.size() < 80 ? (80 - text.size()) / 2 : 0;
  return std::string(pad, ' ') + text;
}

void AppendEntryText(std::string& out, int place, std::string_view name) {
  out += SignedNumber(place);
  out += ". ";
  out += name;
}

size_t EntryTextLength(int place, std::string_view name) { return SignedNumber(place).size() + 2 + name.size(); }

// Room for the files' fixed parts besides the names.
size_t NamesLength(const ScoreTable& table) {
  size_t length = 0;
  for (int place = 1; place <= TOP_TEN_PLACES; ++place) length += table.names[place].size();
  return length;
}
constexpr size_t FIXED_PART_ROOM = 2048;

struct BulletinHeader {
  std::string title, updated;
};

// One date and time for both bulletins.
BulletinHeader HeaderNow(std::string title) {
  platform::LocalTime now = platform::Now();
  return {.title = std::move(title),
          .updated = "Last updated on " + platform::DateText(now) + " at " + platform::TimeText(now).substr(0, 5)};
}

LeagueHooks leagueHooks;

// The first 14 lines of a bulletin, in the graphics bulletin's colours, then the pause.
void ShowBulletinLines(const std::string& path) {
  ClearScreen(0);
  std::vector<std::string> lines = ReadLines(path, BULLETIN_LINES);
  if (lines.size() < BULLETIN_LINES) TooFewLines("bulletin", path, lines.size(), BULLETIN_LINES);
  for (size_t i = 0; i < BULLETIN_LINES; ++i) {
    int16_t colour = i == 0 ? 15 : i == 1 ? 10 : i == 2 || i == 13 ? 14 : i == 3 ? 12 : 11;
    ShowText({.text = lines[i], .foreground = colour, .background = 0, .newLineAfter = true});
  }
  PressEnter();
}

// The three files are made one after another in one buffer, out (emptied first): a large
// list is laid out in memory once, not three times.
void PlainBulletin(const ScoreTable& table, const BulletinHeader& header, std::string& out) {
  const std::string rule(79, '=');
  out.clear();
  out.reserve(NamesLength(table) + FIXED_PART_ROOM);
  out += Centred(header.title) + CRLF + Centred(header.updated) + CRLF + rule + CRLF;
  for (int place = 1; place <= TOP_TEN_PLACES; ++place) {
    // The entry text starts at column 11 (10 for the tenth, so the dots line up) and the
    // score at column 57; a text that runs past column 56 pushes the score onto a new line.
    size_t lineStart = out.size();
    out.append(place == TOP_TEN_PLACES ? 9 : 10, ' ');
    AppendEntryText(out, place, table.names[place]);
    size_t length = out.size() - lineStart;
    if (length > 56) {
      out += CRLF;
      out.append(56, ' ');
    } else {
      out.append(56 - length, ' ');
    }
    out += ScoreField(table.scores[place]);
    out += CRLF;
  }
  out += rule;
  out += CRLF;
}

std::string Colour(int foreground) { return "\x1b[1;" + std::to_string(foreground) + ";40m"; }
std::string Forward(long columns) { return "\x1b[" + std::to_string(columns) + "C"; }

void GraphicsBulletin(const ScoreTable& table, const BulletinHeader& header, std::string& out) {
  auto pad = [](const std::string& text) { return static_cast<long>(text.size() < 80 ? (80 - text.size()) / 2 : 0); };
  const std::string rule = Colour(33) + std::string(79, '\xCD') + CRLF;
  out.clear();
  out.reserve(NamesLength(table) + FIXED_PART_ROOM);
  out += Colour(37) + Forward(pad(header.title)) + header.title + CRLF;
  out += Colour(32) + Forward(pad(header.updated)) + header.updated + CRLF;
  out += rule;
  for (int place = 1; place <= TOP_TEN_PLACES; ++place) {
    std::string colour = Colour(place == 1 ? 31 : 36);
    bool tenth = place == TOP_TEN_PLACES;
    // The gap is written as computed, even when a long name makes it 0 or negative.
    long gap = (tenth ? 50 : 49) - static_cast<long>(EntryTextLength(place, table.names[place]));
    out += colour + Forward(tenth ? 10 : 11);
    AppendEntryText(out, place, table.names[place]);
    out += colour + Forward(gap) + ScoreField(table.scores[place]) + CRLF;
  }
  out += rule;
}

void ScoreFileText(const std::string& plainBulletinName, const ScoreTable& table, std::string& out) {
  out.clear();
  out.reserve(plainBulletinName.size() + NamesLength(table) + FIXED_PART_ROOM);
  out += plainBulletinName + CRLF;
  for (int place = 1; place <= TOP_TEN_PLACES; ++place) {
    out += SignedNumber(table.scores[place]) + " ,";
    out += table.names[place];
    out += CRLF;
  }
}

// Under 10 bytes the score file counts as damaged.
bool ScoreFileDamaged(const std::string& path) {
  int64_t length = 0;
  return platform::FileLength(path, length) == 0 && length < DAMAGED_BELOW;
}

void RemoveScoreFile(const std::string& path) {
  CheckFileResult(platform::RemoveFile(path), "removing", path, false, BULLETIN_LOCATION);
}

}  // namespace

std::string ScoreFileName(std::string_view directory) {
  return std::string(directory) + TrimBlanks(doorState.programShortName) + ".BUL";
}

std::string ScoreLockName(std::string_view directory) {
  return std::string(directory) + TrimBlanks(doorState.programShortName) + ".LCK";
}

std::string GraphicsBulletinName(std::string_view plain) {
  // The directory part ends with the last "\" or "/" (or a drive's ":"), and keeps it.
  size_t split = plain.find_last_of("\\/:");
  size_t fileStart = split == std::string_view::npos ? 0 : split + 1;
  std::string directory(plain.substr(0, fileStart));
  std::string file(plain.substr(fileStart));
  size_t dot = file.find('.');
  if (dot != std::string::npos) {
    std::string before = dot + 1 == 9 ? file.substr(0, 7) : file.substr(0, dot);
    return directory + before + "G" + file.substr(dot);
  }
  return directory + (file.size() >= 8 ? file.substr(0, 7) : file) + "G";
}

void ReadScores(std::string& scoreFileName, ScoreTable& table, std::string_view directory) {
  scoreFileName = ScoreFileName(directory);
  // Read once: what is found is what the list is made from, also when it was just created.
  std::string& bytes = table.text;
  table.kept.clear();
  int error = platform::ReadWholeFile(scoreFileName, bytes);
  if (error == 0 && bytes.size() < DAMAGED_BELOW) {
    RemoveScoreFile(scoreFileName);
    error = ENOENT;
  }
  if (error == ENOENT) {
    bytes = std::string(directory) + doorState.programShortName + ".BLT" + CRLF;
    for (int place = 1; place <= TOP_TEN_PLACES; ++place) bytes += std::string("0,NO NAME") + CRLF;
    Replace(scoreFileName, bytes);
  } else if (error != 0) {
    CheckFileResult(error, "reading the score file", scoreFileName, false, BULLETIN_LOCATION);
  }
  std::vector<std::string_view> lines = SplitTextLineViews(bytes, SCORE_FILE_LINES);
  if (lines.size() < SCORE_FILE_LINES) TooFewLines("score file", scoreFileName, lines.size(), SCORE_FILE_LINES);
  game.bulletinName = lines[0];
  for (int place = 1; place <= TOP_TEN_PLACES; ++place)
    ParseEntry(lines[static_cast<size_t>(place)], table.scores[place], table.names[place], table);
}

namespace {

// A score that an older door handed in as a file of its own: the score and the caller's name
// (as the drop file gave it) in the form of an entry line of the score file. Scores are now
// handed in through the lock (platform::TurnLock) in the same form.
std::string RequestPrefix() { return "." + TrimBlanks(doorState.programShortName) + ".ADD."; }

// Places one score in the list by the top-ten rule.
// The same name in upper case; upper case keeps every byte's place, so nothing is converted
// whole (names may be long, and are compared ten times for every score entered). Stretches
// that are equal as they stand are passed over in blocks.
bool SameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  constexpr size_t BLOCK = 64;
  for (size_t i = 0; i < a.size(); i += BLOCK) {
    size_t n = std::min(BLOCK, a.size() - i);
    if (std::memcmp(a.data() + i, b.data() + i, n) == 0) continue;
    for (size_t j = i; j < i + n; ++j)
      if (UpperCaseByte(static_cast<unsigned char>(a[j])) != UpperCaseByte(static_cast<unsigned char>(b[j])))
        return false;
  }
  return true;
}

// The name an entry shows: the caller's, capitalised, and the board's tag as the board gave
// it, never re-cased.
std::string EntryName(std::string_view userName, std::string_view board) {
  std::string name(userName);
  ProperCaseName(name);
  return WithBoardTag(name, board);
}

void PlaceScore(ScoreTable& table, int32_t newScore, std::string_view userName, std::string_view board) {
  // Capitals change no byte's place, so the caller's entry is found by its shown name.
  std::string name = EntryName(userName, board);
  int limit = TOP_TEN_PLACES;
  for (int place = 1; place <= TOP_TEN_PLACES; ++place) {
    if (!SameNameAnyCase(table.names[place], name)) continue;
    if (table.scores[place] >= newScore) return;
    limit = place;
    break;
  }
  int newPlace = 0;
  for (int place = 1; place <= TOP_TEN_PLACES && newPlace == 0; ++place)
    if (table.scores[place] < newScore) newPlace = place;
  if (newPlace == 0) return;
  // The entry at limit drops out: the caller's own lower score, or the tenth.
  for (int place = limit; place > newPlace; --place) {
    table.scores[place] = table.scores[place - 1];
    table.names[place] = table.names[place - 1];
  }
  table.scores[newPlace] = newScore;
  table.names[newPlace] = table.Keep(std::move(name));
}

// A holder asks for the scores handed in since its last look at most this often before it
// writes: every one that arrives before the files are written is entered by this turn
// instead of waiting for the next. (The lock's first answer already waits for a group that
// finishes together.)
constexpr int GATHERING_PASSES = 8;

// A hand-in line may end in BOARD_SEPARATOR and the caller's board tag.
void EnterEntry(ScoreTable& table, std::string_view line) {
  std::string_view board;
  if (size_t tab = line.find(BOARD_SEPARATOR); tab != std::string_view::npos) {
    board = line.substr(tab + 1);
    line = line.substr(0, tab);
  }
  int32_t score = 0;
  std::string_view name;
  ParseEntry(line, score, name, table);
  if (HasControlBytes(board)) board = table.Keep(ControlBytesBlanked(board));
  PlaceScore(table, score, name, board);
}

// Under the lock: every score handed in so far goes into the list, and the files are written
// once for all of them.
void EnterWaitingScores(platform::TurnLock& turn, std::string& scoreFileName, std::string_view directory) {
  ScoreTable table;
  ReadScores(scoreFileName, table, directory);
  std::vector<platform::TurnLock::HandIn> entered;
  // Look again after entering what was found, as long as more keep arriving: the last look
  // finds nothing new, so a lone node pays for one look more than it needs.
  for (int pass = 0; pass < GATHERING_PASSES; ++pass) {
    std::vector<platform::TurnLock::HandIn> found = turn.Waiting();
    if (found.empty()) break;
    for (platform::TurnLock::HandIn& handIn : found) {
      EnterEntry(table, handIn.text);
      handIn.text.clear();  // entered: only its place is needed now
      entered.push_back(std::move(handIn));
    }
  }
  // Scores an older door handed in as files of their own and never saw entered (a node that
  // ended before its turn). One still being written (no line end yet) is left to its node.
  platform::FileGroup leftOver(std::string(directory) + RequestPrefix());
  std::vector<std::string> leftOverEntered;
  for (const std::string& request : leftOver.Names()) {
    std::string bytes;
    int error = leftOver.Read(request, bytes);
    if (error == EPERM) {
      // Not the door's own: anyone could have put a score there.
      LogFailure(RuntimeError(ERR_PERMISSION_DENIED,
                              FileFailureReason("the score handed in as", request, 0) +
                                  " belongs to another user than the door's, or others may change it: removed "
                                  "without being entered",
                              BULLETIN_LOCATION));
      (void)leftOver.Remove(request);
      continue;
    }
    if (error != 0 || !bytes.ends_with(CRLF)) continue;
    std::string_view line = table.Keep(std::move(bytes));
    line.remove_suffix(2);
    EnterEntry(table, line);
    leftOverEntered.push_back(request);
  }
  WriteBulletins(scoreFileName, game.bulletinName, table);
  // The renames are on the disk before any score is marked done, so a node that finds its
  // score done knows it is safe without waiting for the disk itself. One that stays waiting
  // (a crash before the marking) is entered again later, which changes nothing.
  if (int error = platform::SyncDirectoryOf(scoreFileName))
    CheckFileResult(error, "syncing the directory of", scoreFileName, true, BULLETIN_LOCATION);
  turn.MarkDone(entered);
  for (const std::string& request : leftOverEntered) (void)leftOver.Remove(request);
}

void JournalForLeague(int32_t newScore) {
  std::string name = ControlBytesBlanked(doorState.userName);
  ProperCaseName(name);
  // The league misses this score when its journal cannot take it; the visit goes on.
  if (int error = platform::AppendToFile(leagueHooks.journalPath, LeagueJournalLine(platform::Now(), newScore, name)))
    LogFailure(RuntimeError(ErrorNumberFromErrno(error, true),
                            FileFailureReason("appending to", leagueHooks.journalPath, error), BULLETIN_LOCATION));
}

bool AddScoreTo(std::string_view directory, const std::string& entry) {
  // Nodes that finish at the same moment take turns under a lock, each reading the list the
  // one before it finished writing, so no score is lost. Each hands its score in first, and
  // the node that holds the lock enters every score handed in so far with one write: nodes
  // that arrive together wait for the disk once or twice, not once each, one after another,
  // and those whose scores another entered learn it when that node lets go.
  std::string scoreFileName = ScoreFileName(directory);
  const std::string lockName = ScoreLockName(directory);
  bool enteredByAnother = false;
  {
    platform::TurnLock turn(lockName, entry);
    using Outcome = platform::TurnLock::Outcome;
    switch (turn.outcome()) {
      case Outcome::HELD:
      case Outcome::DONE:
        break;
      case Outcome::FAILED:
        CheckFileResult(turn.error(), "the top-ten lock", lockName, true, BULLETIN_LOCATION);
        return false;  // not reached: the error is never 0 here
      case Outcome::REFUSED:
        LogFailure(RuntimeError(ERR_PERMISSION_DENIED,
                                FileFailureReason("the top-ten lock", lockName, 0) + ": " + turn.why() +
                                    "; no score is entered and the top ten is not shown",
                                BULLETIN_LOCATION));
        return false;
      case Outcome::HUNG_UP:
        // The score waits in the lock file for the next node's turn; the call ends here.
        CheckCarrierSignal();
        return false;
      case Outcome::TIMED_OUT:
        LogFailure(RuntimeError(ERR_DEVICE_TIMEOUT,
                                FileFailureReason("the top-ten lock", lockName, 0) + ": " + turn.why() +
                                    "; the score is handed in for the next node to enter, and the top ten is "
                                    "not shown",
                                BULLETIN_LOCATION));
        return false;
    }
    if (turn.madeOwnersOnlyFrom() != 0) {
      char mode[16];
      std::snprintf(mode, sizeof mode, "%03o", turn.madeOwnersOnlyFrom());
      LogNotice("the top-ten lock " + platform::FromRoot(lockName) + " had mode " + mode +
                ", which let other users hold the turn; the door made it 600");
    }
    enteredByAnother = turn.done();
    if (!enteredByAnother) {
      try {
        EnterWaitingScores(turn, scoreFileName, directory);
      } catch (...) {
        turn.Withdraw();  // a failed visit leaves no score behind
        throw;
      }
    }
  }
  if (enteredByAnother) {
    // the bulletin name as the other node wrote it. Files are replaced whole, so reading needs no
    // lock, and the nodes still waiting for the lock are not kept waiting for this.
    std::string bytes;
    if (platform::ReadWholeFile(scoreFileName, bytes) == 0) {
      std::vector<std::string_view> lines = SplitTextLineViews(bytes, 1);
      if (!lines.empty()) game.bulletinName = lines[0];
    }
  }
  return true;
}

}  // namespace

bool AddScore(int32_t newScore) {
  std::string entry = SignedNumber(newScore) + " ," + ControlBytesBlanked(doorState.userName);
  const CallerBoard board = CallerBoardFromEnvironment();
  if (!board.tag.empty()) entry += BOARD_SEPARATOR + board.tag;
  if (!AddScoreTo({}, entry)) return false;
  if (newScore > 0 && !leagueHooks.journalPath.empty()) JournalForLeague(newScore);
  if (board.scoreDirectory.empty()) return true;
  // The board's own list: the same entry, its own files; the list the caller is shown is the
  // shared one, up to date whatever became of the board's.
  const std::string shownBulletin = game.bulletinName;
  (void)AddScoreTo(board.scoreDirectory + "/", entry);
  game.bulletinName = shownBulletin;
  return true;
}

CallerBoard CallerBoardFromEnvironment() {
  return {.tag = ControlBytesBlanked(TrimBlanks(platform::EnvironmentValue("TILEHUNT_BOARD"))),
          .scoreDirectory = platform::EnvironmentValue("TILEHUNT_BOARD_SCORES")};
}

std::string BulletinPath(const std::string& scoreFileName, const std::string& firstLine) {
  // Beside the score file, wherever that is.
  const std::string own = scoreFileName.substr(0, scoreFileName.find_last_of('/') + 1) +
                          TrimBlanks(doorState.programShortName) + ".BLT";
  if (firstLine == own || !platform::OthersMayWrite(scoreFileName)) return firstLine;
  LogFailure(RuntimeError(ERR_PERMISSION_DENIED,
                          scoreFileName + " may be changed by users other than the door's, so its first line (" +
                              firstLine + ") is not followed: the bulletins are " + own + " beside it",
                          BULLETIN_LOCATION));
  return own;
}

void WriteBulletins(const std::string& scoreFileName, const std::string& plainBulletinName, const ScoreTable& table) {
  BulletinHeader header = HeaderNow(doorState.programName + " Top Ten Scores");
  // Only the score file waits for the disk: the bulletins are made from it afresh by every
  // AddScore, and every showing of the list comes after one, so a bulletin that a crash cut
  // short is whole again at the next visit. Readers never see half a file either way.
  const std::string plain = BulletinPath(scoreFileName, plainBulletinName);
  std::string out;
  PlainBulletin(table, header, out);
  Replace(plain, out, platform::Durability::Unsynced);
  ScoreFileText(plainBulletinName, table, out);
  Replace(scoreFileName, out);
  GraphicsBulletin(table, header, out);
  Replace(GraphicsBulletinName(plain), out, platform::Durability::Unsynced);
}

void ShowTopTenMissing() {
  NewLines(2);
  ShowText({.text = "Sorry, couldn't find the Top Ten List!", .foreground = 12, .background = 0, .beep = true,
            .newLineAfter = true, .centre = true});
  PressEnter();
}

void ShowTopTen(bool askFirst) {
  ClearScreen(0);
  if (askFirst) {
    ShowText({.text = "                Would you like to see the Top Ten List? [Y/n] > ", .foreground = 14,
              .background = 0, .row = 11, .column = 1});
    if (UpperCase(GetInput({.maxLength = 1, .echoForeground = 10, .echoBackground = 0, .hotKey = true, .echo = true})) ==
        "N")
      return;
  }

  const std::string scoreFileName = ScoreFileName();
  if (platform::FileExists(scoreFileName)) {
    if (ScoreFileDamaged(scoreFileName)) {
      RemoveScoreFile(scoreFileName);
      ShowTopTenMissing();
      return;
    }
    game.bulletinName = ReadLines(scoreFileName, 1).at(0);
  }

  ShowBulletinLines(BulletinPath(scoreFileName, game.bulletinName));
  if (!leagueHooks.bulletinPath.empty() && platform::FileExists(leagueHooks.bulletinPath))
    ShowBulletinLines(leagueHooks.bulletinPath);
}

std::string WithBoardTag(std::string_view name, std::string_view board, size_t limit) {
  std::string tagged(name);
  constexpr size_t BRACKETS = 3;  // " [" and "]"
  if (board.empty() || tagged.size() + BRACKETS >= limit) return tagged;
  std::string_view shown = board.substr(0, limit - tagged.size() - BRACKETS);
  while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
  if (shown.empty()) return tagged;
  tagged += " [";
  tagged += shown;
  tagged += "]";
  return tagged;
}

void SetLeagueHooks(LeagueHooks hooks) { leagueHooks = std::move(hooks); }

std::string LeagueJournalLine(const platform::LocalTime& when, int32_t score, std::string_view name) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", when.year, when.month, when.day);
  std::string line = std::string(date) + " " + std::to_string(score) + " ";
  line += name;
  return line + CRLF;
}

void WriteBulletinPair(const std::string& plainPath, const std::string& title, const ScoreTable& table) {
  BulletinHeader header = HeaderNow(title);
  std::string out;
  PlainBulletin(table, header, out);
  Replace(plainPath, out, platform::Durability::Unsynced);
  GraphicsBulletin(table, header, out);
  Replace(GraphicsBulletinName(plainPath), out, platform::Durability::Unsynced);
}

}  // namespace tilehunt
