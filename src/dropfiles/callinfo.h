// CALLINFO.BBS: 36 lines, the connect speed as a one-digit code.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/doorstate.h"

namespace gatehouse {

inline constexpr size_t CALLINFO_LINES = 36;

void ParseCallinfo(std::span<const std::string> lines, DoorState& d);
std::vector<std::string> CallinfoLines(const DoorState& d);

void ReadCallinfo();
void WriteCallinfo();

}  // namespace gatehouse
