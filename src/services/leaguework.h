// What the league's jobs share: the log, the job lock, the signing key, the mailer's queue,
// and how files are taken from the inbound or moved aside.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/signing.h"
#include "platform/spool.h"
#include "services/leagueconfig.h"
#include "services/leaguefile.h"

namespace gatehouse::leaguework {

inline constexpr std::string_view JOB_LOCK = "League.LCK";

std::string Two(int n);
std::string DateOf(const platform::LocalTime& t);
// Now as yyyy-mm-dd hh:mm, and the month as yyyy-mm.
std::string MadeNow();
std::string MonthNow();
// z-n-f-p, for file names.
std::string AddressKey(const FtnAddress& a);
// A sequence number as file names carry it (six digits at least).
std::string SequenceText(int64_t sequence);

// A line on standard error.
void Complain(const std::string& text);
// The league's log: one line for each file taken or refused, and for each queue.
void Log(const LeagueConfig& config, const std::string& text);
// Two runs of the jobs never overlap (a timer's run and one at the end of a call); false,
// with the reason said, when the lock cannot be had.
bool Held(const platform::JobLock& lock);
// "tl...EXTENSION", perhaps with the ".1", ".2" ... the mailer adds to a repeated name.
bool NameWithSuffix(std::string_view name, std::string_view extension);

// The secret key of league.cfg's key file, refused (and said why) unless owner-only.
std::optional<std::string> ReadSecretKey(const LeagueConfig& config);
// The body with its signature line, signed with the board's key; ok false when it cannot be.
std::string SignedText(const std::string& body, const LeagueConfig& config, bool& ok);

// Queues the file for the board: written whole beside the outbound, then named in the
// board's .flo with "^" (the mailer removes it once sent), under the board's busy flag. A
// file for this board itself goes straight into its inbound.
bool Queue(const LeagueConfig& config, const FtnAddress& to, const std::string& name, const std::string& bytes);
// The inbound's file is moved aside (kept for the sysop) and the reason logged.
void MoveAside(const LeagueConfig& config, const std::string& name, const std::string& reason);
std::string ReplayReason(int64_t sequence, int64_t last);
void RemoveTaken(const LeagueConfig& config, const std::string& name);

// A small state file of "name: number" lines; a missing file is the state of a new board.
bool ReadNumbers(std::string_view path, std::map<std::string, int64_t>& numbers);
bool WriteNumbers(std::string_view path, const std::vector<std::pair<std::string, int64_t>>& numbers);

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


}  // namespace gatehouse::leaguework
