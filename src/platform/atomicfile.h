// Read-modify-write of files that several nodes share: a lock held across processes for the
// whole update, and deletion. The replacement itself is ReplaceFile (platform/files.h),
// which renames a finished new file over the old one, so readers never see half a file.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// An exclusive lock on a lock file (created when missing, never deleted, so every process
// locks the same file), held until destruction. Every process that updates the files
// guarded by it takes it first; the kernel drops it when the process ends, however it ends.
class FileLock {
 public:
  // Waits until the lock is held or fails (error() tells which), or until the file at
  // handedIn (a path as it is, not resolved) is gone: the holder of the lock removes a file
  // handed in to it once the work it asked for is done, before it lets go, so its writer need
  // not queue for the lock only to find that. Then handedInGone() is true and the lock is not held. Once the
  // lock is held the file is looked at once more, so handedInGone() also tells whether it was
  // gone by then.
  FileLock(std::string_view lockPath, std::string_view handedIn);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // 0 unless the wait failed, otherwise its errno value.
  int error() const { return error_; }
  bool handedInGone() const { return handedInGone_; }

 private:
  void Release(int error);
  int fd_ = -1;
  int error_ = 0;
  bool handedInGone_ = false;
};

// Deletes the file (found as ResolveExisting finds it). Returns 0 or an errno value.
int RemoveFile(std::string_view path);

}  // namespace gatehouse::platform
