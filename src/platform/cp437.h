// The one table from the PC's code page 437 to Unicode, for everything shown outside the door.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gatehouse::platform {

char32_t Cp437ToUnicode(uint8_t code);
std::string Cp437ToUtf8(uint8_t code);
std::string Cp437ToUtf8(std::string_view text);

}  // namespace gatehouse::platform
