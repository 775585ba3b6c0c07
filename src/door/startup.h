// Door start-up: command line, configuration, drop file, link.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse {

// Reads the command line (the words after the program name) and everything it leads to into
// doorState; returns only when the call can go on. Every failure ends the program here.
void DoorStartUp(const std::vector<std::string>& arguments);

// Local-mode values of a sysop test run.
void SetLocalModeValues();

// What the upper-cased command line asks for. The configuration path is the text before
// the first blank; LOCAL, "/FD" and the interrupt switch are found anywhere in the words
// after it (a path that merely contains them, such as /USR/LOCAL/..., asks for nothing).
// A command line that is the single word LOCAL is a test run too.
struct CommandLineSwitches {
  std::string configPath;
  bool local = false;
  bool useFossil = false;
  int16_t irqNumber = 0;
  std::string connectAddress;  // "/CONNECT:HOST:PORT" (implies the BBS's connection, useFossil 1)
};
CommandLineSwitches ParseCommandLine(std::string_view upperCased);

// Configuration line 1 as the drop-file path: trimmed, upper-cased, then the first
// "%PCBDRIVE%", "%PCBDIR%", "%PCBNODE%" and "%WCNODEID%" replaced, in that order, by the
// environment variable's value as it stands (empty when unset). Without upperCased: the same
// path as the sysop wrote it, for the log.
std::string DropFilePathFromConfig(std::string_view line, bool upperCased = true);

}  // namespace gatehouse
