#include "door/setupchecks.h"

#include <cerrno>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "door/call.h"
#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/explain.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/textscreen.h"

namespace gatehouse {

namespace {
constexpr uint8_t MESSAGE = platform::MakeAttribute(7, 0);
// A BBS writes the drop file moments before it starts the door.
constexpr int64_t STALE_SECONDS = 60 * 60;
// The drop-file locks in the door's directory: this prefix and a hash of the path.
constexpr const char* DROP_LOCK_PREFIX = ".Tilhunt.DROP.";
// The lock this call holds; a call started again in the same process lets the last one go.
int heldDropLock = -1;

// Said on the sysop's screen for a moment, then logged.
void Tell(const std::string& why) {
  LocalWrite("\r\n" + why + "\r\n", MESSAGE);
  WaitForLocalKeyOrSeconds(2);
}

// 64-bit FNV-1a: a stable name for a path, the same in every door.
std::string PathHash(std::string_view path) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : path) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  static const char* digits = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) text[static_cast<size_t>(i)] = digits[h & 15];
  return text;
}

// A file as the file layer finds it (the command line and line 1 are upper-cased), from the
// root.
std::string AsFound(const std::string& path) {
  std::string found = platform::ResolveExisting(path);
  return platform::FromRoot(found.empty() ? path : found);
}
std::string DropFileFound() { return AsFound(CallDropFile().path); }
}  // namespace

std::string NotTextReason(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"))
    return "is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as plain text (ASCII or code page 437)";
  if (bytes.find('\0') != std::string_view::npos)
    return "holds NUL bytes, so it is no plain text (UTF-16 without a byte-order mark, or not text at all); save it "
           "as plain text (ASCII or code page 437)";
  return {};
}

void RefuseRootInOthersDirectory() {
  if (!platform::ProcessIsRoot()) return;
  // Root's own directory needs no name: looking one up reads the user database, whose tables
  // the C library then keeps in the node's memory for the whole call.
  if (platform::FileOwnerId(".") == 0) return;
  std::string owner = platform::FileOwnerName(".");
  if (owner.empty() || owner == "root") return;
  std::string dir = platform::CurrentDirectory();
  std::string why = "the door runs as root in " + dir + ", which belongs to " + owner +
                    ": files it made there would lock " + owner + " out; run it as " + owner + " (sudo -u " + owner +
                    "), and sudo chown -R " + owner + ": " + dir + " gives back what a run as root left there";
  platform::StartConsole(true);
  Tell(why);
  LogAbnormalEnd(ERR_PERMISSION_DENIED, 17, why);
  throw ProgramEnd{0};
}

std::string AgeInWords(int64_t stamped, int64_t now) {
  int64_t minutes = (now - stamped) / 60;
  auto count = [](int64_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (minutes >= 2 * 24 * 60) return count(minutes / (24 * 60), "day");
  if (minutes >= 120) return count(minutes / 60, "hour");
  return count(minutes, "minute");
}

void WarnOfStaleDropFile(const std::string& configPath) {
  const platform::FileIdentity& read = CallDropFile().dropFile.identity;
  if (!read.taken) return;
  int64_t stamped = read.modifiedNs / 1000000000;
  int64_t now = platform::EpochSeconds();
  if (now - stamped < STALE_SECONDS) return;
  std::string why = "drop file " + DropFileFound() + " was written " + AgeInWords(stamped, now) +
                    " before the door started (configuration " + AsFound(configPath) +
                    "): is line 1 the file the BBS writes for this node?";
  Tell(why);
  LogNotice(why);
}

void HoldDropFile(const std::string& configPath) {
  std::string drop = DropFileFound();
  std::string lock = DROP_LOCK_PREFIX + PathHash(drop);
  std::string config = AsFound(configPath);
  std::string note = "process " + std::to_string(platform::OwnProcessId()) + ", configuration " + config;
  std::string holder;
  int error = 0;
  platform::ReleaseNamedLock(heldDropLock);
  heldDropLock = platform::TryHoldNamedLock(lock, note, holder, error);
  if (heldDropLock >= 0) return;
  if (error != EWOULDBLOCK) {
    // Without the lock the call still goes on: the write-back guard keeps another caller's file.
    LogNotice("the drop file's lock " + platform::FromRoot(lock) + " cannot be made: " +
              platform::SystemErrorText(error));
    return;
  }
  std::string why = "drop file " + drop + " is in use by another door (" +
                    (holder.empty() ? std::string("one that has not said who it is") : holder) +
                    "); this door (configuration " + config + ") leaves it alone";
  Tell(why);
  LogAbnormalEnd(ERR_FILE_ALREADY_OPEN, 18, why);
  throw ProgramEnd{0};
}

void TellCallerStartUpFailed() {
  const DoorState& d = doorState;
  if (!d.useFossil || d.localTestRun || !d.connectAddress.empty()) return;
  if (!platform::IsCallerConnection(platform::STANDARD_OUTPUT)) return;
  constexpr std::string_view LINE = "\r\nSorry, this door cannot start just now. The sysop has been told.\r\n";
  size_t written = 0;
  platform::WriteAvailable(platform::STANDARD_OUTPUT, LINE, written);
}

}  // namespace gatehouse
