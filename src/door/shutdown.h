// The one normal end of a call.
#pragma once

#include <string_view>

namespace gatehouse {

// Says goodbye ("Y"), writes the drop file back, releases the link and ends the program.
[[noreturn]] void DoorShutdown(std::string_view exitKind);

}  // namespace gatehouse
