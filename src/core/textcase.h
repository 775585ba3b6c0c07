// Upper and lower case for code-page texts: a-z and the accented pairs of code page 850.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse {

// a-z and A-Z, and the small and capital accented letters of code page 850 (such as 0x84
// and 0x8E); every other byte stays. The game's comparisons (answers, small words, names in
// the top ten) and the output engine's case folding use these.
unsigned char UpperCaseByte(unsigned char c);
unsigned char LowerCaseByte(unsigned char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// a-z only, for texts that must keep every other byte as typed (the command line).
std::string UpperCaseAscii(std::string_view text);

}  // namespace gatehouse
