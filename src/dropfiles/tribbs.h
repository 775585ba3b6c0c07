// TRIBBS.SYS: 18 lines, only some of them trimmed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"

namespace gatehouse {

inline constexpr size_t TRIBBS_LINES = 18;

// The file's lines as read (untrimmed) into d; the logon stamp is the reader's.
void ParseTribbs(std::span<const std::string> lines, DoorState& d);
std::vector<std::string> TribbsLines(const DoorState& d);

void ReadTribbs(std::string_view path, DoorState& d);
void WriteTribbs(std::string_view path, DoorState& d);

}  // namespace gatehouse
