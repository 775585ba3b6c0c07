// SFDOORS.DAT: 32 or 33 lines, "TRUE"/"FALSE" switches, the logon time in seconds.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

inline constexpr size_t SFDOORS_LINES = 33;

// The file's lines (trimmed) into d. today is the current date as mm-dd-yy; the logon stamp
// is the reader's.
void ParseSfdoors(std::span<const std::string> lines, std::string_view today, DoorState& d, SfdoorsCarried& c);
std::vector<std::string> SfdoorsLines(const DoorState& d, const SfdoorsCarried& c);

void ReadSfdoors(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
void WriteSfdoors(const DropFamily& family, const DoorState& d, DropFileRecord& r);

}  // namespace gatehouse
