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
  // Waits until the lock is held or fails; error() tells which.
  explicit FileLock(std::string_view lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // 0 while the lock is held, otherwise the errno value of the failure.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Deletes the file (found as ResolveExisting finds it). Returns 0 or an errno value.
int RemoveFile(std::string_view path);

}  // namespace gatehouse::platform
