// TRIBBS.SYS: 18 lines, only some of them trimmed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

inline constexpr size_t TRIBBS_LINES = 18;

// The file's lines as read (untrimmed) into d; the logon stamp is the reader's.
void ParseTribbs(std::span<const std::string> lines, DoorState& d, TribbsCarried& c);
std::vector<std::string> TribbsLines(const DoorState& d, const TribbsCarried& c);

void ReadTribbs(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
void WriteTribbs(const DropFamily& family, const DoorState& d, DropFileRecord& r);

}  // namespace gatehouse
