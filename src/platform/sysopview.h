// The text screen drawn on the sysop's terminal with curses, and the keys typed there.
#pragma once

#include <string>
#include <string_view>

#include "platform/textscreen.h"

namespace gatehouse::platform {

// Takes over the sysop's terminal: standard input and output, or terminalFd when it is a
// terminal of its own (then owned by the view and closed when it stops). False (and nothing
// touched but terminalFd closed) when there is no usable one.
bool StartSysopView(int terminalFd = -1);
// True when the terminal keeps the view on a screen of its own that vanishes when the view
// stops, so the last words on it must be written out again to stay visible.
bool SysopViewUsesAlternateScreen();
// Gives the terminal back, then writes afterwards on it. Safe to call more than once.
void StopSysopView(std::string_view afterwards = {});
// Draws the cells that differ from what the terminal shows now, and the cursor.
void DrawSysopView(const TextScreen& screen);
void SuspendSysopView();
void ResumeSysopView(const TextScreen& screen);
// The descriptor keys arrive on, and one decoded key ("" when none is waiting).
int SysopViewKeyDescriptor();
// The sysop's terminal for a shell when it is not standard input and output; -1 otherwise.
int SysopViewShellDescriptor();
std::string ReadSysopViewKey();

}  // namespace gatehouse::platform
