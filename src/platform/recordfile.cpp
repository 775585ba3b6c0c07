#include "platform/recordfile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptor.h"
#include "platform/files.h"
#include "platform/pathwalk.h"

namespace gatehouse::platform {

namespace {

// Never creates the file: a record file that is not there is the caller's failure.
int OpenRecordFile(std::string_view path, int flags, OwnedFd& file) {
  Place place;
  if (int error = FindPlace(path, place)) return error == ENOTDIR ? ENOENT : error;
  if (!place.exists) return ENOENT;
  if (S_ISDIR(place.st.st_mode)) return EISDIR;
  if (!S_ISREG(place.st.st_mode)) return ENODEV;
  // Not blocking on the open: a pipe or device named by mistake fails at once.
  return OpenInPlace(place, flags | O_NONBLOCK, 0, file);
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A record is locked for a moment by whoever reads or writes it (the BBS, another node); one
// held this long is held by something stuck, or by someone keeping the door from the call's
// record, and the door gives up (ETIMEDOUT) rather than wait for ever: also after a hang-up,
// when the drop file must still be written before the BBS gives up on the door.
constexpr int RECORD_LOCK_WAIT_MS = 10'000;
constexpr int RECORD_LOCK_RECHECK_MS = 50;

// Waits until the byte range is ours, looking again every RECORD_LOCK_RECHECK_MS (a wait in
// the kernel could not be ended in time).
int LockRange(int fd, short type, int64_t offset, size_t width) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(width);
  for (int waited = 0; fcntl(fd, F_SETLK, &lock) < 0;) {
    if (errno == EINTR) continue;
    // A file system without locking still gets its record written, as an unshared DOS would.
    if (errno == ENOLCK) return 0;
    if (errno != EAGAIN && errno != EACCES) return errno;
    if (waited >= RECORD_LOCK_WAIT_MS) return ETIMEDOUT;
    (void)poll(nullptr, 0, RECORD_LOCK_RECHECK_MS);
    waited += RECORD_LOCK_RECHECK_MS;
  }
  return 0;
}

}  // namespace

int ReadRecordAt(std::string_view path, int64_t offset, size_t width, std::vector<uint8_t>& bytes,
                 FileIdentity* identity) {
  bytes.clear();
  OwnedFd file;
  if (int e = OpenRecordFile(path, O_RDONLY, file)) return e;
  if (int e = LockRange(file.Get(), F_RDLCK, offset, width)) return e;
  bytes.resize(width);
  size_t got = 0;
  int error = ReadFullyAt(file.Get(), offset, bytes.data(), width, got);
  bytes.resize(got);
  struct stat st {};
  if (error == 0 && identity != nullptr) {
    if (fstat(file.Get(), &st) != 0) return errno;
    *identity = IdentityOf(st, AsText(bytes));
  }
  return error;
}

int WriteRecordAt(std::string_view path, int64_t offset, std::span<const uint8_t> bytes, FileIdentity* sameAsRead,
                  RecordSharing sharing) {
  OwnedFd file;
  // Read and write: the check reads the range under the same lock that the write holds.
  if (int e = OpenRecordFile(path, sameAsRead != nullptr ? O_RDWR : O_WRONLY, file)) return e;
  if (int e = LockRange(file.Get(), F_WRLCK, offset, bytes.size())) return e;
  if (sameAsRead != nullptr) {
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) return errno;
    bool same = sameAsRead->taken && sameAsRead->device == static_cast<uint64_t>(st.st_dev) &&
                sameAsRead->inode == static_cast<uint64_t>(st.st_ino);
    if (same && sharing == RecordSharing::THIS_CALL)
      same = sameAsRead->size == static_cast<int64_t>(st.st_size) && sameAsRead->modifiedNs == ModifiedNs(st);
    std::vector<uint8_t> now(bytes.size());
    size_t got = 0;
    if (same) {
      if (int e = ReadFullyAt(file.Get(), offset, now.data(), now.size(), got)) return e;
      now.resize(got);
      same = Checksum(AsText(now)) == sameAsRead->checksum;
    }
    if (!same) return ERRNO_FILE_CHANGED;
  }
  if (int e = WriteFullyAt(file.Get(), offset, bytes.data(), bytes.size())) return e;
  if (sameAsRead != nullptr) {
    struct stat st {};
    if (fstat(file.Get(), &st) != 0) return errno;
    sameAsRead->size = static_cast<int64_t>(st.st_size);
    sameAsRead->modifiedNs = ModifiedNs(st);
    sameAsRead->checksum = Checksum(AsText(bytes));
  }
  return close(file.Release()) < 0 ? errno : 0;
}

}  // namespace gatehouse::platform
