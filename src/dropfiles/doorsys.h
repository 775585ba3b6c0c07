// DOOR.SYS: the line file of up to 52 lines that many BBSes leave for a door.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

inline constexpr int DOOR_SYS_LINES = 52;

struct DropFamily;

// Reads the file at path into d and r and sets dropFileType to DOOR.SYS.
void ReadDoorSys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
// Re-creates the drop file r names from d and r.
void WriteDoorSys(const DropFamily& family, const DoorState& d, DropFileRecord& r);

// The lines WriteDoorSys writes: 32, or all 52 when the file named both directories.
std::vector<std::string> DoorSysLines(const DoorState& d, const DoorSysCarried& c);

}  // namespace gatehouse
