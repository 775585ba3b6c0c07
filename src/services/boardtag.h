// A player's name with the board they play on, as lists that gather players from several
// boards show it: "Ann [Dark Realm]".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gatehouse {

// The name, a blank and the board in brackets; the board is cut so that the whole stays
// within limit bytes (the name itself is never cut, and an empty board adds nothing).
std::string WithBoardTag(std::string_view name, std::string_view board, size_t limit);

}  // namespace gatehouse
