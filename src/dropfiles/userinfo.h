// USERINFO.DAT: 19 lines; the port, node and security level come from the DOOR.SYS beside it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/doorstate.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

inline constexpr size_t USERINFO_LINES = 19;

void ParseUserinfo(std::span<const std::string> lines, DoorState& d, UserinfoCarried& c);
std::vector<std::string> UserinfoLines(const DoorState& d, const UserinfoCarried& c);

// The DOOR.SYS read before USERINFO.DAT: the path with "USERINFO.DAT" replaced by "DOOR.SYS".
std::string DoorSysBesideUserinfo(const std::string& userinfoPath);

void ReadUserinfo(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r);
void WriteUserinfo(const DropFamily& family, const DoorState& d, DropFileRecord& r);

}  // namespace gatehouse
