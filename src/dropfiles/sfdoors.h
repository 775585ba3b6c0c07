// SFDOORS.DAT: 32 or 33 lines, "TRUE"/"FALSE" switches, the logon time in seconds.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"

namespace gatehouse {

inline constexpr size_t SFDOORS_LINES = 33;

// The file's lines (trimmed) into d. today is the current date as mm-dd-yy; the logon stamp
// is the reader's.
void ParseSfdoors(std::span<const std::string> lines, std::string_view today, DoorState& d);
std::vector<std::string> SfdoorsLines(const DoorState& d);

void ReadSfdoors(std::string_view path, DoorState& d);
void WriteSfdoors(std::string_view path, DoorState& d);

}  // namespace gatehouse
