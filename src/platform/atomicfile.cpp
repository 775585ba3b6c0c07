#include "platform/atomicfile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/pathwalk.h"

namespace gatehouse::platform {

namespace {

// Without an event (a network disk, inotify unavailable) the waiter looks again this often.
constexpr int RECHECK_MILLISECONDS = 100;

bool Gone(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Takes the lock on the whole file, however long (start 0, length 0); waits for it when
// wait is true. 0 or the errno value (EAGAIN or EACCES: held by another).
int LockWholeFile(int fd, bool wait) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int result;
  do {
    result = fcntl(fd, wait ? F_SETLKW : F_SETLK, &whole);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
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

// Tells of a holder letting go of the lock, which it marks by touching the lock file (see
// ~FileLock). A holder removes the files handed in to it before it lets go, so one wake-up
// tells a waiter both whether its file is gone and whether the lock is free. (A watch on the
// handed-in file itself would wake its waiter at the removal, a few microseconds sooner, at
// the price of an event and a wake-up inside every removal the holder makes.)
class LockWatch {
 public:
  explicit LockWatch(const std::string& lockTarget) : fd_(ProcessInotify()) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, lockTarget.c_str(), IN_ATTRIB);
  }
  ~LockWatch() {
    // What is left in the queue only wakes a later wait early, which looks again and waits on.
    if (watch_ >= 0) inotify_rm_watch(fd_, watch_);
  }
  LockWatch(const LockWatch&) = delete;
  LockWatch& operator=(const LockWatch&) = delete;

  // False when inotify is not to be had (the user's instances or watches used up).
  bool Works() const { return watch_ >= 0; }

  // Until something happened or the recheck is due.
  void Wait() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, RECHECK_MILLISECONDS) > 0) {
      alignas(inotify_event) char events[4096];
      while (read(fd_, events, sizeof events) > 0) {
      }
    }
  }

 private:
  int fd_;
  int watch_ = -1;
};

}  // namespace

FileLock::FileLock(std::string_view lockPath, std::string_view handedIn) {
  // Opened like a log: found by the link rule, created O_EXCL when missing, never through a
  // link, and only when it is a regular file.
  bool created = false;
  if ((error_ = OpenForAppending(lockPath, fd_, created)) != 0) return;
  const std::string file(handedIn);
  // Watching starts before the first look, so that nothing between the look and the wait
  // goes unseen. The lock file is watched through the descriptor, the file that is locked.
  LockWatch watch("/proc/self/fd/" + std::to_string(fd_));
  for (;;) {
    // Without inotify this queues for the lock, and looks at the file once it is held.
    int error = LockWholeFile(fd_, !watch.Works());
    if (error == 0) {
      handedInGone_ = Gone(file);
      return;
    }
    if (error != EAGAIN && error != EACCES) {
      Release(error);
      return;
    }
    if (Gone(file)) {
      handedInGone_ = true;
      Release(0);
      return;
    }
    watch.Wait();
  }
}

void FileLock::Release(int error) {
  error_ = error;
  close(fd_);
  fd_ = -1;
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  // Let go, then touch the lock file: that wakes the nodes waiting for the lock, and only
  // them (a node that found its hand-in done never held it and touches nothing). A holder
  // that dies lets go without the touch; the waiters look again within 100 ms.
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  (void)fcntl(fd_, F_SETLK, &whole);
  (void)futimens(fd_, nullptr);
  close(fd_);
}

int RemoveFile(std::string_view path) {
  Place place;
  if (int error = FindPlace(path, place)) return error == ENOTDIR ? ENOENT : error;
  if (!place.exists) return ENOENT;
  if (S_ISDIR(place.st.st_mode)) return EISDIR;
  return unlinkat(place.dir.Get(), place.name.c_str(), 0) == 0 ? 0 : errno;
}

}  // namespace gatehouse::platform
