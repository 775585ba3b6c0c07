// The one normal end of a call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gatehouse {

enum class ShutdownKind : uint8_t {
  SAY_GOODBYE,  // the closing lines to the caller first
  QUIET,        // the caller is gone or is told elsewhere
};

// Says goodbye when asked to, writes the drop file back, releases the link and ends the
// program with status 0.
[[noreturn]] void DoorShutdown(ShutdownKind kind);

// Blanks that centre a line of the given text on an 80-column screen for a caller without
// ANSI: the text is measured cut to 78 characters, halves round to the even neighbour.
std::string CentringPad(std::string_view measured);

}  // namespace gatehouse
