#include "platform/atomicfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace gatehouse::platform {

FileLock::FileLock(std::string_view lockPath) {
  std::string target;
  if ((error_ = ResolveForWriting(lockPath, target)) != 0) return;
  do {
    fd_ = open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long
  int result;
  do {
    result = fcntl(fd_, F_SETLKW, &whole);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    error_ = errno;
    close(fd_);
    fd_ = -1;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

int RemoveFile(std::string_view path) {
  std::string found = ResolveExisting(path);
  if (found.empty()) return ENOENT;
  return unlink(found.c_str()) == 0 ? 0 : errno;
}

}  // namespace gatehouse::platform
