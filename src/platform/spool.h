// Files handed between programs through spool directories (a mailer's outbound and inbound):
// moving them, the busy flags that keep two programs off one queue, secret files, and a lock
// that keeps two runs of one job apart.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// Renames the file to the new path, never over a file already there (EEXIST). 0 or errno.
int MoveFileNoReplace(std::string_view from, std::string_view to);
// Creates the directory unless it exists, with exactly these permission bits (not narrowed by
// the process's umask). 0 or an errno value.
int MakeDirectoryIfMissing(std::string_view path, unsigned mode = 0700);
// The path from the root, for a file or directory that exists; "" otherwise.
std::string AbsolutePath(std::string_view path);
// Creates an empty flag file that must not exist yet: EEXIST while another holds it. 0 or errno.
int CreateFlagFile(std::string_view path);
// Removes a flag file made by CreateFlagFile.
void RemoveFlagFile(std::string_view path);
// Why a file that holds a secret may not be trusted with it: "" when it is a regular file of
// this process's user that no one else may read or write, otherwise the reason in words.
std::string SecretFileLooseness(std::string_view path);
// Writes a new file that only its owner may read, failing when one is there (EEXIST).
int CreateSecretFile(std::string_view path, std::string_view bytes);
// Waits, without using the processor, for this many seconds.
void Pause(double seconds);

// Held for as long as it lives: the only holder of the lock file among all processes (waits
// for its turn). error() is 0 once held, otherwise an errno value.
class JobLock {
 public:
  explicit JobLock(std::string_view path);
  ~JobLock();
  JobLock(const JobLock&) = delete;
  JobLock& operator=(const JobLock&) = delete;
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace gatehouse::platform
