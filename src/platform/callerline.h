// The descriptors a BBS hands the door for the caller, judged by what they are rather than by
// what the drop file says about them.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// Standard input and output: the caller's connection when the BBS runs the door on them.
inline constexpr int STANDARD_INPUT = 0;
inline constexpr int STANDARD_OUTPUT = 1;

// True when fd is open and can carry a conversation: a terminal, a pipe or a stream socket
// (TCP or Unix). A closed number, a file, /dev/null and the like are no connection.
bool IsCallerConnection(int fd);
// True when fd is the machine's own text console (a virtual console or /dev/console), where
// the sysop sits: never a caller.
bool IsSystemConsole(int fd);
// True when fd is a TCP or Unix socket: no local console ever is one.
bool IsSocket(int fd);
// True when both descriptors are open on the same file, device or socket (the controlling
// terminal as /dev/tty counts as the terminal itself).
bool SameOpenFile(int a, int b);

// True when standard input and output are this process's controlling terminal and this
// process started that terminal's session: how a BBS that forks its doors onto a pty leaves
// them, the caller's line. A door run from the sysop's shell is not the session's first.
bool StandardIoIsOwnSessionTerminal();

// Standard error is for the sysop; when it is the caller's line (input or output), it is
// pointed at the log file (appended to; created when missing, and removed again at exit when
// nothing was written to it) so that nothing written there by us or a library reaches the
// caller. Nothing happens otherwise.
void KeepStandardErrorOffLine(int lineInput, int lineOutput, const std::string& logPath);

// True when standard error is open, is neither standard input nor standard output, and was not
// pointed at the log: a BBS's log, journald, a file or a terminal of its own.
bool StandardErrorIsApart();

// Writes the text on standard error when the program ends, after the sysop's view has given
// the terminal back.
void ReportOnStandardErrorAtExit(std::string_view text);

}  // namespace gatehouse::platform
