// DOOR32.SYS: the eleven-line file of BBSes that hand the door an open connection.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

inline constexpr int DOOR32_LINES = 11;

// Reads the file at path into d and sets dropFileType to DOOR32.SYS. The file is never
// written back.
void ReadDoor32Sys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);

// The lines (indexed from 1) into the door state. Whether the call is local is judged from
// the comm type together with what the handle and standard input really are: a file that says
// local (0) is a remote call all the same while the handle or standard input is a terminal, a
// pipe or a socket, or while "/FD" is on the command line. A remote call always runs on the
// connection the BBS opened (useFossil 1).
void ParseDoor32Sys(std::span<const std::string> lines, DoorState& d);

}  // namespace gatehouse
