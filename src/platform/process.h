// Starting the processes of a service: one per connection, each in a session of its own,
// holding its node's lock for as long as it lives.
#pragma once

#include <string>
#include <vector>

namespace gatehouse::platform {

// Takes an exclusive lock on the file at path (made, with its directory, when missing)
// without waiting, the descriptor into fd: kept open across RunProgram so that the program
// started holds the lock until it ends. Returns 0 or an errno value (EWOULDBLOCK when another
// holds it).
int TryHoldLock(const std::string& path, int& fd);
void ReleaseLock(int fd);
// The same for a lock that says who holds it: the file (mode 600, never through a link) is
// made to hold note while this process holds it, and when another process holds it, holder
// is what that one wrote there. The descriptor is closed when the program starts another,
// and the file is removed when the program ends (or ReleaseNamedLock lets it go).
int TryHoldNamedLock(const std::string& path, const std::string& note, std::string& holder, int& error);
void ReleaseNamedLock(int fd);

// Makes a directory (and its parents) with the owner's rights and others' reading. Returns 0
// when it exists afterwards, otherwise an errno value (ENOTDIR: it is there but no directory).
int MakeDirectories(const std::string& path);
// Returns 0 or an errno value.
int ChangeDirectory(const std::string& path);
// The path made absolute with its links resolved; empty when it does not exist.
std::string AbsolutePath(const std::string& path);

// This process's number.
int OwnProcessId();

// This program's own file, for starting it again.
std::string OwnProgramPath();

// fork(): child is 0 in the child and the child's id in the parent. Returns 0 or an errno
// value (no child was made).
int StartChild(int& child);
// Children that end are not kept as zombies: no one waits for them.
void LeaveChildrenUnwaited();
// The child leaves the service's session and terminal: a Ctrl-C or hang-up there does not
// reach it, and it has no controlling terminal to draw on.
void StartOwnSession();
// The connection becomes standard input and output; fd itself is closed.
void UseAsStandardIo(int fd);
void SetEnvironment(const std::string& name, const std::string& value);
void ClearEnvironment(const std::string& name);
// Replaces this process with the program (a name without "/" is looked for on the PATH);
// returns the errno value only when it cannot.
int RunProgram(const std::string& path, const std::vector<std::string>& arguments);
[[noreturn]] void EndProcess(int status);

}  // namespace gatehouse::platform
