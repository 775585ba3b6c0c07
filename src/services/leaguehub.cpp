// `tilehunt league hub`: the members' files merged into the league's standing, which goes
// back to every member.
#include "services/league.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <set>
#include <tuple>

#include "core/text.h"
#include "core/textcase.h"
#include "services/leaguework.h"

namespace gatehouse {

using namespace leaguework;

namespace {

constexpr std::string_view HUB_STATE = "League.HUB";
constexpr std::string_view HUB_STATE_HEADER = "TILEHUNT LEAGUE HUB 1";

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

// Each score goes into the all-time standing, and with monthly standings into this month's
// when it is of this month: only this month's is ever published, so earlier months are not
// kept (the state does not grow with the months).
void Merge(HubState& state, const LeagueScoreFile& file, const std::string& month) {
  auto& allTime = state.best["all"];
  auto* thisMonth = month.empty() ? nullptr : &state.best[month];
  for (const LeagueScore& s : file.scores) {
    std::pair<FtnAddress, std::string> player{file.from, UpperCase(s.name)};
    bool ofThisMonth = thisMonth != nullptr && s.date.compare(0, 7, month) == 0;
    for (auto* period : {&allTime, ofThisMonth ? thisMonth : nullptr}) {
      if (period == nullptr) continue;
      Best& best = (*period)[player];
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
  return "tl" + AddressKey(config.address) + "-" + SequenceText(sequence) + "-for-" + AddressKey(to) + ".tlt";
}

}  // namespace

int MergeAtHub(const LeagueConfig& config, std::FILE* out) {
  if (!config.IsHub()) {
    Complain("this board is not the hub (address and hub differ in " + std::string(LEAGUE_CONFIG_NAME) + ")");
    return 1;
  }
  platform::JobLock lock(JOB_LOCK);
  if (!Held(lock)) return 1;
  HubState state;
  if (!ReadHubState(state)) return 1;
  const std::string month = config.monthly ? MonthNow() : std::string{};
  std::erase_if(state.best, [&](const auto& period) { return period.first != "all" && period.first != month; });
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
    Merge(state, arrival.content, month);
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
    if (config.monthly) standing.periods.push_back(TopOf(state, month, members));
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

}  // namespace gatehouse
