/*
 * Turns the text of league.cfg into a LeagueConfig, or into one line saying why it cannot.
 * ParseLeagueConfig cuts each line into a name and a value, and Setting hands the value to the
 * converter for that name, which checks it before storing it. The first fault ends the parse. What
 * no single line can show, such as a required setting left out, is checked after the last one.
 */
#include "services/leagueconfig.h"

#include "core/text.h"
#include "platform/signing.h"

namespace gatehouse {

namespace {

constexpr int LINES_LIMIT = 100000;

// Exact lower case only: "Yes" or "1" is refused, and flag keeps the value it had.
bool YesNo(std::string_view value, bool& flag) {
  if (value != "yes" && value != "no") return false;
  flag = value == "yes";
  return true;
}

// A path setting: any text without control bytes.
bool PathValue(std::string_view value, std::string& path) {
  if (value.empty() || HasControlBytes(value)) return false;
  path = std::string(value);
  return true;
}

bool Address(std::string_view value, FtnAddress& address) {
  auto parsed = ParseFtnAddress(value);
  if (parsed) address = *parsed;
  return parsed.has_value();
}

bool Name(std::string_view value, std::string& name) {
  if (!ValidLeagueName(value)) return false;
  name = std::string(value);
  return true;
}

// The key is kept as decoded bytes, not as the hex text of the file.
bool Key(std::string_view value, std::string& key) {
  auto bytes = HexBytes(value, platform::SIGNING_PUBLIC_BYTES);
  if (bytes) key = *bytes;
  return bytes.has_value();
}

// "ADDRESS PUBLICKEY BOARD NAME"
bool MemberLine(std::string_view value, LeagueConfig& config) {
  // Only the first two spaces divide the line, so a board name may hold spaces itself. In "2:5/6
  // KEY North Star" first is 5 and second is 9: the key is the 3 characters from 6, the board all
  // from 10 on.
  size_t first = value.find(' ');
  if (first == std::string_view::npos) return false;
  size_t second = value.find(' ', first + 1);
  if (second == std::string_view::npos) return false;
  LeagueMember member;
  // An address already listed is refused, so Member() has at most one match. The entry is built
  // apart and added only when every test passes.
  if (!Address(value.substr(0, first), member.address) || !Key(value.substr(first + 1, second - first - 1), member.publicKey) ||
      !Name(TrimBlanks(value.substr(second + 1)), member.board) || config.Member(member.address) != nullptr ||
      config.members.size() == LEAGUE_BOARDS_LIMIT)
    return false;
  config.members.push_back(std::move(member));
  return true;
}

// A false return has two meanings, told apart by known: true for a bad value, false for a name
// that is no setting. The caller words its message by it.
bool Setting(std::string_view name, std::string_view value, LeagueConfig& config, bool& known) {
  known = true;
  if (name == "league") return Name(value, config.league);
  if (name == "address") return Address(value, config.address);
  if (name == "board") return Name(value, config.board);
  if (name == "hub") return Address(value, config.hub);
  if (name == "outbound") return PathValue(value, config.outbound);
  if (name == "inbound") return PathValue(value, config.inbound);
  if (name == "key") return PathValue(value, config.keyFile);
  if (name == "hub-key") return Key(value, config.hubKey);
  if (name == "member") return MemberLine(value, config);
  if (name == "monthly") return YesNo(value, config.monthly);
  if (name == "send-after-call") return YesNo(value, config.sendAfterCall);
  if (name == "spool") return PathValue(value, config.spool);
  if (name == "rejected") return PathValue(value, config.rejected);
  if (name == "bulletin") return PathValue(value, config.bulletin);
  if (name == "monthly-bulletin") return PathValue(value, config.monthlyBulletin);
  if (name == "journal") return PathValue(value, config.journal);
  if (name == "log") return PathValue(value, config.log);
  known = false;
  return false;
}

}  // namespace

// The pointer is into members, so adding a member may leave it dangling.
const LeagueMember* LeagueConfig::Member(const FtnAddress& a) const {
  for (const LeagueMember& m : members)
    if (m.address == a) return &m;
  return nullptr;
}

std::optional<LeagueConfig> ParseLeagueConfig(std::string_view text, std::string& reason) {
  if (text.size() > LEAGUE_CONFIG_LIMIT) {
    reason = "larger than " + std::to_string(LEAGUE_CONFIG_LIMIT) + " bytes";
    return std::nullopt;
  }
  LeagueConfig config;
  std::vector<std::string> seen;
  int number = 0;
  for (std::string_view line : SplitTextLineViews(text, LINES_LIMIT)) {
    // Blank and comment lines count too, so the number in a message matches the one an editor
    // shows.
    ++number;
    std::string trimmed = TrimBlanks(line);
    // A '#' starts a comment only at the front of a line; in "log = a#b" it belongs to the value.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    auto fault = [&](const std::string& what) {
      reason = "line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    // The first '=' divides, so a value may contain more of them.
    size_t equals = trimmed.find('=');
    if (equals == std::string::npos) return fault("\"name = value\" expected");
    std::string name = TrimBlanks(std::string_view(trimmed).substr(0, equals));
    std::string value = TrimBlanks(std::string_view(trimmed).substr(equals + 1));
    // "member" is the one setting that may repeat; MemberLine looks for duplicates by address
    // instead.
    if (name != "member") {
      for (const std::string& s : seen)
        if (s == name) return fault(name + " is set twice");
      seen.push_back(name);
    }
    bool known = false;
    if (!Setting(name, value, config, known))
      return fault(known ? "not a value for " + name : "no setting is called " + name);
  }
  // Goes by the names seen, not by empty fields. Settings outside this list keep the defaults of
  // LeagueConfig when left out.
  for (std::string_view needed : {"league", "address", "board", "hub", "outbound", "inbound", "key"}) {
    bool found = false;
    for (const std::string& s : seen) found = found || s == needed;
    if (!found) {
      reason = std::string(needed) + " is not set";
      return std::nullopt;
    }
  }
  if (config.IsHub() && config.members.empty()) {
    reason = "this board is the hub (address = hub) but no member is listed";
    return std::nullopt;
  }
  return config;
}

}  // namespace gatehouse
