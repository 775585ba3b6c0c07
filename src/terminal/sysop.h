// The sysop console: the status area on rows 24 and 25 and the sysop's keys.
#pragma once

#include <cstdint>

namespace gatehouse {

// Recomputes the time accounting, then draws the status area when the local display is on.
void ShowStatusLine();
// Switches rows 24 and 25 between the status and the key help.
void ToggleSysopHelp();
// Runs the action of a sysop key (a KeyCode value) from the local keyboard; other codes
// are ignored. Returns true when the key ends the running input (ESC in a chat).
bool HandleSysopKey(int16_t code);

// Installs the terminal layer's routines for the door layer's own messages.
void StartTerminal();

}  // namespace gatehouse
