#include "platform/atomicfile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/descriptor.h"
#include "platform/explain.h"
#include "platform/files.h"
#include "platform/pathwalk.h"
#include "platform/signals.h"

namespace gatehouse::platform {

namespace {

// Without an event (a network disk, inotify unavailable) the waiter looks again this often.
constexpr int RECHECK_MILLISECONDS = 100;

// The bytes of the lock file that are locked: the turn, held for a whole update, and the
// appending, held while a record is appended or the file emptied.
constexpr off_t TURN_BYTE = 0;
constexpr off_t APPEND_BYTE = 1;

// A record: "+" (or "-" once done), this many random letters and digits, a blank, the text,
// and the end mark. Each is written after a line end of its own, so that one cut short (its
// node killed, or the disk full, in the middle of writing it) ends there and lacks the end
// mark: it is passed over, never entered.
constexpr size_t TOKEN_CHARACTERS = 8;
constexpr std::string_view LINE_END = "\r\n";
constexpr std::string_view RECORD_END = "\x1e\r\n";

// A holder that found others' records beside its own waits for more while they keep coming:
// until none has come for this long, and for at most this long in all.
constexpr int64_t GATHERING_QUIET_NS = 300'000;
constexpr int64_t GATHERING_AT_MOST_NS = 1'000'000;

// The lock file is emptied (when every record in it is done) once it has grown this long; till
// then the records done stay, and emptying, which waits for the disk's journal on some file
// systems, is not on every turn's way.
constexpr off_t EMPTIED_FROM = 64 * 1024;

// type F_WRLCK, F_RDLCK or F_UNLCK; waits for the byte when wait is true. 0 or the errno value (EAGAIN
// or EACCES: held by another).
int LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = byte;
  range.l_len = 1;
  int result;
  do {
    result = fcntl(fd, wait ? F_SETLKW : F_SETLK, &range);
    // The appending byte is held for moments only, and only by nodes of the door's own user;
    // a hang-up still ends the wait (EINTR).
  } while (result != 0 && errno == EINTR && !HangupReceived());
  return result == 0 ? 0 : errno;
}

// Holds the appending byte for as long as it lives: shared by the nodes appending at the same
// moment, or alone.
class AppendingHeld {
 public:
  AppendingHeld(int fd, short type) : fd_(fd), error_(LockByte(fd, APPEND_BYTE, type, true)) {}
  ~AppendingHeld() {
    if (error_ == 0) (void)LockByte(fd_, APPEND_BYTE, F_UNLCK, false);
  }
  AppendingHeld(const AppendingHeld&) = delete;
  AppendingHeld& operator=(const AppendingHeld&) = delete;
  int error() const { return error_; }

 private:
  int fd_;
  int error_;
};

// The lock file from offset to its end as it stands, READ_WHOLE_LIMIT bytes at most (one that
// long is refused before anyone waits on it, see TurnLock::Refused; this holds for one that
// grew since).
std::string ReadFrom(int fd, int64_t offset) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= offset) return {};
  std::string bytes(static_cast<size_t>(std::min<int64_t>(st.st_size - offset, READ_WHOLE_LIMIT)), '\0');
  size_t got = 0;
  (void)ReadFullyAt(fd, offset, bytes.data(), bytes.size(), got);
  bytes.resize(got);
  return bytes;
}

// Calls found(offset, mark, text) for every whole record in bytes (which start at offset
// start) and gives back how far the whole lines reach: a line still being written is left
// for a later look.
template <typename Found>
size_t EachRecord(std::string_view bytes, int64_t start, Found found) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find(LINE_END, at);
    if (end == std::string_view::npos) break;
    std::string_view line = bytes.substr(at, end + LINE_END.size() - at);
    // Anything else (an empty line, a record cut short) is no record and is passed over.
    if (line.size() >= TOKEN_CHARACTERS + 2 + RECORD_END.size() && (line[0] == '+' || line[0] == '-') &&
        line[TOKEN_CHARACTERS + 1] == ' ' && line.ends_with(RECORD_END)) {
      std::string_view text = line.substr(TOKEN_CHARACTERS + 2, line.size() - TOKEN_CHARACTERS - 2 - RECORD_END.size());
      found(start + static_cast<int64_t>(at), line[0], text);
    }
    at = end + LINE_END.size();
  }
  return at;
}

// Whether the file is on a file system that other machines share (NFS, SMB, a FUSE mount),
// where appending is no single step: there records are appended one node at a time.
bool SharedOverNetwork(int fd) {
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return true;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x564C:      // NCP
    case 0x47504653:  // GPFS
    case 0x0BD00BD0:  // Lustre
    case 0x5346414F:  // AFS
    case 0x61756673:  // AUFS
    case 0x19830326:  // FhGFS
    case 0x013111A8:  // IBRIX
    case 0x73757245:  // Coda
    case 0x00C36400:  // Ceph
      return true;
    default:
      return false;
  }
}

// One inotify instance for the process's life, made at its first use: closing one waits for
// the kernel's grace period (tens of milliseconds), which would land on every update. A child
// made by fork must not share its parent's, whose events the two would take from each other.
int ProcessInotify() {
  static int fd = -1;
  static pid_t owner = 0;
  if (owner != getpid()) {
    if (fd >= 0) close(fd);  // the parent's stays open in the parent
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    owner = getpid();
  }
  return fd;
}

// Tells of a holder letting go of the turn, which it marks by touching the lock file (see
// ~TurnLock). A holder marks the records it did before it lets go, so one wake-up tells a
// waiter both whether its record is done and whether the turn is free; appending a record
// changes no attribute and wakes nobody.
class LockWatch {
 public:
  LockWatch(const std::string& lockTarget, uint32_t events) : fd_(ProcessInotify()) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, lockTarget.c_str(), events);
  }
  ~LockWatch() {
    // What is left in the queue only wakes a later wait early, which looks again and waits on.
    if (watch_ >= 0) inotify_rm_watch(fd_, watch_);
  }
  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;

  // False when inotify is not to be had (the user's instances or watches used up).
  bool Works() const { return watch_ >= 0; }

  // Until something happened (true) or the time is up.
  bool Wait(int64_t ns = RECHECK_MILLISECONDS * 1'000'000ll) {
    pollfd p{fd_, POLLIN, 0};
    const timespec timeout{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    if (ppoll(&p, 1, &timeout, nullptr) <= 0) return false;
    // The watch is on one file, so no event carries a name; the loop takes them all.
    alignas(inotify_event) char events[16 * sizeof(inotify_event)];
    while (read(fd_, events, sizeof events) > 0) {
    }
    return true;
  }

 private:
  int fd_;
  int watch_ = -1;
};

// Who holds the turn now, for the log.
std::string HolderDescription(int fd) {
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = TURN_BYTE;
  range.l_len = 1;
  if (fcntl(fd, F_GETLK, &range) != 0 || range.l_type == F_UNLCK) return "a process that has let go since";
  return ProcessDescription(range.l_pid);
}

int64_t MonotonicNs() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

std::string TurnLock::OwnPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

TurnLock::TurnLock(std::string_view lockPath, std::string_view text, double waitLimitSeconds)
    : outcome_(Enter(lockPath, text, waitLimitSeconds)) {
  // Only a holder keeps the lock file open: closing it lets go of the turn.
  if (outcome_ != Outcome::HELD && fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

TurnLock::Outcome TurnLock::Enter(std::string_view lockPath, std::string_view text, double waitLimitSeconds) {
  // Opened like a log: found by the link rule, created O_EXCL when missing, never through a
  // link, and only when it is a regular file.
  bool created = false;
  if ((error_ = OpenForUpdating(lockPath, fd_, created)) != 0) return Outcome::FAILED;
  if (Refused()) return Outcome::REFUSED;
  if ((error_ = AppendRecord(text)) != 0) return error_ == EINTR ? Outcome::HUNG_UP : Outcome::FAILED;
  // Watching starts before the first look, so that nothing between the look and the wait
  // goes unseen. The lock file is watched through the descriptor, the file that is locked.
  // Without inotify the waiter looks again every RECHECK_MILLISECONDS.
  LockWatch watch(OwnPath(), IN_ATTRIB);
  const int64_t deadline = MonotonicNs() + static_cast<int64_t>(waitLimitSeconds * 1e9);
  for (bool first = true;; first = false) {
    // The record first: a holder that did it has let go, and the turn it left is no use to
    // this node (taking it anyway would wake every waiter once more).
    if (!first && OwnRecordDone()) {
      done_ = true;
      return Outcome::DONE;
    }
    int error = LockByte(fd_, TURN_BYTE, F_WRLCK, false);
    if (error == 0) {
      done_ = OwnRecordDone();
      return Outcome::HELD;
    }
    if (error != EAGAIN && error != EACCES) {
      error_ = error;
      Withdraw();
      return Outcome::FAILED;
    }
    // A free turn is taken even after a hang-up (the update is short); only waiting for one
    // ends. The record stays for the next holder.
    if (HangupReceived()) return Outcome::HUNG_UP;
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0) {
      why_ = HolderDescription(fd_) + " has held the turn for over " + std::to_string(static_cast<int>(waitLimitSeconds)) +
             " seconds";
      return Outcome::TIMED_OUT;
    }
    watch.Wait(std::min<int64_t>(left, RECHECK_MILLISECONDS * 1'000'000ll));
  }
}

bool TurnLock::Refused() {
  struct stat st {};
  if (fstat(fd_, &st) != 0) {
    why_ = SystemErrorText(errno);
    return true;
  }
  if (st.st_uid != geteuid()) {
    why_ = "it belongs to " + UserNameOf(st.st_uid) + ", not to the door's user " + ProcessUserName() +
           ", who alone may hold the turn";
    return true;
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why_ = std::string("its mode ") + mode + " lets other users open it, and whoever opens it can hold the turn " +
           "and hand scores in: it must be 600";
    return true;
  }
  if ((st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
    // Readable by others, as older doors made it: whoever opens it can hold the turn, but
    // nobody else can have put anything in it, so it is made the user's alone and used.
    if (fchmod(fd_, S_IRUSR | S_IWUSR) != 0) {
      why_ = std::string("its mode ") + mode + " lets other users open it, and it could not be made 600: " +
             SystemErrorText(errno);
      return true;
    }
    madeOwnersOnlyFrom_ = st.st_mode & 0777;
  }
  // The door empties it once it has grown past EMPTIED_FROM.
  if (st.st_size > READ_WHOLE_LIMIT) {
    why_ = "it is " + std::to_string(st.st_size) + " bytes long, more than any lock file the door makes: remove it";
    return true;
  }
  return false;
}

TurnLock::~TurnLock() {
  if (fd_ < 0) return;
  if (held()) {
    EmptyWhenAllDone();
    // Let go, then touch the lock file: that wakes the nodes waiting, and only them (a node
    // whose record was done never held the turn and touches nothing). A holder that dies lets
    // go without the touch; the waiters look again within 100 ms.
    (void)LockByte(fd_, TURN_BYTE, F_UNLCK, false);
    (void)futimens(fd_, nullptr);
  }
  close(fd_);
}

int TurnLock::AppendRecord(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 32) return EINVAL;
  ownRecord_ = "+";
  if (int error = AppendRandomLetters(TOKEN_CHARACTERS, ownRecord_)) return error;
  ownRecord_ += ' ';
  ownRecord_ += text;
  ownRecord_ += RECORD_END;
  const std::string written = std::string(LINE_END) + ownRecord_;
  if (SharedOverNetwork(fd_)) {
    // One node at a time, each at the end as it finds it.
    AppendingHeld appending(fd_, F_WRLCK);
    if (appending.error() != 0) return appending.error();
    struct stat st {};
    if (fstat(fd_, &st) != 0) return errno;
    if (int error = WriteFullyAt(fd_, st.st_size, written.data(), written.size())) return error;
    ownOffset_ = st.st_size + static_cast<int64_t>(LINE_END.size());
    return 0;
  }
  // Nodes append side by side (the kernel puts each write whole at the end); the shared hold
  // only keeps a holder from emptying the file meanwhile.
  AppendingHeld appending(fd_, F_RDLCK);
  if (appending.error() != 0) return appending.error();
  int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, flags | O_APPEND) != 0) return errno;
  ssize_t n;
  do n = write(fd_, written.data(), written.size());
  while (n < 0 && errno == EINTR);
  int error = n < 0 ? errno : static_cast<size_t>(n) != written.size() ? ENOSPC : 0;
  off_t end = lseek(fd_, 0, SEEK_CUR);
  (void)fcntl(fd_, F_SETFL, flags);  // marks are written in place
  if (error != 0) return error;
  if (end < 0) return errno;
  ownOffset_ = static_cast<int64_t>(end) - static_cast<int64_t>(ownRecord_.size());
  return 0;
}

bool TurnLock::OwnRecordDone() {
  // Pending only while the record stands where it was written, as written: marked, or gone
  // with the file emptied (which a holder does only when every record in it is done), it is
  // done.
  std::string there(ownRecord_.size(), '\0');
  size_t got = 0;
  if (ReadFullyAt(fd_, ownOffset_, there.data(), there.size(), got) != 0) return false;  // look again later
  return got != there.size() || there != ownRecord_;
}

void TurnLock::Look(std::vector<HandIn>& found) {
  std::string bytes = ReadFrom(fd_, scanned_);
  scanned_ += static_cast<int64_t>(EachRecord(bytes, scanned_, [&](int64_t offset, char mark, std::string_view text) {
    if (mark == '+') found.push_back({offset, std::string(text)});
  }));
}

std::vector<TurnLock::HandIn> TurnLock::Waiting() {
  std::vector<HandIn> found;
  if (!held()) return found;
  bool first = scanned_ == 0;
  Look(found);
  // Other nodes finishing at this moment: they hand theirs in within a few milliseconds of
  // each other, and a short wait lets this turn serve the ones still on their way, where
  // they would otherwise wait for a turn of their own. A lone node (only its own record
  // waiting) does not wait at all.
  if (first && found.size() > 1) {
    // Each record appended is an event; quiet for a while, the group is in.
    LockWatch appended(OwnPath(), IN_MODIFY);
    Look(found);  // what came before the watch began
    const int64_t start = MonotonicNs();
    for (;;) {
      int64_t left = GATHERING_AT_MOST_NS - (MonotonicNs() - start);
      if (left <= 0) break;
      bool more = appended.Works() ? appended.Wait(std::min(left, GATHERING_QUIET_NS)) : false;
      Look(found);
      if (!more) break;
    }
  }
  return found;
}

void TurnLock::MarkDone(const std::vector<HandIn>& records) {
  if (!held()) return;
  for (const HandIn& record : records) (void)WriteFullyAt(fd_, record.offset, "-", 1);
}

void TurnLock::Withdraw() {
  if (fd_ < 0 || ownOffset_ < 0) return;
  // Only while the record is still there as written: the file may have been emptied and
  // filled with other nodes' records since, which must stay as they are.
  AppendingHeld appending(fd_, F_RDLCK);
  if (appending.error() == 0 && !OwnRecordDone()) (void)WriteFullyAt(fd_, ownOffset_, "-", 1);
}

void TurnLock::EmptyWhenAllDone() {
  struct stat st {};
  // (One past what a look reads is left as it is: what waits beyond would go unseen.)
  if (fstat(fd_, &st) != 0 || st.st_size < EMPTIED_FROM || st.st_size > READ_WHOLE_LIMIT) return;
  // Alone: no node is appending now, so a line without its end is one cut short for good.
  AppendingHeld appending(fd_, F_WRLCK);
  if (appending.error() != 0) return;
  bool waiting = false;
  EachRecord(ReadFrom(fd_, 0), 0, [&](int64_t, char mark, std::string_view) { waiting |= mark == '+'; });
  if (!waiting) (void)!ftruncate(fd_, 0);
}

int RemoveFile(std::string_view path) {
  Place place;
  if (int error = FindPlace(path, place)) return error == ENOTDIR ? ENOENT : error;
  if (!place.exists) return ENOENT;
  if (S_ISDIR(place.st.st_mode)) return EISDIR;
  return unlinkat(place.dir.Get(), place.name.c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace gatehouse::platform
