// CALLINFO.BBS: 36 lines, the connect speed as a one-digit code.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

// The family's row in family.cpp takes its maxLines from this count.
inline constexpr size_t CALLINFO_LINES = 36;

// Lines the door does not use travel in c, for CallinfoLines to put back.
void ParseCallinfo(std::span<const std::string> lines, DoorState& d, CallinfoCarried& c);
std::vector<std::string> CallinfoLines(const DoorState& d, const CallinfoCarried& c);

// The signatures must match the read and write pointers of DropFamily.
void ReadCallinfo(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
void WriteCallinfo(const DropFamily& family, const DoorState& d, DropFileRecord& r);

}  // namespace gatehouse
