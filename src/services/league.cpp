// `tilehunt league ...` on the command line, the key pair, and what the door takes from league.cfg.
#include "services/league.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "game/bulletin.h"
#include "platform/environment.h"
#include "services/leaguework.h"

namespace gatehouse {

using namespace leaguework;

namespace {

constexpr const char* USAGE =
    "Usage: tilehunt league send      queue this board's new scores for the hub\n"
    "       tilehunt league hub       merge the members' files, queue the standing for each\n"
    "       tilehunt league receive   make the league bulletins from the hub's standing\n"
    "       tilehunt league keygen FILE   make a signing key pair: the secret key into FILE\n"
    "                                 (owner-only), the public key shown\n"
    "       tilehunt league key       show the public key of league.cfg's key file\n"
    "Each works in the door's directory (GATEHOUSE_HOME or the current one), where league.cfg is.\n";

// league.cfg names the keys the league trusts and the files the jobs write: one that users
// other than the door's may change is not followed.
bool OthersMayChange(const std::string& path) { return platform::OthersMayWrite(path); }

// Used by the jobs that run from the command line. Permissions are checked first, then the file is
// read, then parsed, and a failure at any of the three is reported here. Callers therefore only
// have to return 1 on nullopt, without a message of their own.
std::optional<LeagueConfig> LoadConfig() {
  if (OthersMayChange(std::string(LEAGUE_CONFIG_NAME))) {
    Complain(std::string(LEAGUE_CONFIG_NAME) +
             " is refused: users other than the door's may change it, and it names the keys the league trusts "
             "(chmod go-w, and owned by the door's user)");
    return std::nullopt;
  }
  std::string text;
  // The value is an errno code, 0 for success, so it can go straight to strerror. ENOENT gets a
  // hint added, since running from the wrong directory looks just like a missing file.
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

// The public key is shown only once the secret key is on disk, so a key that has been printed and
// handed to others has its secret half saved.
int MakeKeys(const std::string& path) {
  std::string publicKey, secretKey;
  if (!platform::MakeSigningKeys(publicKey, secretKey)) {
    Complain("the signing library cannot start");
    return 1;
  }
  std::string text = HexText(secretKey) + "\n";
  // The hex text is as secret as the key itself, so both copies are wiped, and before the error
  // check, so that a failed write leaves neither behind.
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

// The public key is worked out from the secret key file instead of being read from a setting, so
// it is the one that matches what this board signs with. The secret is wiped as soon as that is
// done.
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

int RunLeague(const std::vector<std::string>& arguments) {
  // arguments: "league", the job, its operands
  std::string job = arguments.size() > 1 ? arguments[1] : "";
  // Handled before the change to the door's directory: a relative FILE is taken from where the
  // user stands, and no league.cfg is needed yet. Without its FILE operand, keygen falls through
  // to the usage text and status 2.
  if (job == "keygen" && arguments.size() == 3) return MakeKeys(arguments[2]);
  bool known = job == "send" || job == "hub" || job == "receive" || job == "key";
  if (!known || arguments.size() != 2) {
    std::fputs(USAGE, job == "--help" ? stdout : stderr);
    return job == "--help" ? 0 : 2;
  }
  std::string home;
  // Has to come before LoadConfig, which opens league.cfg by its bare name.
  if (int error = platform::EnterDoorHome(home)) {
    Complain("the door's directory GATEHOUSE_HOME=" + home + ": " + std::strerror(error));
    return 1;
  }
  if (job == "key") return ShowPublicKey();
  std::optional<LeagueConfig> config = LoadConfig();
  if (!config) return 1;
  if (job == "send") return SendLeagueScores(*config, stdout);
  if (job == "hub") return MergeAtHub(*config, stdout);
  // Only "receive" can get this far. A job added to the known list needs its own branch above, or
  // it would run as a receive.
  return ReceiveStanding(*config, stdout);
}

// Builds the full path instead of changing directory. When the file cannot be read or others may
// change it, no hooks are set and the call goes on without the league. A file that reads but does
// not parse still sets the journal, at its default path, with an empty bulletin path, and returns
// false so that no send follows.
bool PrepareLeagueForDoor() {
  std::string home = platform::EnvironmentValue("GATEHOUSE_HOME");
  std::string path = home.empty() ? std::string(LEAGUE_CONFIG_NAME) : home + "/" + std::string(LEAGUE_CONFIG_NAME);
  std::string text;
  if (OthersMayChange(path) || platform::ReadWholeFile(path, text) != 0) return false;
  std::string reason;
  std::optional<LeagueConfig> config = ParseLeagueConfig(text, reason);
  // The scores go into the journal even while the configuration has a fault: the next send
  // after it is mended takes them.
  tilehunt::SetLeagueHooks({.journalPath = config ? config->journal : LeagueConfig{}.journal,
                            .bulletinPath = config ? config->bulletin : std::string{}});
  return config && config->sendAfterCall;
}

// Parses the file again, as nothing is kept from PrepareLeagueForDoor. The result is dropped
// because the call is over and nobody is there to be told.
void SendLeagueAfterCall() {
  std::string text;
  if (platform::ReadWholeFile(LEAGUE_CONFIG_NAME, text) != 0) return;
  std::string reason;
  std::optional<LeagueConfig> config = ParseLeagueConfig(text, reason);
  if (config) (void)SendLeagueScores(*config, nullptr);
}

}  // namespace gatehouse
