#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/pathwalk.h"

namespace gatehouse::platform {

FileLock::FileLock(std::string_view lockPath) {
  // Opened like a log: found by the link rule, created O_EXCL when missing, never through a
  // link, and only when it is a regular file.
  bool created = false;
  if ((error_ = OpenForAppending(lockPath, fd_, created)) != 0) return;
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
  Place place;
  if (int error = FindPlace(path, place)) return error == ENOTDIR ? ENOENT : error;
  if (!place.exists) return ENOENT;
  if (S_ISDIR(place.st.st_mode)) return EISDIR;
  return unlinkat(place.dir.Get(), place.name.c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace gatehouse::platform
