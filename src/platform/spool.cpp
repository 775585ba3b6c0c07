/*
 * Handles files that several programs share by letting the kernel settle the races: a rename that
 * refuses an existing name, exclusive creation, and an flock held by an open descriptor. Functions
 * that return an int give 0 or the errno of the step that failed.
 */
#include "platform/spool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wait.h"

namespace gatehouse::platform {

int MoveFileNoReplace(std::string_view from, std::string_view to) {
  std::string source(from), target(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two lead to the fallback; EEXIST and the rest are the final answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link refuses an existing name too.
  if (link(source.c_str(), target.c_str()) != 0) return errno;
  return unlink(source.c_str()) == 0 ? 0 : errno;
}

int MakeDirectoryIfMissing(std::string_view path, unsigned mode) {
  std::string directory(path);
  // The umask narrows mkdir's mode but not chmod's, and until the chmod the directory is open to
  // its owner at most. One that exists already keeps its mode.
  if (mkdir(directory.c_str(), 0700) == 0) return chmod(directory.c_str(), mode) == 0 ? 0 : errno;
  if (errno != EEXIST) return errno;
  struct stat st {};
  if (stat(directory.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string AbsolutePath(std::string_view path) {
  char buffer[PATH_MAX];
  std::string given(path);
  return realpath(given.c_str(), buffer) == nullptr ? std::string{} : std::string(buffer);
}

int CreateFlagFile(std::string_view path) {
  std::string flag(path);
  int fd = open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

void RemoveFlagFile(std::string_view path) { (void)unlink(std::string(path).c_str()); }

std::string SecretFileLooseness(std::string_view path) {
  std::string file(path);
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0) return std::string(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  if (st.st_uid != geteuid()) return "it belongs to another user";
  // 0640 & 077 is 040, so group read alone is enough to refuse; 0600 & 077 is 0 and passes.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("others than its owner may read or change it (mode ") + mode + "; chmod 600 makes it owner-only)";
  }
  return {};
}

int CreateSecretFile(std::string_view path, std::string_view bytes) {
  std::string file(path);
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int error = 0;
  size_t done = 0;
  // write may take only a part: when 60 of 100 bytes are taken, done is 60 and the next round
  // offers 40. EINTR simply tries again.
  while (done < bytes.size() && error == 0) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  // A half-written file left here would make the next try fail with EEXIST.
  if (error != 0) unlink(file.c_str());
  return error;
}

void Pause(double seconds) { (void)WaitForInputOrTimeout({}, seconds); }

JobLock::JobLock(std::string_view path) {
  std::string file(path);
  fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    return;
  }
}

JobLock::~JobLock() {
  // Closing the descriptor releases the lock; the lock file itself stays for the next run.
  if (fd_ >= 0) close(fd_);
}

}  // namespace gatehouse::platform
