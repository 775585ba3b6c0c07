// Upper and lower case for code-page texts: a-z and the accented pairs of the code page.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"

namespace gatehouse {

// a-z and A-Z, and the small and capital accented letters that the code page has both of
// (in 437 ä and Ä, 0x84 and 0x8E; in 850 also ê and Ê, 0x88 and 0xD2); every other byte
// stays, so no letter ever becomes a box piece. Without a code page: the door's own
// (platform::TextCodePage). The game's comparisons (answers, small words, names in the top
// ten) and the output engine's case folding use these.
unsigned char UpperCaseByte(unsigned char c, platform::CodePage page);
unsigned char LowerCaseByte(unsigned char c, platform::CodePage page);
unsigned char UpperCaseByte(unsigned char c);
unsigned char LowerCaseByte(unsigned char c);
std::string UpperCase(std::string_view text, platform::CodePage page);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

// a-z only, for texts that must keep every other byte as typed (the command line).
std::string UpperCaseAscii(std::string_view text);

}  // namespace gatehouse
