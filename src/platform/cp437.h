// The one table from the PC's code page 437 to Unicode, for everything shown outside the door.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gatehouse::platform {

char32_t Cp437ToUnicode(uint8_t code);
std::string Cp437ToUtf8(uint8_t code);
std::string Cp437ToUtf8(std::string_view text);

// The code-page-437 byte of a Unicode letter (ASCII and the accented Latin letters the code
// page has), or nothing: a caller's UTF-8 letter or a word list's word becomes this byte.
std::optional<uint8_t> UnicodeLetterToCp437(char32_t letter);

}  // namespace gatehouse::platform
