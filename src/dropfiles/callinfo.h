// CALLINFO.BBS: 36 lines, the connect speed as a one-digit code.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"

namespace gatehouse {

inline constexpr size_t CALLINFO_LINES = 36;

void ParseCallinfo(std::span<const std::string> lines, DoorState& d);
std::vector<std::string> CallinfoLines(const DoorState& d);

void ReadCallinfo(std::string_view path, DoorState& d);
void WriteCallinfo(std::string_view path, DoorState& d);

}  // namespace gatehouse
