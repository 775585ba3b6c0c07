// The one normal end of a call.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse {

// Says goodbye ("Y", in any case), writes the drop file back, releases the link and ends
// the program with status 0. Any other exit kind skips the goodbye.
[[noreturn]] void DoorShutdown(std::string_view exitKind);

// Blanks that centre a line of the given text on an 80-column screen for a caller without
// ANSI: the text is measured cut to 78 characters, halves round to the even neighbour.
std::string CentringPad(std::string_view measured);

}  // namespace gatehouse
