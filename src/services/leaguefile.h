// The files a league's boards exchange: a board's new scores for the hub (a score file) and
// the hub's standing for every board. Both are text, signed by their sender, and read as
// hostile input: bounded in size, parsed strictly, and refused whole at the first fault.
//
// A score file:                          A standing:
//   TILEHUNT LEAGUE SCORES 1               TILEHUNT LEAGUE STANDING 1
//   league: Word League                    league: Word League
//   from: 2:250/1                          from: 2:250/0
//   board: Dark Realm                      sequence: 12
//   sequence: 7                            made: 2027-01-03 02:30
//   made: 2027-01-03 02:30                 board: 2:250/1 Dark Realm      (each board listed)
//   score: 2027-01-03 350 John Smith       period: all                    (then a month: 2027-01)
//   end                                    place: 350 2:250/1 2027-01-03 John Smith
//   signature: <128 hex digits>            end
//                                          signature: <128 hex digits>
// Lines end with LF alone; the signature covers every byte before its line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse {

inline constexpr size_t LEAGUE_FILE_LIMIT = 1 << 20;  // bytes of a score file or standing
inline constexpr size_t LEAGUE_LINE_LIMIT = 200;
inline constexpr size_t LEAGUE_NAME_LIMIT = 40;  // a player's, a board's or the league's name
inline constexpr size_t LEAGUE_SCORES_LIMIT = 10000;  // score lines in one file
inline constexpr size_t LEAGUE_BOARDS_LIMIT = 1000;
inline constexpr size_t LEAGUE_PLACES = 10;  // places of each period in a standing
inline constexpr size_t LEAGUE_PERIODS_LIMIT = 2;  // all-time and this month

// An FTN address, zone:net/node or zone:net/node.point.
struct FtnAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const FtnAddress&) const = default;
  auto operator<=>(const FtnAddress&) const = default;
};
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
std::string FtnAddressText(const FtnAddress& address);

// A date as yyyy-mm-dd (checked: a real day of a year 1980-2999).
bool ValidLeagueDate(std::string_view text);
// A name as the files carry it: 1 to LEAGUE_NAME_LIMIT bytes, no control byte, no blank at
// either end.
bool ValidLeagueName(std::string_view name);

struct LeagueScore {
  std::string date;  // yyyy-mm-dd
  int32_t score = 0;
  std::string name;
};

struct LeagueScoreFile {
  std::string league;
  FtnAddress from;
  std::string board;
  int64_t sequence = 0;
  std::string made;  // yyyy-mm-dd hh:mm
  std::vector<LeagueScore> scores;
};

struct LeaguePlace {
  int32_t score = 0;
  FtnAddress board;
  std::string date;
  std::string name;
};

struct LeaguePeriod {
  std::string period;  // "all" or yyyy-mm
  std::vector<LeaguePlace> places;  // best first
};

struct LeagueBoard {
  FtnAddress address;
  std::string name;
};

struct LeagueStanding {
  std::string league;
  FtnAddress from;
  int64_t sequence = 0;
  std::string made;
  std::vector<LeagueBoard> boards;
  std::vector<LeaguePeriod> periods;
};

// The text of a file before its signature line.
std::string LeagueScoreFileBody(const LeagueScoreFile& file);
std::string LeagueStandingBody(const LeagueStanding& standing);
// The body with its signature line appended (signature: SIGNATURE_BYTES bytes).
std::string SignedLeagueText(const std::string& body, std::string_view signature);

// A file taken apart: its body (what the signature covers) and the signature's bytes. The
// reason says what is wrong when it cannot be: empty when it could.
struct SignedParts {
  std::string_view body;
  std::string signature;
  std::string reason;
};
SignedParts SplitSignedLeagueText(std::string_view bytes);

// The body read strictly; nullopt with reason set at the first fault.
std::optional<LeagueScoreFile> ParseLeagueScoreFile(std::string_view body, std::string& reason);
std::optional<LeagueStanding> ParseLeagueStanding(std::string_view body, std::string& reason);

std::string HexText(std::string_view bytes);
// Hex digits (either case) to bytes; nullopt unless exactly bytes * 2 digits.
std::optional<std::string> HexBytes(std::string_view hex, size_t bytes);

}  // namespace gatehouse
