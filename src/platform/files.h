// Files as the door names them: DOS-style paths resolved without regard to case, text
// files with CR LF lines, and whole files replaced safely.
//
// Every path goes through the link rule of platform/pathwalk.h: a symbolic link is followed
// only when it belongs to the door's own user or to root; anyone else's is "not found"
// (ENOENT). Files are opened through the directory found, never by the name again, and
// never through a link put there meanwhile.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::platform {

// Paths are resolved the way DOS found them: the exact path first; otherwise every
// component is matched without regard to case (the first match in a directory listing
// wins when several differ only in case). A backslash separates components like "/".
// Returns the path of the existing file or directory, or "" when there is none.
std::string ResolveExisting(std::string_view path);

// True when the path names an existing regular file (the "directory search" for a file).
bool FileExists(std::string_view path);

// Which file the door read, and what it held: so that a write-back goes to that same file
// and only while nobody else has changed it.
struct FileIdentity {
  bool taken = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;
  uint64_t checksum = 0;  // of the bytes read (the whole file, or the record)
};

// The error a write gives back when the file is no longer the one the door read, or someone
// else changed it since: nothing was written.
inline constexpr int ERRNO_FILE_CHANGED = ESTALE;

// True when a user other than the door's own or root may change the file: it belongs to
// someone else, anyone may write it, or its group may and that group is not the door's own.
// False for a file that is not there.
bool OthersMayWrite(std::string_view path);

// No file the door reads whole is anywhere near this long (the largest score file is under
// half a megabyte); a longer one is refused unread rather than taken into memory.
inline constexpr int64_t READ_WHOLE_LIMIT = 16 * 1024 * 1024;
// The error a whole-file read gives for a file longer than READ_WHOLE_LIMIT.
inline constexpr int ERRNO_TOO_LARGE_TO_READ = EOVERFLOW;

// The whole file; identity, when given, records which file it was and its bytes. Returns 0
// or an errno value (ENOENT for a missing file, ENOTDIR when its directory is missing as
// well, EISDIR for a directory, ENODEV for a pipe or device, ERRNO_TOO_LARGE_TO_READ past
// READ_WHOLE_LIMIT); bytes are left as they are.
int ReadWholeFile(std::string_view path, std::string& bytes, FileIdentity* identity = nullptr);

// What a replacement promises if the machine goes down. Other processes see the old file or
// the new one, never a mixture, either way.
enum class Durability {
  // The new bytes reach the disk before the new file takes the old one's name, so a crash
  // leaves one whole version. The rename itself is durable once the directory is synced.
  Synced,
  // No wait for the disk: a crash may leave the file short or empty. For files that are
  // rebuilt from others whenever they are needed.
  Unsynced,
};

// Replaces the file with the bytes: writes a new file beside it (a name nobody can guess,
// created O_EXCL and O_NOFOLLOW) and renames it over the old one, so a failure part-way
// leaves the old file whole. An existing file keeps its owner (when the door may give it)
// and permission bits; a trusted symbolic link is followed and its target replaced. New
// files left beside it by a replacement that never finished (a door killed mid-write) go
// once they are a minute old. Returns 0 or an errno value.
int ReplaceFile(std::string_view path, std::string_view bytes, Durability durability = Durability::Synced);

// ReplaceFile for a file the door read: only when the path still leads to the file that
// identity describes and that file is unchanged (size, modification time, checksum) since
// the read or since this routine last replaced it; ERRNO_FILE_CHANGED otherwise, with
// nothing written. identity then describes the new file.
int ReplaceReadFile(std::string_view path, std::string_view bytes, FileIdentity& identity);

// Waits until the names in the directory that holds the file (renames, new files) are on
// the disk. Returns 0 or an errno value.
int SyncDirectoryOf(std::string_view path);

// Files whose names start alike in one directory, worked on through that directory once it
// is found (by the link rule): files handed in to the holder of a lock, looked for, read and
// removed many at a time without walking their path for each.
class FileGroup {
 public:
  // The files in the directory of the prefix's path whose names start with its last component
  // (exactly, case and all). error() tells whether that directory was found.
  explicit FileGroup(std::string_view prefix);
  ~FileGroup();
  FileGroup(const FileGroup&) = delete;
  FileGroup& operator=(const FileGroup&) = delete;

  // 0 when the directory was found, otherwise its errno value.
  int error() const { return error_; }
  // The names (not paths) of the regular files of the group there now, in name order. Empty
  // when there are none or the directory cannot be read.
  std::vector<std::string> Names() const;
  // The whole of the named file: only a regular file, never through a link, and only one of
  // the door's own user that no one else may write (EPERM otherwise). 0 or an errno value.
  int Read(const std::string& name, std::string& bytes) const;
  // Removes the named file. 0 or an errno value.
  int Remove(const std::string& name) const;

 private:
  int dir_ = -1;
  std::string start_;
  int error_ = 0;
};

// Appends the bytes, creating the file when missing. Bytes that do not all fit (a full
// disk) are taken back, and a file made for them goes again, so no half line and no empty
// file stays behind. Only a regular file is appended to. Returns 0 or an errno value.
int AppendToFile(std::string_view path, std::string_view bytes);

// Opens the file for appending, creating it when missing (created tells). Only a regular
// file is opened. Returns 0 or an errno value; fd is the caller's to close.
int OpenForAppending(std::string_view path, int& fd, bool& created);
// The same, opened for reading and for writing anywhere in it; a file it creates is the door's
// user's alone (0600), whatever the umask lets others have.
int OpenForUpdating(std::string_view path, int& fd, bool& created);

// Records read in place: ReadAt reads up to size bytes at offset (fewer at the end of
// the file). Returns 0 or an errno value. Records that are written back go through
// platform/recordfile.h.
int ReadAt(std::string_view path, int64_t offset, size_t size, std::string& bytes);
// Length of the file in bytes into length. Returns 0 or an errno value.
int FileLength(std::string_view path, int64_t& length);

}  // namespace gatehouse::platform
