/*
 * Wraps the system calls for holding lock files and starting programs, with failures mostly handed
 * back as errno values. TryHoldLock leaves its descriptor inheritable, so the lock passes through
 * RunProgram; TryHoldNamedLock's descriptor closes on exec and is listed in namedLocks, which is
 * worked off at exit. A child made by StartChild can set up its session, standard input and output
 * and environment before RunProgram replaces it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace gatehouse::platform {

int TryHoldLock(const std::string& path, int& fd) {
  fd = -1;
  size_t slash = path.rfind('/');
  // "lock" and "/lock" have no directory to make. A failure here is not returned; the open below
  // shows whether the directory is there.
  if (slash != std::string::npos && slash > 0) MakeDirectories(path.substr(0, slash));
  // Not close-on-exec: the lock is the started program's to hold.
  int opened = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0644);
  if (opened < 0) return errno;
  if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(opened);
    return error;
  }
  fd = opened;
  return 0;
}

namespace {
// The named locks this process holds: removed when it ends, while they are still its own.
struct NamedLock {
  int fd;
  std::string path;
};
std::vector<NamedLock> namedLocks;

bool SameFile(int fd, const std::string& path) {
  struct stat held{}, named{};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

void RemoveNamedLocks() {
  for (const NamedLock& lock : namedLocks) {
    // Unlinked while the lock is still held: after the close another process could lock this file
    // and then lose its name.
    if (SameFile(lock.fd, lock.path)) unlink(lock.path.c_str());
    close(lock.fd);
  }
  namedLocks.clear();
}
}  // namespace

int TryHoldNamedLock(const std::string& path, const std::string& note, std::string& holder, int& error) {
  // A holder that ended removed the file: one taken after that is locked afresh, never the
  // removed one.
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = errno;
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error = errno;
      char text[512];
      ssize_t n = pread(fd, text, sizeof text, 0);
      holder.assign(text, n > 0 ? static_cast<size_t>(n) : 0);
      close(fd);
      return -1;
    }
    // Between our open and flock the holder may have unlinked the file, which leaves us a lock on
    // a file that others can no longer find by name.
    if (!SameFile(fd, path)) {
      close(fd);
      continue;
    }
    // Emptied first, so that a shorter note leaves no tail of a longer one.
    if (ftruncate(fd, 0) != 0 || pwrite(fd, note.data(), note.size(), 0) != static_cast<ssize_t>(note.size())) {
      error = errno != 0 ? errno : EIO;
      close(fd);
      return -1;
    }
    static bool removalRegistered = std::atexit(RemoveNamedLocks) == 0;
    (void)removalRegistered;
    namedLocks.push_back({fd, path});
    return fd;
  }
  error = EAGAIN;
  return -1;
}

void ReleaseNamedLock(int fd) {
  for (auto it = namedLocks.begin(); it != namedLocks.end(); ++it) {
    if (it->fd != fd) continue;
    if (SameFile(fd, it->path)) unlink(it->path.c_str());
    close(fd);
    namedLocks.erase(it);
    return;
  }
}

void ReleaseLock(int fd) {
  // A flock lock lasts until the last copy of its descriptor is closed, so a child's inherited
  // copy keeps it.
  if (fd >= 0) close(fd);
}

int MakeDirectories(const std::string& path) {
  // "/a/b" makes "/a" at 2 and "/a/b" at 4; starting at 1 skips the root.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  // mkdir reports EEXIST for a plain file too, so the end result is checked.
  struct stat s{};
  if (stat(path.c_str(), &s) != 0) return errno;
  return S_ISDIR(s.st_mode) ? 0 : ENOTDIR;
}

int ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0 ? 0 : errno; }

std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

int OwnProcessId() { return static_cast<int>(getpid()); }

std::string OwnProgramPath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

int StartChild(int& child) {
  child = fork();
  return child < 0 ? errno : 0;
}

void LeaveChildrenUnwaited() {
  struct sigaction action{};
  action.sa_handler = SIG_DFL;
  action.sa_flags = SA_NOCLDWAIT;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

// setsid refuses a process group leader, which a freshly forked child is not.
void StartOwnSession() { setsid(); }

void UseAsStandardIo(int fd) {
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
  // When fd is itself 0 or 1, closing it would close the standard stream.
  if (fd > STDOUT_FILENO) close(fd);
}

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }
void ClearEnvironment(const std::string& name) { unsetenv(name.c_str()); }

int RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child of a service that leaves its children unwaited must not pass that on.
  signal(SIGCHLD, SIG_DFL);
  execvp(path.c_str(), argv.data());
  return errno;
}

// _exit skips the atexit handlers, so a child ending here does not remove its parent's named lock
// files.
void EndProcess(int status) { _exit(status); }

}  // namespace gatehouse::platform
