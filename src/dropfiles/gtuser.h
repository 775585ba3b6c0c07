// GTUSER.BBS: one line of blank-separated fields; read only.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

// The security level coded by the line's first character.
int32_t GtuserSecurityLevel(unsigned char first);

// The first line (trimmed) into d; nowMinute is the current minute of the day. Too few
// separators is run-time error 5.
void ParseGtuser(std::string_view line, int16_t nowMinute, DoorState& d);

void ReadGtuser(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);

}  // namespace gatehouse
