// DOOR.SYS: the line file of up to 52 lines that many BBSes leave for a door.
#pragma once

namespace gatehouse {

// Reads doorState.dropFilePath into the door state and sets dropFileType to DOOR.SYS.
void ReadDoorSys();
// Re-creates the file at doorState.dropFilePath from the door state.
void WriteDoorSys();

}  // namespace gatehouse
