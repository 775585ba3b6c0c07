// Starting the processes of a service: one per connection, each in a session of its own,
// holding its node's lock for as long as it lives.
#pragma once

#include <string>
#include <vector>

namespace gatehouse::platform {

// Takes an exclusive lock on the file at path (made, with its directory, when missing)
// without waiting. The descriptor, kept open across RunProgram so that the program started
// holds the lock until it ends; -1 when another holds it or it cannot be made (error says
// which: EWOULDBLOCK for held).
int TryHoldLock(const std::string& path, int& error);
void ReleaseLock(int fd);
// The same for a lock that says who holds it: the file (mode 600, never through a link) is
// made to hold note while this process holds it, and when another process holds it, holder
// is what that one wrote there. The descriptor is closed when the program starts another,
// and the file is removed when the program ends (or ReleaseNamedLock lets it go).
int TryHoldNamedLock(const std::string& path, const std::string& note, std::string& holder, int& error);
void ReleaseNamedLock(int fd);

// Makes a directory (and its parents) with the owner's rights and others' reading; true when
// it exists afterwards.
bool MakeDirectories(const std::string& path);
bool ChangeDirectory(const std::string& path);
// The path made absolute with its links resolved; empty when it does not exist.
std::string AbsolutePath(const std::string& path);

// This process's number.
int OwnProcessId();

// This program's own file, for starting it again.
std::string OwnProgramPath();

// fork(): 0 in the child, the child's id in the parent, -1 when none could be made.
int StartChild();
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
