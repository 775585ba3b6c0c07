// The text screen drawn on the sysop's terminal with curses, and the keys typed there.
#pragma once

#include <string>

#include "platform/textscreen.h"

namespace gatehouse::platform {

// Takes over the sysop's terminal. False (and nothing touched) when there is no usable one.
bool StartSysopView();
// True when the terminal keeps the view on a screen of its own that vanishes when the view
// stops, so the last words on it must be written out again to stay visible.
bool SysopViewUsesAlternateScreen();
// Gives the terminal back. Safe to call more than once.
void StopSysopView();
// Draws the cells that differ from what the terminal shows now, and the cursor.
void DrawSysopView(const TextScreen& screen);
void SuspendSysopView();
void ResumeSysopView(const TextScreen& screen);
// The descriptor keys arrive on, and one decoded key ("" when none is waiting).
int SysopViewKeyDescriptor();
std::string ReadSysopViewKey();

}  // namespace gatehouse::platform
