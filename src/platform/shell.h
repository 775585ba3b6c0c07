// The sysop's shell, run from the console while the caller waits.
#pragma once

#include <string>

namespace gatehouse::platform {

// $SHELL when it is set, otherwise /bin/sh.
std::string SysopShellPath();

// Runs the shell interactively with terminalFd as its standard input, output and error
// (the inherited ones when terminalFd is -1) and waits for it to end, its exit status into
// status (128 + the signal for one a signal ended). SIGHUP or SIGTERM (the call ending) ends
// the wait: the shell is sent SIGHUP, and SIGKILL when it is still there 2 seconds later.
// Returns 0 or an errno value: the shell could not be started or waited for.
int RunShell(int terminalFd, int& status);

// Whether there is a terminal of the sysop's for a shell (the door is not headless).
bool SysopShellPossible();

// The shell on the sysop's terminal with the curses view suspended and then restored.
// False, with nothing run, when the door has no sysop terminal (a headless run).
bool RunSysopShell();

}  // namespace gatehouse::platform
