#include "services/league.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <cstdio>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.h"
#include "core/textcase.h"
#include "game/bulletin.h"
#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/signing.h"
#include "platform/spool.h"

namespace gatehouse {

namespace {

constexpr const char* USAGE =
    "Usage: tilehunt league send      queue this board's new scores for the hub\n"
    "       tilehunt league hub       merge the members' files, queue the standing for each\n"
    "       tilehunt league receive   make the league bulletins from the hub's standing\n"
    "       tilehunt league keygen FILE   make a signing key pair: the secret key into FILE\n"
    "                                 (owner-only), the public key shown\n"
    "       tilehunt league key       show the public key of league.cfg's key file\n"
    "Each works in the door's directory (GATEHOUSE_HOME or the current one), where league.cfg is.\n";

constexpr std::string_view SENT_STATE = "League.SNT";
constexpr std::string_view GOT_STATE = "League.GOT";
constexpr std::string_view HUB_STATE = "League.HUB";
constexpr std::string_view JOB_LOCK = "League.LCK";
constexpr std::string_view HUB_STATE_HEADER = "TILEHUNT LEAGUE HUB 1";
// One send reads at most this much of the journal; the rest goes with the next send.
constexpr size_t JOURNAL_READ_LIMIT = 4 << 20;
// A journal read this far is set aside after a send, and a new one started.
constexpr int64_t JOURNAL_SET_ASIDE_FROM = 1 << 20;
// A board whose flag stays up this long (its mailer in a session with the hub) is tried
// again at the next run.
constexpr double BUSY_WAIT_SECONDS = 10;
constexpr double BUSY_LOOK_SECONDS = 0.1;
constexpr unsigned SPOOL_MODE = 0770;
// The entry text of a bulletin line stays short enough to keep the score on its line.
constexpr size_t TAGGED_NAME_LIMIT = 43;

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string DateOf(const platform::LocalTime& t) {
  return std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day);
}
std::string MadeNow() {
  platform::LocalTime t = platform::Now();
  return DateOf(t) + " " + Two(t.hour) + ":" + Two(t.minute);
}
std::string MonthNow() { return DateOf(platform::Now()).substr(0, 7); }

std::string AddressKey(const FtnAddress& a) {
  return std::to_string(a.zone) + "-" + std::to_string(a.net) + "-" + std::to_string(a.node) + "-" +
         std::to_string(a.point);
}

void Complain(const std::string& text) { std::fprintf(stderr, "tilehunt league: %s\n", text.c_str()); }

// The league's log: one line for each file taken or refused, and for each queue.
void Log(const LeagueConfig& config, const std::string& text) {
  platform::LocalTime t = platform::Now();
  std::string line = DateOf(t) + " " + Two(t.hour) + ":" + Two(t.minute) + ":" + Two(t.second) + " " +
                     ControlBytesBlanked(text) + "\n";
  if (int error = platform::AppendToFile(config.log, line))
    Complain(config.log + ": " + std::strerror(error));
}

// Two runs of the jobs never overlap (a timer's run and one at the end of a call).
bool Held(const platform::JobLock& lock) {
  if (lock.error() != 0) Complain(std::string(JOB_LOCK) + ": " + std::strerror(lock.error()));
  return lock.error() == 0;
}

bool NameWithSuffix(std::string_view name, std::string_view extension) {
  size_t at = name.rfind(extension);
  if (at == std::string_view::npos || at < 3 || !name.starts_with("tl")) return false;
  std::string_view rest = name.substr(at + extension.size());
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != '.') return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> ReadSecretKey(const LeagueConfig& config) {
  std::string loose = platform::SecretFileLooseness(config.keyFile);
  if (!loose.empty()) {
    Complain("the key file " + config.keyFile + " is refused: " + loose);
    return std::nullopt;
  }
  std::string text;
  if (int error = platform::ReadWholeFile(config.keyFile, text)) {
    Complain(config.keyFile + ": " + std::strerror(error));
    return std::nullopt;
  }
  // Read in place: no copy of the secret is left behind in memory.
  std::string_view line(text);
  line = line.substr(0, line.find_first_of("\r\n"));
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  auto key = HexBytes(line, platform::SIGNING_SECRET_BYTES);
  platform::WipeSecret(text);
  if (!key) Complain("the key file " + config.keyFile + " does not hold a secret key (made by tilehunt league keygen)");
  return key;
}

std::string SignedText(const std::string& body, const LeagueConfig& config, bool& ok) {
  auto key = ReadSecretKey(config);
  ok = key.has_value();
  if (!ok) return {};
  std::string signature = platform::Sign(body, *key);
  platform::WipeSecret(*key);
  ok = !signature.empty();
  return ok ? SignedLeagueText(body, signature) : std::string{};
}

// The BSO file of the board's queue with this extension: NNNNnnnn.ext in the outbound of its
// zone (outbound.zzz for a zone other than this board's), in NNNNnnnn.pnt/ for a point.
std::string OutboundPath(const LeagueConfig& config, const FtnAddress& to, const std::string& extension,
                         std::string& directory) {
  char base[16];
  std::snprintf(base, sizeof base, "%04x%04x", static_cast<unsigned>(to.net), static_cast<unsigned>(to.node));
  directory = config.outbound;
  if (to.zone != config.address.zone) {
    char zone[8];
    std::snprintf(zone, sizeof zone, ".%03x", static_cast<unsigned>(to.zone));
    directory += zone;
  }
  if (to.point == 0) return directory + "/" + base + "." + extension;
  char point[16];
  std::snprintf(point, sizeof point, "0000%04x", static_cast<unsigned>(to.point));
  directory += "/" + std::string(base) + ".pnt";
  return directory + "/" + point + "." + extension;
}

// Queues the file for the board: written whole beside the outbound, then named in the
// board's .flo with "^" (the mailer removes it once sent), under the board's busy flag. A
// file for this board itself goes straight into its inbound.
bool Queue(const LeagueConfig& config, const FtnAddress& to, const std::string& name, const std::string& bytes) {
  if (to == config.address) {
    std::string path = config.inbound + "/" + name;
    if (int error = platform::ReplaceFile(path, bytes)) {
      Complain(path + ": " + std::strerror(error));
      return false;
    }
    return true;
  }
  // The mailer removes what it sent: its user may share the door user's group.
  if (int error = platform::MakeDirectoryIfMissing(config.spool, SPOOL_MODE)) {
    Complain(config.spool + ": " + std::strerror(error));
    return false;
  }
  std::string spooled = config.spool + "/" + name;
  if (int error = platform::ReplaceFile(spooled, bytes)) {
    Complain(spooled + ": " + std::strerror(error));
    return false;
  }
  std::string directory;
  std::string flo = OutboundPath(config, to, "flo", directory);
  std::string busy = OutboundPath(config, to, "bsy", directory);
  std::string absolute = platform::AbsolutePath(spooled);
  int error = platform::MakeDirectoryIfMissing(directory, SPOOL_MODE);
  for (double waited = 0; error == 0; waited += BUSY_LOOK_SECONDS) {
    error = platform::CreateFlagFile(busy);
    if (error != EEXIST || waited >= BUSY_WAIT_SECONDS) break;
    platform::Pause(BUSY_LOOK_SECONDS);
  }
  if (error != 0) {
    (void)platform::RemoveFile(spooled);
    Complain(busy + ": " + (error == EEXIST ? "the mailer is busy with " + FtnAddressText(to) + "; try again later"
                                            : std::string(std::strerror(error))));
    return false;
  }
  error = platform::AppendToFile(flo, "^" + absolute + "\r\n");
  platform::RemoveFlagFile(busy);
  if (error != 0) {
    (void)platform::RemoveFile(spooled);
    Complain(flo + ": " + std::strerror(error));
    return false;
  }
  Log(config, "queued " + name + " for " + FtnAddressText(to));
  return true;
}

// The file is moved aside (kept for the sysop) and the reason logged.
void MoveAside(const LeagueConfig& config, const std::string& name, const std::string& reason) {
  std::string from = config.inbound + "/" + name;
  std::string to = config.rejected + "/" + name;
  int error = platform::MakeDirectoryIfMissing(config.rejected);
  for (int n = 1; error == 0; ++n) {
    error = platform::MoveFileNoReplace(from, to);
    if (error != EEXIST) break;
    to = config.rejected + "/" + name + "." + std::to_string(n);
  }
  if (error == EXDEV) {
    std::string bytes;
    error = platform::ReadWholeFile(from, bytes);
    if (error == 0) error = platform::ReplaceFile(to, bytes);
    if (error == 0) error = platform::RemoveFile(from);
  }
  std::string where = error == 0 ? "moved to " + to : "left in the inbound (" + std::string(std::strerror(error)) + ")";
  Log(config, name + " refused, " + where + ": " + reason);
  Complain(name + " refused: " + reason);
}

// A file of the inbound that passed the first checks.
template <typename Content>
struct Arrival {
  std::string name;
  Content content;
};

// Reads and checks one inbound file: size, form, who sent it (the key that must have signed
// it), and the signature. The reason says why not.
template <typename Content, typename Parse, typename KeyOf>
std::optional<Content> CheckArrival(const LeagueConfig& config, const platform::FileGroup& inbound,
                                    const std::string& name, Parse parse, KeyOf keyOf, std::string& reason) {
  std::string path = config.inbound + "/" + name;
  int64_t length = 0;
  int error = platform::FileLength(path, length);
  if (error != 0) {
    reason = std::strerror(error);
    return std::nullopt;
  }
  if (length > static_cast<int64_t>(LEAGUE_FILE_LIMIT)) {
    reason = "larger than " + std::to_string(LEAGUE_FILE_LIMIT) + " bytes";
    return std::nullopt;
  }
  std::string bytes;
  if ((error = inbound.Read(name, bytes)) != 0) {
    reason = std::strerror(error);
    return std::nullopt;
  }
  SignedParts parts = SplitSignedLeagueText(bytes);
  if (!parts.reason.empty()) {
    reason = "malformed: " + parts.reason;
    return std::nullopt;
  }
  std::optional<Content> content = parse(parts.body, reason);
  if (!content) {
    reason = "malformed: " + reason;
    return std::nullopt;
  }
  if (content->league != config.league) {
    reason = "for another league (" + content->league + ")";
    return std::nullopt;
  }
  const std::string* key = keyOf(*content, reason);
  if (key == nullptr) return std::nullopt;
  if (!platform::SignatureValid(parts.body, parts.signature, *key)) {
    reason = "bad signature: not signed by the key of " + FtnAddressText(content->from);
    return std::nullopt;
  }
  return content;
}

// The files of one kind in the inbound that pass the checks, in sequence order of each
// sender; the rest are moved aside.
template <typename Content, typename Parse, typename KeyOf>
std::vector<Arrival<Content>> TakeArrivals(const LeagueConfig& config, bool (*kind)(std::string_view), Parse parse,
                                           KeyOf keyOf) {
  std::vector<Arrival<Content>> arrivals;
  // Every name the jobs take starts with "tl".
  platform::FileGroup inbound(config.inbound + "/tl");
  if (inbound.error() != 0) {
    Complain("the inbound " + config.inbound + ": " + std::strerror(inbound.error()));
    return arrivals;
  }
  for (const std::string& name : inbound.Names()) {
    if (!kind(name)) continue;
    std::string reason;
    std::optional<Content> content = CheckArrival<Content>(config, inbound, name, parse, keyOf, reason);
    if (content)
      arrivals.push_back({name, std::move(*content)});
    else
      MoveAside(config, name, reason);
  }
  std::stable_sort(arrivals.begin(), arrivals.end(), [](const auto& a, const auto& b) {
    return std::pair(a.content.from, a.content.sequence) < std::pair(b.content.from, b.content.sequence);
  });
  return arrivals;
}

std::string ReplayReason(int64_t sequence, int64_t last) {
  return "sequence " + std::to_string(sequence) + " is not after the last one taken (" + std::to_string(last) +
         "): a replayed, repeated or late file";
}

void RemoveTaken(const LeagueConfig& config, const std::string& name) {
  if (int error = platform::RemoveFile(config.inbound + "/" + name))
    Complain(config.inbound + "/" + name + ": " + std::strerror(error));
}

// --- Sending -------------------------------------------------------------------------

// A small state file of "name: number" lines; a missing file is the state of a new board.
bool ReadNumbers(std::string_view path, std::map<std::string, int64_t>& numbers) {
  std::string text;
  int error = platform::ReadWholeFile(path, text);
  if (error == ENOENT) return true;
  if (error != 0) {
    Complain(std::string(path) + ": " + std::strerror(error));
    return false;
  }
  for (const std::string& line : SplitTextLines(text, 64)) {
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    try {
      numbers[line.substr(0, colon)] = std::stoll(line.substr(colon + 2));
    } catch (...) {
      Complain(std::string(path) + ": not a number in \"" + line + "\"");
      return false;
    }
  }
  return true;
}

bool WriteNumbers(std::string_view path, const std::vector<std::pair<std::string, int64_t>>& numbers) {
  std::string text;
  for (const auto& [name, value] : numbers) text += name + ": " + std::to_string(value) + "\n";
  if (int error = platform::ReplaceFile(path, text)) {
    Complain(std::string(path) + ": " + std::strerror(error));
    return false;
  }
  return true;
}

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

// --- The hub's standing --------------------------------------------------------------

struct Best {
  int32_t score = 0;
  std::string date;
  std::string name;
};

struct HubState {
  int64_t sequence = 0;  // of the last standing made
  std::map<FtnAddress, int64_t> lastTaken;
  // period ("all" or yyyy-mm) -> board and upper-case name -> the best
  std::map<std::string, std::map<std::pair<FtnAddress, std::string>, Best>> best;
};

bool ReadHubState(HubState& state) {
  std::string text;
  int error = platform::ReadWholeFile(HUB_STATE, text);
  if (error == ENOENT) return true;
  auto fault = [&](const std::string& what) {
    Complain(std::string(HUB_STATE) + ": " + what + "; it is left as it is");
    return false;
  };
  if (error != 0) return fault(std::strerror(error));
  std::vector<std::string_view> lines = SplitTextLineViews(text, INT32_MAX);
  if (lines.empty() || lines[0] != HUB_STATE_HEADER) return fault("not the hub's state");
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    std::vector<std::string_view> words;
    for (size_t at = 0, end; words.size() < 6 && at <= line.size(); at = end + 1) {
      end = words.size() == 5 ? line.size() : std::min(line.find(' ', at), line.size());
      words.push_back(line.substr(at, end - at));
    }
    try {
      if (words.size() == 2 && words[0] == "sequence:") {
        state.sequence = std::stoll(std::string(words[1]));
      } else if (words.size() == 3 && words[0] == "member:" && ParseFtnAddress(words[1])) {
        state.lastTaken[*ParseFtnAddress(words[1])] = std::stoll(std::string(words[2]));
      } else if (words.size() == 6 && words[0] == "best:" && ParseFtnAddress(words[2])) {
        std::string name(words[5]);
        state.best[std::string(words[1])][{*ParseFtnAddress(words[2]), UpperCase(name)}] =
            Best{static_cast<int32_t>(std::stol(std::string(words[4]))), std::string(words[3]), name};
      } else {
        return fault("line " + std::to_string(i + 1) + " is not understood");
      }
    } catch (...) {
      return fault("line " + std::to_string(i + 1) + " holds a bad number");
    }
  }
  return true;
}

bool WriteHubState(const HubState& state) {
  std::string text(HUB_STATE_HEADER);
  text += "\nsequence: " + std::to_string(state.sequence) + "\n";
  for (const auto& [address, sequence] : state.lastTaken)
    text += "member: " + FtnAddressText(address) + " " + std::to_string(sequence) + "\n";
  for (const auto& [period, players] : state.best)
    for (const auto& [key, best] : players)
      text += "best: " + period + " " + FtnAddressText(key.first) + " " + best.date + " " + std::to_string(best.score) +
              " " + best.name + "\n";
  if (int error = platform::ReplaceFile(HUB_STATE, text)) {
    Complain(std::string(HUB_STATE) + ": " + std::strerror(error));
    return false;
  }
  return true;
}

void Merge(HubState& state, const LeagueScoreFile& file, bool monthly) {
  auto& allTime = state.best["all"];
  for (const LeagueScore& s : file.scores) {
    std::pair<FtnAddress, std::string> player{file.from, UpperCase(s.name)};
    for (int pass = 0; pass < (monthly ? 2 : 1); ++pass) {
      Best& best = (pass == 0 ? allTime : state.best[s.date.substr(0, 7)])[player];
      if (best.name.empty() || s.score > best.score || (s.score == best.score && s.date < best.date))
        best = Best{s.score, s.date, s.name};
    }
  }
}

// The period's ten best of the boards that are members now.
LeaguePeriod TopOf(const HubState& state, const std::string& period, const std::set<FtnAddress>& members) {
  LeaguePeriod top{period, {}};
  auto players = state.best.find(period);
  if (players == state.best.end()) return top;
  for (const auto& [key, best] : players->second)
    if (members.contains(key.first)) top.places.push_back({best.score, key.first, best.date, best.name});
  auto better = [](const LeaguePlace& a, const LeaguePlace& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.date != b.date) return a.date < b.date;
    return std::tie(a.board, a.name) < std::tie(b.board, b.name);
  };
  size_t kept = std::min(top.places.size(), LEAGUE_PLACES);
  std::partial_sort(top.places.begin(), top.places.begin() + static_cast<long>(kept), top.places.end(), better);
  top.places.resize(kept);
  return top;
}

std::string StandingFileName(const LeagueConfig& config, int64_t sequence, const FtnAddress& to) {
  char number[24];
  std::snprintf(number, sizeof number, "%06lld", static_cast<long long>(sequence));
  return "tl" + AddressKey(config.address) + "-" + number + "-for-" + AddressKey(to) + ".tlt";
}

// --- Bulletins -----------------------------------------------------------------------

std::string MonthTitle(const std::string& period) {
  static constexpr const char* MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
  int month = std::stoi(period.substr(5, 2));
  return std::string(MONTHS[month - 1]) + " " + period.substr(0, 4);
}

void WriteLeagueBulletin(const std::string& path, const std::string& title, const LeaguePeriod& period,
                         const LeagueStanding& standing) {
  tilehunt::ScoreTable table;
  for (int place = 1; place <= tilehunt::TOP_TEN_PLACES; ++place) {
    table.scores[place] = 0;
    table.names[place] = "NO NAME";
  }
  int place = 1;
  for (const LeaguePlace& p : period.places) {
    std::string board;
    for (const LeagueBoard& b : standing.boards)
      if (b.address == p.board) board = b.name;
    table.scores[place] = p.score;
    table.names[place] = table.Keep(tilehunt::WithBoardTag(p.name, board, TAGGED_NAME_LIMIT));
    if (++place > tilehunt::TOP_TEN_PLACES) break;
  }
  tilehunt::WriteBulletinPair(path, title, table);
}

std::optional<LeagueConfig> LoadConfig() {
  std::string text;
  if (int error = platform::ReadWholeFile(LEAGUE_CONFIG_NAME, text)) {
    Complain(std::string(LEAGUE_CONFIG_NAME) + ": " + std::strerror(error) +
             (error == ENOENT ? " (it must be in the door's directory)" : ""));
    return std::nullopt;
  }
  std::string reason;
  std::optional<LeagueConfig> config = ParseLeagueConfig(text, reason);
  if (!config) Complain(std::string(LEAGUE_CONFIG_NAME) + ": " + reason);
  return config;
}

int MakeKeys(const std::string& path) {
  std::string publicKey, secretKey;
  if (!platform::MakeSigningKeys(publicKey, secretKey)) {
    Complain("the signing library cannot start");
    return 1;
  }
  std::string text = HexText(secretKey) + "\n";
  platform::WipeSecret(secretKey);
  int error = platform::CreateSecretFile(path, text);
  platform::WipeSecret(text);
  if (error != 0) {
    Complain(path + ": " + (error == EEXIST ? "is there already; it is left as it is" : std::strerror(error)));
    return 1;
  }
  std::printf("public key: %s\n", HexText(publicKey).c_str());
  return 0;
}

int ShowPublicKey() {
  std::optional<LeagueConfig> config = LoadConfig();
  if (!config) return 1;
  std::optional<std::string> key = ReadSecretKey(*config);
  if (!key) return 1;
  std::string publicKey = platform::PublicKeyOf(*key);
  platform::WipeSecret(*key);
  std::printf("public key: %s\n", HexText(publicKey).c_str());
  return 0;
}

}  // namespace

bool IsScoreFileName(std::string_view name) { return NameWithSuffix(name, ".tls"); }
bool IsStandingName(std::string_view name) { return NameWithSuffix(name, ".tlt"); }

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
  char number[24];
  std::snprintf(number, sizeof number, "%06lld", static_cast<long long>(file.sequence));
  std::string name = "tl" + AddressKey(config.address) + "-" + number + ".tls";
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

int MergeAtHub(const LeagueConfig& config, std::FILE* out) {
  if (!config.IsHub()) {
    Complain("this board is not the hub (address and hub differ in " + std::string(LEAGUE_CONFIG_NAME) + ")");
    return 1;
  }
  platform::JobLock lock(JOB_LOCK);
  if (!Held(lock)) return 1;
  HubState state;
  if (!ReadHubState(state)) return 1;
  auto keyOf = [&](const LeagueScoreFile& file, std::string& reason) -> const std::string* {
    const LeagueMember* member = config.Member(file.from);
    if (member == nullptr) reason = "not a member: " + FtnAddressText(file.from);
    return member ? &member->publicKey : nullptr;
  };
  auto arrivals = TakeArrivals<LeagueScoreFile>(config, IsScoreFileName, ParseLeagueScoreFile, keyOf);
  std::vector<std::string> taken;
  std::vector<std::pair<std::string, std::string>> refused;
  size_t scores = 0;
  for (auto& arrival : arrivals) {
    int64_t& last = state.lastTaken[arrival.content.from];
    if (arrival.content.sequence <= last) {
      refused.emplace_back(arrival.name, ReplayReason(arrival.content.sequence, last));
      continue;
    }
    last = arrival.content.sequence;
    Merge(state, arrival.content, config.monthly);
    scores += arrival.content.scores.size();
    taken.push_back(arrival.name);
  }
  // The new standing is queued for every member before the state that made it is written, and
  // that before the files taken go: a run that fails or dies on the way leaves them to be taken
  // again (the standing made again, with its number, which a member refuses the second time).
  if (!taken.empty()) {
    ++state.sequence;
    LeagueStanding standing{.league = config.league, .from = config.address, .sequence = state.sequence,
                            .made = MadeNow(), .boards = {}, .periods = {}};
    std::set<FtnAddress> members;
    for (const LeagueMember& m : config.members) {
      standing.boards.push_back({m.address, m.board});
      members.insert(m.address);
    }
    standing.periods.push_back(TopOf(state, "all", members));
    if (config.monthly) standing.periods.push_back(TopOf(state, MonthNow(), members));
    bool ok = true;
    std::string text = SignedText(LeagueStandingBody(standing), config, ok);
    for (const LeagueMember& m : config.members)
      ok = ok && Queue(config, m.address, StandingFileName(config, state.sequence, m.address), text);
    if (!ok || !WriteHubState(state)) return 1;
  }
  for (const std::string& name : taken) {
    Log(config, name + " taken");
    RemoveTaken(config, name);
  }
  for (const auto& [name, reason] : refused) MoveAside(config, name, reason);
  if (out)
    std::fprintf(out, "league hub: %zu files taken (%zu scores), %zu refused; standing %lld\n", taken.size(), scores,
                 refused.size(), static_cast<long long>(state.sequence));
  return 0;
}

int ReceiveStanding(const LeagueConfig& config, std::FILE* out) {
  if (config.hubKey.empty()) {
    Complain("hub-key is not set in " + std::string(LEAGUE_CONFIG_NAME) + ": the hub's standing cannot be checked");
    return 1;
  }
  platform::JobLock lock(JOB_LOCK);
  if (!Held(lock)) return 1;
  std::map<std::string, int64_t> numbers;
  if (!ReadNumbers(GOT_STATE, numbers)) return 1;
  int64_t last = numbers["sequence"];
  auto keyOf = [&](const LeagueStanding& standing, std::string& reason) -> const std::string* {
    if (standing.from == config.hub) return &config.hubKey;
    reason = "not from the hub: " + FtnAddressText(standing.from);
    return nullptr;
  };
  auto arrivals = TakeArrivals<LeagueStanding>(config, IsStandingName, ParseLeagueStanding, keyOf);
  const Arrival<LeagueStanding>* newest = nullptr;
  std::vector<std::string> taken;
  std::vector<std::pair<std::string, std::string>> refused;
  for (const auto& arrival : arrivals) {
    if (arrival.content.sequence <= last) {
      refused.emplace_back(arrival.name, ReplayReason(arrival.content.sequence, last));
      continue;
    }
    last = arrival.content.sequence;
    newest = &arrival;
    taken.push_back(arrival.name);
  }
  if (newest != nullptr) {
    const LeagueStanding& standing = newest->content;
    for (const LeaguePeriod& period : standing.periods) {
      if (period.period == "all")
        WriteLeagueBulletin(config.bulletin, config.league + " Top Ten", period, standing);
      else
        WriteLeagueBulletin(config.monthlyBulletin, config.league + " Top Ten, " + MonthTitle(period.period), period,
                            standing);
    }
    if (!WriteNumbers(GOT_STATE, {{"sequence", last}})) return 1;
  }
  for (const std::string& name : taken) {
    Log(config, name + " taken" + (name == newest->name ? "" : " (a newer one follows)"));
    RemoveTaken(config, name);
  }
  for (const auto& [name, reason] : refused) MoveAside(config, name, reason);
  if (out) {
    if (newest)
      std::fprintf(out, "league receive: standing %lld, bulletin %s\n", static_cast<long long>(last), config.bulletin.c_str());
    else
      std::fprintf(out, "league receive: no new standing\n");
  }
  return 0;
}

int RunLeague(const std::vector<std::string>& arguments) {
  // arguments: "league", the job, its operands
  std::string job = arguments.size() > 1 ? arguments[1] : "";
  if (job == "keygen" && arguments.size() == 3) return MakeKeys(arguments[2]);
  bool known = job == "send" || job == "hub" || job == "receive" || job == "key";
  if (!known || arguments.size() != 2) {
    std::fputs(USAGE, job == "--help" ? stdout : stderr);
    return job == "--help" ? 0 : 2;
  }
  std::string home;
  if (int error = platform::EnterDoorHome(home)) {
    Complain("the door's directory GATEHOUSE_HOME=" + home + ": " + std::strerror(error));
    return 1;
  }
  if (job == "key") return ShowPublicKey();
  std::optional<LeagueConfig> config = LoadConfig();
  if (!config) return 1;
  if (job == "send") return SendLeagueScores(*config, stdout);
  if (job == "hub") return MergeAtHub(*config, stdout);
  return ReceiveStanding(*config, stdout);
}

bool PrepareLeagueForDoor() {
  std::string home = platform::EnvironmentValue("GATEHOUSE_HOME");
  std::string path = home.empty() ? std::string(LEAGUE_CONFIG_NAME) : home + "/" + std::string(LEAGUE_CONFIG_NAME);
  std::string text;
  if (platform::ReadWholeFile(path, text) != 0) return false;
  std::string reason;
  std::optional<LeagueConfig> config = ParseLeagueConfig(text, reason);
  // The scores go into the journal even while the configuration has a fault: the next send
  // after it is mended takes them.
  tilehunt::SetLeagueHooks({.journalPath = config ? config->journal : LeagueConfig{}.journal,
                            .bulletinPath = config ? config->bulletin : std::string{}});
  return config && config->sendAfterCall;
}

void SendLeagueAfterCall() {
  std::string text;
  if (platform::ReadWholeFile(LEAGUE_CONFIG_NAME, text) != 0) return;
  std::string reason;
  std::optional<LeagueConfig> config = ParseLeagueConfig(text, reason);
  if (config) (void)SendLeagueScores(*config, nullptr);
}

}  // namespace gatehouse
