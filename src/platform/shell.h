// The sysop's shell, run from the console while the caller waits.
#pragma once

#include <string>

namespace gatehouse::platform {

// $SHELL when it is set, otherwise /bin/sh.
std::string SysopShellPath();

// Runs the shell interactively with terminalFd as its standard input, output and error
// (the inherited ones when terminalFd is -1) and waits for it to end. Its exit status, or
// -1 when it could not be started.
int RunShell(int terminalFd);

// Whether there is a terminal of the sysop's for a shell (the door is not headless).
bool SysopShellPossible();

// The shell on the sysop's terminal with the curses view suspended and then restored.
// False, with nothing run, when the door has no sysop terminal (a headless run).
bool RunSysopShell();

}  // namespace gatehouse::platform
