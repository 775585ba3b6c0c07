#include "platform/recordfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptor.h"
#include "platform/files.h"

namespace gatehouse::platform {

namespace {

// Closes the descriptor (and so drops its locks) on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Never creates the file: a record file that is not there is the caller's failure.
int OpenRecordFile(std::string_view path, int flags, Descriptor& file) {
  std::string found = ResolveExisting(path);
  if (found.empty()) return ENOENT;
  // Not blocking on the open: a pipe or device named by mistake fails at once.
  do file.fd = open(found.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
  while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) return errno;
  struct stat st {};
  if (fstat(file.fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  return 0;
}

// Waits (blocking in the kernel, no polling) until the byte range is ours.
int LockRange(int fd, short type, int64_t offset, size_t width) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(width);
  while (fcntl(fd, F_SETLKW, &lock) < 0) {
    if (errno == EINTR) continue;
    // A file system without locking still gets its record written, as an unshared DOS would.
    if (errno == ENOLCK) return 0;
    return errno;
  }
  return 0;
}

}  // namespace

int ReadRecordAt(std::string_view path, int64_t offset, size_t width, std::vector<uint8_t>& bytes) {
  bytes.clear();
  Descriptor file;
  if (int e = OpenRecordFile(path, O_RDONLY, file)) return e;
  if (int e = LockRange(file.fd, F_RDLCK, offset, width)) return e;
  bytes.resize(width);
  size_t got = 0;
  int error = ReadFullyAt(file.fd, offset, bytes.data(), width, got);
  bytes.resize(got);
  return error;
}

int WriteRecordAt(std::string_view path, int64_t offset, std::span<const uint8_t> bytes) {
  Descriptor file;
  if (int e = OpenRecordFile(path, O_WRONLY, file)) return e;
  if (int e = LockRange(file.fd, F_WRLCK, offset, bytes.size())) return e;
  if (int e = WriteFullyAt(file.fd, offset, bytes.data(), bytes.size())) return e;
  int fd = file.fd;
  file.fd = -1;
  return close(fd) < 0 ? errno : 0;
}

}  // namespace gatehouse::platform
