// Door start-up: command line, configuration, drop file, link.
#pragma once

#include <string>
#include <vector>

namespace gatehouse {

// Reads the command line (the words after the program name) and everything it leads to into
// doorState; returns only when the call can go on.
void DoorStartUp(const std::vector<std::string>& arguments);

// Local-mode values of a sysop test run.
void SetLocalModeValues();

}  // namespace gatehouse
