// The sysop console: the status area on rows 24 and 25 and the sysop's keys.
#pragma once

#include <cstdint>

namespace gatehouse {

// Key codes of the sysop's keys, as KeyCode makes them.
enum SysopKey : int16_t {
  SYSOP_ESC = 27,
  SYSOP_ALT_X = 11520,
  SYSOP_ALT_N = 12544,
  SYSOP_F3 = 15616,
  SYSOP_F4 = 15872,
  SYSOP_F5 = 16128,
  SYSOP_F7 = 16640,
  SYSOP_F8 = 16896,
  SYSOP_F9 = 17152,
  SYSOP_F10 = 17408,
  SYSOP_HOME = 18176,
  SYSOP_UP = 18432,
  SYSOP_LEFT = 19200,
  SYSOP_RIGHT = 19712,
  SYSOP_DOWN = 20480,
};

// Recomputes the time accounting, then draws the status area when the local display is on.
void ShowStatusLine();
// Switches rows 24 and 25 between the status and the key help.
void ToggleSysopHelp();
// Runs the action of a sysop key (a KeyCode value) from the local keyboard inside the
// input poll: time and level changes, the key help and its flags, the shell (F5), the end
// of the call (F8), the local display (F9), the chat (F10, itself reading lines with
// GetInput). Other codes are ignored. True when the key ends the running input (ESC in a
// chat).
bool HandleSysopKey(int16_t code);

// Installs the terminal layer's routines for the door layer's own messages.
void StartTerminal();

}  // namespace gatehouse
