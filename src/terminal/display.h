// The colour-code output engine: every text the door shows goes through ShowText, to the
// local screen and to the caller at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/output.h"

namespace gatehouse {

void ShowText(const ShowTextArgs& args);

// Moves the output down by lines on both screens and keeps cursorRow in step.
void NewLines(int16_t count);

struct AnsiColour {
  std::string prefix;  // ESC "[1;36;"
  std::string suffix;  // "44m"
};
AnsiColour MakeAnsiColour(int16_t foreground, int16_t background);

// One SGR sequence for the pair, with blink as the caller's terminal expects it.
std::string ColourSequence(int16_t foreground, int16_t background, bool blink);

// Removes the "*" / "%" prefixes that stand before colour-code markers, in place.
void StripColourCodes(std::string& text);

// True for the seven colour-code marker characters.
bool IsColourMarker(char c);

// The text as the caller reads it: markers of paired spans and their prefixes removed.
std::string VisibleText(std::string_view text, bool colourCodes);

}  // namespace gatehouse
