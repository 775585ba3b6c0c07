// `tilehunt league receive`: the hub's standing made into the league's bulletins.
#include "services/league.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "game/bulletin.h"
#include "services/leaguework.h"

namespace gatehouse {

using namespace leaguework;

namespace {

constexpr std::string_view GOT_STATE = "League.GOT";
// The entry text of a bulletin line stays short enough to keep the score on its line.
constexpr size_t TAGGED_NAME_LIMIT = 43;

// Expects yyyy-mm with a month from 01 to 12: "2024-05" gives month 5, so MONTHS[4], and the title
// "May 2024".
std::string MonthTitle(const std::string& period) {
  static constexpr const char* MONTHS[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
  int month = std::stoi(period.substr(5, 2));
  return std::string(MONTHS[month - 1]) + " " + period.substr(0, 4);
}

void WriteLeagueBulletin(const std::string& path, const std::string& title, const LeaguePeriod& period,
                         const LeagueStanding& standing) {
  tilehunt::ScoreTable table;
  // Places count from 1. Each is filled first, so a period with three entries still shows the
  // remaining places, with score 0.
  for (int place = 1; place <= tilehunt::TOP_TEN_PLACES; ++place) {
    table.scores[place] = 0;
    table.names[place] = "NO NAME";
  }
  int place = 1;
  for (const LeaguePlace& p : period.places) {
    // Stays empty when the standing lists no board with this address.
    std::string board;
    for (const LeagueBoard& b : standing.boards)
      if (b.address == p.board) board = b.name;
    table.scores[place] = p.score;
    table.names[place] = table.Keep(tilehunt::WithBoardTag(p.name, board, TAGGED_NAME_LIMIT));
    // The order of period.places is taken as the ranking, and entries past the last place are
    // dropped.
    if (++place > tilehunt::TOP_TEN_PLACES) break;
  }
  tilehunt::WriteBulletinPair(path, title, table);
}

}  // namespace

int ReceiveStanding(const LeagueConfig& config, std::FILE* out) {
  // Tested before the inbound is looked at, so a missing key leaves arrived files where they are
  // instead of having them refused.
  if (config.hubKey.empty()) {
    Complain("hub-key is not set in " + std::string(LEAGUE_CONFIG_NAME) + ": the hub's standing cannot be checked");
    return 1;
  }
  platform::JobLock lock(JOB_LOCK);
  if (!Held(lock)) return 1;
  std::map<std::string, int64_t> numbers;
  if (!ReadNumbers(GOT_STATE, numbers)) return 1;
  // With no state file yet this is 0, so the first standing taken needs a sequence of at least 1.
  int64_t last = numbers["sequence"];
  // CheckArrival calls this before it tests the signature; a null return makes it refuse the file
  // with the reason set here.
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
    // last rises inside the loop, so repeats within one run are refused too. With last at 7 and
    // arrivals 7, 8, 8, 9, the 7 and the second 8 are refused, and 9 becomes the newest.
    if (arrival.content.sequence <= last) {
      refused.emplace_back(arrival.name, ReplayReason(arrival.content.sequence, last));
      continue;
    }
    last = arrival.content.sequence;
    newest = &arrival;
    taken.push_back(arrival.name);
  }
  // Only the newest standing is written out; the older ones taken with it are just logged and
  // removed.
  if (newest != nullptr) {
    const LeagueStanding& standing = newest->content;
    try {
      for (const LeaguePeriod& period : standing.periods) {
        if (period.period == "all")
          WriteLeagueBulletin(config.bulletin, config.league + " Top Ten", period, standing);
        else
          WriteLeagueBulletin(config.monthlyBulletin, config.league + " Top Ten, " + MonthTitle(period.period), period,
                              standing);
      }
    } catch (const RuntimeError& failure) {
      // The standing stays in the inbound for the next run.
      Complain(failure.what());
      return 1;
    }
    // Stored after the bulletins and before the files are removed. A run that stops earlier writes
    // the same bulletins again next time; one that stops later finds the leftovers refused as
    // repeats.
    if (!WriteNumbers(GOT_STATE, {{"sequence", last}})) return 1;
  }
  const std::string newestName = newest != nullptr ? newest->name : std::string{};
  for (const std::string& name : taken) {
    Log(config, name + " taken" + (name == newestName ? "" : " (a newer one follows)"));
    RemoveTaken(config, name);
  }
  // Refused files are moved even when no new standing came.
  for (const auto& [name, reason] : refused) MoveAside(config, name, reason);
  if (out) {
    if (newest)
      std::fprintf(out, "league receive: standing %lld, bulletin %s\n", static_cast<long long>(last), config.bulletin.c_str());
    else
      std::fprintf(out, "league receive: no new standing\n");
  }
  return 0;
}

}  // namespace gatehouse
