// Files as the door names them: DOS-style paths resolved without regard to case, text
// files with CR LF lines, and whole files replaced safely.
#pragma once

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

// Where a write to the path goes: the file found, or, when there is none, the last
// component as given inside the directory found. Returns 0 or an errno value (ENOENT when
// the directory is missing).
int ResolveForWriting(std::string_view path, std::string& resolved);

// The whole file. Returns 0 or an errno value (ENOENT for a missing file, ENOTDIR when its
// directory is missing as well, EISDIR for a directory, ENODEV for a pipe or device); bytes
// are left as they are.
int ReadWholeFile(std::string_view path, std::string& bytes);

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

// Replaces the file with the bytes: writes a new file beside it and renames it over the
// old one, so a failure part-way leaves the old file whole. An existing file keeps its
// permission bits; a symbolic link is followed and its target replaced. Returns 0 or an
// errno value.
int ReplaceFile(std::string_view path, std::string_view bytes, Durability durability = Durability::Synced);

// Waits until the names in the directory that holds the file (renames, new files) are on
// the disk. Returns 0 or an errno value.
int SyncDirectoryOf(std::string_view path);

// Creates a new file whose name is the prefix followed by six characters that no other file
// in that directory has, and writes the bytes to it. Gives back its path in path. Returns 0
// or an errno value.
int CreateUniqueFile(std::string_view prefix, std::string_view bytes, std::string& path);

// Paths of the regular files in the directory of the given path whose names start with that
// path's last component (exactly, case and all), in name order. Empty when there are none or
// the directory cannot be read.
std::vector<std::string> FilesStartingWith(std::string_view prefix);

// Appends the bytes, creating the file when missing. Returns 0 or an errno value.
int AppendToFile(std::string_view path, std::string_view bytes);

// Record files read in place. ReadAt reads up to size bytes at offset (fewer at the end of
// the file); WriteAt writes them all, creating the file when missing. Both return 0 or an
// errno value. Records shared between nodes go through platform/recordfile.h instead.
int ReadAt(std::string_view path, int64_t offset, size_t size, std::string& bytes);
int WriteAt(std::string_view path, int64_t offset, std::string_view bytes);
// Length of the file in bytes, or -1 with the errno value in error.
int64_t FileLength(std::string_view path, int& error);

}  // namespace gatehouse::platform
