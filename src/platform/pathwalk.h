// How the file layer finds what a path names, one directory at a time through descriptors,
// so that nothing swapped in between finding and opening is ever written to.
//
// The link rule: a symbolic link anywhere on the way is followed only when it belongs to the
// door's own user or to root. Anyone else's link is refused as if the file were not there:
// in a directory that other users may write to, such a link is how a file the door may write
// would be aimed at one it must not touch.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace gatehouse::platform {

// A descriptor that closes itself.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True when a link with this owner may be followed.
bool LinkOwnerTrusted(uid_t owner);

// The directory's path and a name in it as one path ("" is the current directory).
std::string JoinPath(const std::string& dir, const std::string& name);

// Where a path leads: the directory that holds the last component (open, so later steps
// work in that very directory), the entry's name there, and the entry as it was found.
struct Place {
  OwnedFd dir;
  std::string dirPath;  // the directory as a path, for names handed back to callers
  std::string name;     // the name found (DOS-style case-blind), or the last component as given
  bool exists = false;
  struct stat st {};  // the entry itself when it exists; links are never left here

  std::string Path() const;
};

// Walks the path the way DOS found names (each component matched exactly first, otherwise
// without regard to case; "\" separates like "/"), following only trusted links, the last
// component's too. With resolveLast off the last component is taken as given and not looked
// up (for names still to be made from it). Returns 0 (exists tells whether the entry is
// there), ENOENT for an empty path or a link that is refused, ENOTDIR when a directory on the
// way is missing or is no directory, ELOOP for too many links, or the errno of a failure.
int FindPlace(std::string_view path, Place& place, bool resolveLast = true);

// Opens the entry of the place without following a link; flags get O_CLOEXEC and O_NOFOLLOW.
// For an entry that was found, the one opened must still be that entry (ENOENT otherwise).
int OpenInPlace(const Place& place, int flags, mode_t mode, OwnedFd& fd);

// Opens the place's directory for reading or syncing.
int OpenPlaceDirectory(const Place& place, OwnedFd& fd);

// Creates a new file in the place's directory whose name is the prefix and six random
// letters and digits that nobody can guess, O_EXCL and O_NOFOLLOW, mode 0600 until the caller
// sets its own. Returns 0 or an errno value; name gets the file's name.
int CreateUnguessable(const Place& place, std::string_view prefix, std::string& name, OwnedFd& fd);

// Appends count (at most 64) random letters and digits that nobody can guess. 0 or an errno value.
int AppendRandomLetters(size_t count, std::string& text);

// The permission bits the process's umask gives a new file.
mode_t CreationMode();

// 64-bit FNV-1a of the bytes: the checksum a file's identity keeps.
uint64_t Checksum(std::string_view bytes);

// A file's modification time in nanoseconds.
int64_t ModifiedNs(const struct stat& st);

// The identity of the file st describes, holding the bytes read from it.
FileIdentity IdentityOf(const struct stat& st, std::string_view bytes);

}  // namespace gatehouse::platform
