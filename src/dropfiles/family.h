// The drop-file families: which one a path names, and the reader and writer of each.
#pragma once

#include <cstdint>
#include <string_view>

namespace gatehouse {

// The family a drop-file path names by its ending, tested in a fixed order (PCBOARD.SYS,
// USERS.SYS, DOOR.SYS, CALLINFO.BBS, DORINFO, SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS,
// TRIBBS.SYS, DOOR32.SYS); DROP_NONE when it names none.
int16_t DropFileTypeForPath(std::string_view path);

// Runs the reader of the family on doorState.dropFilePath (for USERINFO.DAT first the
// DOOR.SYS beside it). The reader sets dropFileType. Does not return on failure.
void ReadDropFile(int16_t type);

// Runs the writer of the family that was read. False for a type outside the families; the
// families that write nothing back (GTUSER.BBS, DOOR32.SYS and the unused code 5) are true.
bool WriteDropFile(int16_t type);

}  // namespace gatehouse
