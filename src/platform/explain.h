// The system's side of a failure in words for the sysop's log: its message for an errno value,
// how far a path could be followed, who owns a file and who the door runs as.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::platform {

// The system's message for an errno value ("No such file or directory").
std::string SystemErrorText(int errnoValue);

// Where the lookup of a path that was not found stopped, found as the file layer finds names
// (case-blind, "\" like "/"): "/home/bbs exists, NODE1 is not in it (in any case)". Empty
// when the whole path exists.
std::string WhereLookupStops(std::string_view path);

// The name of the user who owns the file (its number when the system has no name for it);
// empty when the file is not there.
// The user id that owns the file or directory, or -1 when it cannot be looked at.
long FileOwnerId(std::string_view path);
std::string FileOwnerName(std::string_view path);

// The name of the user the door runs as.
std::string ProcessUserName();
// The name of a user by number (its number when the system has no name for it).
std::string UserNameOf(unsigned uid);
// Another process for the log: "process 1234 of user bbs" (the user left out when it cannot
// be told), or "a process the system does not name" for a pid of 0 or less.
std::string ProcessDescription(int pid);

// Whether the door may make and replace files in the current directory (0) or not (the
// errno value).
int CurrentDirectoryWritable();
// The entries of the current directory the door may not write (a directory: may not make
// files in), sorted, a directory's name with "/" after it; at most limit of them, and how
// many there were in all. Links are not followed and not named.
std::vector<std::string> UnwritableEntries(size_t limit, size_t& total);
// The names of the regular files in the current directory (links not followed), sorted; at
// most limit of them.
std::vector<std::string> CurrentDirectoryFiles(size_t limit);
// True when the door runs as root.
bool ProcessIsRoot();

// The current directory as an absolute path ("." when it cannot be told).
std::string CurrentDirectory();

// The path from the root: a relative one (or one that does not start with "/" or "\\") put
// below the current directory.
std::string FromRoot(std::string_view path);

}  // namespace gatehouse::platform
