// The PC's 8x8 character font for codes 0 to 127: eight rows per character, top row
// first, bit 7 the leftmost column.
#pragma once

#include <array>
#include <cstdint>

namespace gatehouse::platform {

extern const std::array<std::array<uint8_t, 8>, 128> FONT_8X8;

}  // namespace gatehouse::platform
