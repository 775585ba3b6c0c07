// DOOR.SYS: the line file of up to 52 lines that many BBSes leave for a door.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"

namespace gatehouse {

inline constexpr int DOOR_SYS_LINES = 52;

// Reads the file at path into d and sets dropFileType to DOOR.SYS.
void ReadDoorSys(std::string_view path, DoorState& d);
// Re-creates the file at path from d.
void WriteDoorSys(std::string_view path, DoorState& d);

// The lines WriteDoorSys writes: 32, or all 52 when d has both directories.
std::vector<std::string> DoorSysLines(const DoorState& d);

}  // namespace gatehouse
