// DORINFOx.DEF: 12 or 13 lines; the character after "DORINFO" in the name is the node.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

inline constexpr size_t DORINFO_LINES = 13;

// The file's lines (trimmed) into d; path is the drop-file path (it carries the node).
// Leaves the logon stamp to the reader.
void ParseDorinfo(std::span<const std::string> lines, std::string_view path, DoorState& d, DorinfoCarried& c);
std::vector<std::string> DorinfoLines(const DoorState& d, const DorinfoCarried& c);

void ReadDorinfo(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
void WriteDorinfo(const DropFamily& family, const DoorState& d, DropFileRecord& r);

}  // namespace gatehouse
