/*
 * Keeps one shared table of drawing routines and forwards calls through it; installing replaces
 * the whole table, so an entry left null turns its call into nothing.
 */
#include "door/output.h"

namespace gatehouse {

namespace {
DoorOutput installed;
}

void InstallDoorOutput(const DoorOutput& output) { installed = output; }

void DoorShowText(const ShowTextArgs& args) {
  if (installed.showText) installed.showText(args);
}

void DoorNewLines(int16_t count) {
  if (installed.newLines) installed.newLines(count);
}

void DoorShowStatusLine() {
  if (installed.showStatusLine) installed.showStatusLine();
}

void DoorClearScreen(int16_t background) {
  if (installed.clearScreen) installed.clearScreen(background);
}

}  // namespace gatehouse
