// `tilehunt league send`: the scores the door journalled since the last send, as one signed
// file queued for the hub.
#include "services/league.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/textcase.h"
#include "platform/atomicfile.h"
#include "services/leaguework.h"

namespace gatehouse {

using namespace leaguework;

namespace {

constexpr std::string_view SENT_STATE = "League.SNT";
// One send reads at most this much of the journal; the rest goes with the next send.
constexpr size_t JOURNAL_READ_LIMIT = 4 << 20;
// A journal read this far is set aside after a send, and a new one started.
constexpr int64_t JOURNAL_SET_ASIDE_FROM = 1 << 20;

// A journal line as the door writes it: date, score, name. Lines that are not are passed over.
std::optional<LeagueScore> JournalScore(std::string_view line) {
  size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string date(line.substr(0, first));
  std::string number(line.substr(first + 1, second - first - 1));
  std::string name = TrimBlanks(ControlBytesBlanked(line.substr(second + 1).substr(0, LEAGUE_NAME_LIMIT)));
  if (!ValidLeagueDate(date) || !ValidLeagueName(name) || number.empty() || number.size() > 10 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  long long score = std::stoll(number);
  if (score <= 0 || score > INT32_MAX) return std::nullopt;
  return LeagueScore{date, static_cast<int32_t>(score), name};
}

// The best score of each player in each month, gathered from the journals' new lines.
struct NewScores {
  std::vector<LeagueScore> scores;
  std::map<std::string, size_t> best;  // month and upper-case name -> place in scores
};

// Gathers the journal's lines past offset (whole lines only; a line still being written waits
// for the next send); offset moves past what was read. False when the journal cannot be read.
bool ReadJournal(const std::string& path, int64_t& offset, NewScores& found) {
  int64_t length = 0;
  int error = platform::FileLength(path, length);
  if (error == ENOENT) return true;
  // A journal shorter than the state says is a new one (set aside after a crash left the
  // state behind): it is read from its start.
  if (error == 0 && length < offset) offset = 0;
  std::string bytes;
  if (error == 0) error = platform::ReadAt(path, offset, JOURNAL_READ_LIMIT, bytes);
  if (error != 0) {
    Complain(path + ": " + std::strerror(error));
    return false;
  }
  size_t at = 0;
  for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
    std::optional<LeagueScore> score = JournalScore(std::string_view(bytes).substr(at, end - at));
    if (!score) continue;
    std::string key = score->date.substr(0, 7) + " " + UpperCase(score->name);
    auto known = found.best.find(key);
    if (known == found.best.end()) {
      if (found.scores.size() == LEAGUE_SCORES_LIMIT) break;  // the rest goes with the next send
      found.best.emplace(key, found.scores.size());
      found.scores.push_back(std::move(*score));
    } else if (found.scores[known->second].score < score->score) {
      found.scores[known->second] = std::move(*score);
    }
  }
  offset += static_cast<int64_t>(at);
  return true;
}

}  // namespace

int SendLeagueScores(const LeagueConfig& config, std::FILE* out) {
  platform::JobLock lock(JOB_LOCK);
  if (!Held(lock)) return 1;
  std::map<std::string, int64_t> numbers;
  if (!ReadNumbers(SENT_STATE, numbers)) return 1;
  // The journal set aside by the last send first: a node's append that was under way then
  // lands there, after what was sent.
  const std::string setAside = config.journal + ".1";
  int64_t setAsideOffset = numbers["set-aside-offset"];
  int64_t offset = numbers["offset"];
  NewScores found;
  bool hadSetAside = platform::FileExists(setAside);
  if ((hadSetAside && !ReadJournal(setAside, setAsideOffset, found)) || !ReadJournal(config.journal, offset, found))
    return 1;
  if (found.scores.empty()) {
    if (out) std::fprintf(out, "league send: no new scores\n");
    return 0;
  }
  LeagueScoreFile file{.league = config.league, .from = config.address, .board = config.board,
                       .sequence = numbers["sequence"] + 1, .made = MadeNow(), .scores = std::move(found.scores)};
  bool ok = true;
  std::string text = SignedText(LeagueScoreFileBody(file), config, ok);
  if (!ok) return 1;
  std::string name = "tl" + AddressKey(config.address) + "-" + SequenceText(file.sequence) + ".tls";
  // The number is taken before the file is queued: a send that dies after queueing it never
  // leaves the next one to reuse it (the hub would refuse that file as a repeat). The scores go
  // again with the next number then, which changes nothing at the hub.
  if (!WriteNumbers(SENT_STATE, {{"sequence", file.sequence},
                                 {"offset", numbers["offset"]},
                                 {"set-aside-offset", numbers["set-aside-offset"]}}) ||
      !Queue(config, config.hub, name, text))
    return 1;
  // A journal grown long is set aside once sent, and the door starts a new one; the next send
  // reads what reached the old one after this and removes it.
  if (hadSetAside) (void)platform::RemoveFile(setAside);
  int64_t setAsideAt = 0;
  if (offset >= JOURNAL_SET_ASIDE_FROM && platform::MoveFileNoReplace(config.journal, setAside) == 0) {
    setAsideAt = offset;
    offset = 0;
  }
  if (!WriteNumbers(SENT_STATE, {{"sequence", file.sequence}, {"offset", offset}, {"set-aside-offset", setAsideAt}}))
    return 1;
  if (out)
    std::fprintf(out, "league send: sequence %lld, %zu scores, queued for %s\n", static_cast<long long>(file.sequence),
                 file.scores.size(), FtnAddressText(config.hub).c_str());
  return 0;
}

}  // namespace gatehouse
