// league.cfg in the door's directory: which league this board is in, how its files travel
// (the mailer's outbound and inbound), its signing key and the hub's, and on the hub every
// member board.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/leaguefile.h"

namespace gatehouse {

inline constexpr std::string_view LEAGUE_CONFIG_NAME = "league.cfg";
inline constexpr size_t LEAGUE_CONFIG_LIMIT = 256 * 1024;

struct LeagueMember {
  FtnAddress address;
  std::string publicKey;  // SIGNING_PUBLIC_BYTES bytes
  std::string board;
};

struct LeagueConfig {
  std::string league;
  FtnAddress address;
  std::string board;
  FtnAddress hub;
  std::string outbound;  // the mailer's outbound directory for the zone of the boards it calls
  std::string inbound;
  std::string keyFile;
  std::string hubKey;  // SIGNING_PUBLIC_BYTES bytes; needed to take the hub's standing
  std::vector<LeagueMember> members;  // on the hub
  bool monthly = false;
  bool sendAfterCall = false;
  std::string spool = "league.out";     // league files waiting for the mailer
  std::string rejected = "league.bad";  // files moved aside
  std::string bulletin = "League.BLT";
  std::string monthlyBulletin = "LeagueM.BLT";
  std::string journal = "League.JNL";
  std::string log = "LEAGUE.LOG";

  bool IsHub() const { return address == hub; }
  const LeagueMember* Member(const FtnAddress& a) const;
};

// The configuration's text read strictly: "name = value" lines, "#" comments and blank
// lines; nullopt with the line and the fault in reason otherwise.
std::optional<LeagueConfig> ParseLeagueConfig(std::string_view text, std::string& reason);

}  // namespace gatehouse
