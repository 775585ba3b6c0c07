/*
 * Signs the league's outgoing files, hands them to the mailer, and clears taken or refused files
 * out of the inbound. An outgoing body goes through SignedText, which reads the secret key and
 * wipes it after use, and then through Queue, which stores the file and names it in the receiving
 * board's queue. The sequence numbers that tell new files from repeats live in small state files,
 * read and written whole by ReadNumbers and WriteNumbers. The jobs take the lock and test it with
 * Held before they read that state. Failures are told on standard error and mostly come back as
 * false or an empty result, so callers must check them.
 */
#include "services/leaguework.h"

#include <cstdio>

#include "core/text.h"
#include "platform/atomicfile.h"

namespace gatehouse::leaguework {

namespace {

// A board whose flag stays up this long (its mailer in a session with the hub) is tried
// again at the next run.
constexpr double BUSY_WAIT_SECONDS = 10;
// Gives about a hundred tries within the ten seconds.
constexpr double BUSY_LOOK_SECONDS = 0.1;
// Octal: full rights for owner and group, none for others. Deleting a file needs write permission
// on its directory, hence the group's share.
constexpr unsigned SPOOL_MODE = 0770;

}  // namespace

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string DateOf(const platform::LocalTime& t) {
  return std::to_string(t.year) + "-" + Two(t.month) + "-" + Two(t.day);
}
std::string MadeNow() {
  // The clock is read once, so date and time cannot fall on different sides of midnight.
  platform::LocalTime t = platform::Now();
  return DateOf(t) + " " + Two(t.hour) + ":" + Two(t.minute);
}
std::string MonthNow() { return DateOf(platform::Now()).substr(0, 7); }

// Zone 2, net 280, node 5 without a point gives "2-280-5-0"; the point is written even when it is
// 0.
std::string AddressKey(const FtnAddress& a) {
  return std::to_string(a.zone) + "-" + std::to_string(a.net) + "-" + std::to_string(a.node) + "-" +
         std::to_string(a.point);
}

void Complain(const std::string& text) { std::fprintf(stderr, "tilehunt league: %s\n", text.c_str()); }

// The newline is added after the blanking, so text taken from a received file cannot break the
// entry into two lines. A failed append is only complained of, and the job goes on.
void Log(const LeagueConfig& config, const std::string& text) {
  platform::LocalTime t = platform::Now();
  std::string line = DateOf(t) + " " + Two(t.hour) + ":" + Two(t.minute) + ":" + Two(t.second) + " " +
                     ControlBytesBlanked(text) + "\n";
  if (int error = platform::AppendToFile(config.log, line))
    Complain(config.log + ": " + std::strerror(error));
}

bool Held(const platform::JobLock& lock) {
  if (lock.error() != 0) Complain(std::string(JOB_LOCK) + ": " + std::strerror(lock.error()));
  return lock.error() == 0;
}

// At least one character must stand between "tl" and the extension, hence the 3. For ".tls",
// "tl2-280-5-0-000012.tls.1" passes, while "tl.tls", a bare "." at the end and ".1x" do not. Case
// counts.
bool NameWithSuffix(std::string_view name, std::string_view extension) {
  size_t at = name.rfind(extension);
  if (at == std::string_view::npos || at < 3 || !name.starts_with("tl")) return false;
  std::string_view rest = name.substr(at + extension.size());
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != '.') return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> ReadSecretKey(const LeagueConfig& config) {
  // The file's permissions are checked before its content is read.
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
  // Only the first line counts; without a line end the whole text is taken.
  line = line.substr(0, line.find_first_of("\r\n"));
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  auto key = HexBytes(line, platform::SIGNING_SECRET_BYTES);
  // Wiped whether or not the key could be decoded. line points into text, so it must not be used
  // after this.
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
  // An empty signature counts as a failure to sign; the key is already wiped by then on either
  // outcome.
  ok = !signature.empty();
  return ok ? SignedLeagueText(body, signature) : std::string{};
}

namespace {

// The BSO file of the board's queue with this extension: NNNNnnnn.ext in the outbound of its
// zone (outbound.zzz for a zone other than this board's), in NNNNnnnn.pnt/ for a point.
std::string OutboundPath(const LeagueConfig& config, const FtnAddress& to, const std::string& extension,
                         std::string& directory) {
  // Four hex digits each for net and node: 280 and 5 give "01180005". A zone 3 board seen from
  // zone 2 adds ".003" to the outbound, and point 7 ends as 01180005.pnt/00000007.flo.
  char base[16];
  std::snprintf(base, sizeof base, "%04x%04x", static_cast<unsigned>(to.net), static_cast<unsigned>(to.node));
  // Ends as the directory that holds the file, so that Queue can create it before putting anything
  // there.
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

}  // namespace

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
  // The file is in the spool before the .flo names it, so the mailer cannot find an entry whose
  // file is yet to be written.
  std::string spooled = config.spool + "/" + name;
  if (int error = platform::ReplaceFile(spooled, bytes)) {
    Complain(spooled + ": " + std::strerror(error));
    return false;
  }
  std::string directory;
  std::string flo = OutboundPath(config, to, "flo", directory);
  std::string busy = OutboundPath(config, to, "bsy", directory);
  // The mailer may run from another working directory, so the entry needs the full path.
  std::string absolute = platform::AbsolutePath(spooled);
  // Made before the flag, which lives in this directory. An error here skips the loop below and is
  // reported after it.
  int error = platform::MakeDirectoryIfMissing(directory, SPOOL_MODE);
  for (double waited = 0; error == 0; waited += BUSY_LOOK_SECONDS) {
    error = platform::CreateFlagFile(busy);
    // EEXIST means the flag is already up, and only that is worth waiting for; success or another
    // error ends the loop at once.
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
  // Taken down before the append's result is looked at, so a failed append does not leave the
  // board marked busy.
  platform::RemoveFlagFile(busy);
  if (error != 0) {
    (void)platform::RemoveFile(spooled);
    Complain(flo + ": " + std::strerror(error));
    return false;
  }
  Log(config, "queued " + name + " for " + FtnAddressText(to));
  return true;
}

void MoveAside(const LeagueConfig& config, const std::string& name, const std::string& reason) {
  std::string from = config.inbound + "/" + name;
  std::string to = config.rejected + "/" + name;
  int error = platform::MakeDirectoryIfMissing(config.rejected);
  // Earlier refused files are kept: with name and name.1 already there, the loop tries both and
  // ends at name.2.
  for (int n = 1; error == 0; ++n) {
    error = platform::MoveFileNoReplace(from, to);
    if (error != EEXIST) break;
    to = config.rejected + "/" + name + "." + std::to_string(n);
  }
  // A rename cannot cross file systems, so the file is copied instead. The original is removed
  // last, so a failed copy leaves it in the inbound.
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

std::string ReplayReason(int64_t sequence, int64_t last) {
  return "sequence " + std::to_string(sequence) + " is not after the last one taken (" + std::to_string(last) +
         "): a replayed, repeated or late file";
}

// A failure is only reported. ReceiveStanding has stored the sequence by then, so a file left
// behind is refused as a repeat at the next run.
void RemoveTaken(const LeagueConfig& config, const std::string& name) {
  if (int error = platform::RemoveFile(config.inbound + "/" + name))
    Complain(config.inbound + "/" + name + ": " + std::strerror(error));
}

bool ReadNumbers(std::string_view path, std::map<std::string, int64_t>& numbers) {
  std::string text;
  int error = platform::ReadWholeFile(path, text);
  // The map stays as it was, and callers that look a number up with [] then get 0.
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
      // An unreadable number stops the job instead of counting as 0, which would start the
      // sequence over. The map may already hold earlier lines, so it is not to be used after
      // false.
      Complain(std::string(path) + ": not a number in \"" + line + "\"");
      return false;
    }
  }
  return true;
}

// Replaces the whole file, so a caller must pass each number it wants kept, changed or not.
bool WriteNumbers(std::string_view path, const std::vector<std::pair<std::string, int64_t>>& numbers) {
  std::string text;
  for (const auto& [name, value] : numbers) text += name + ": " + std::to_string(value) + "\n";
  if (int error = platform::ReplaceFile(path, text)) {
    Complain(std::string(path) + ": " + std::strerror(error));
    return false;
  }
  return true;
}


std::string SequenceText(int64_t sequence) {
  char number[24];
  // 42 becomes "000042". Longer numbers keep all their digits, so names sort by sequence as text
  // only up to 999999.
  std::snprintf(number, sizeof number, "%06lld", static_cast<long long>(sequence));
  return number;
}

}  // namespace gatehouse::leaguework
