// The hub's standing as a member board takes it from the mailer's inbound: the signature line
// split off and the body read strictly. What reads must write back to a body that reads the
// same, within the bounds of a standing.
#include <string>

#include "fuzzcommon.h"
#include "services/leaguefile.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SignedParts parts = SplitSignedLeagueText(bytes);
  std::string_view body = parts.reason.empty() ? parts.body : bytes;
  std::string reason;
  auto standing = ParseLeagueStanding(body, reason);
  if (!standing) {
    if (reason.empty()) fuzz::Finding("refused without a reason");
    return 0;
  }
  if (standing->boards.size() > LEAGUE_BOARDS_LIMIT || standing->periods.size() > LEAGUE_PERIODS_LIMIT)
    fuzz::Finding("more boards or periods than the limit");
  for (const LeaguePeriod& period : standing->periods)
    if (period.places.size() > LEAGUE_PLACES) fuzz::Finding("more places than the limit");
  std::string again = LeagueStandingBody(*standing);
  auto reread = ParseLeagueStanding(again, reason);
  if (!reread || LeagueStandingBody(*reread) != again) fuzz::Finding("a standing read back differs");
  return 0;
}
