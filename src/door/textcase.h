// Upper and lower case for code-page texts: a-z and the accented pairs of the PC code pages.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse {

unsigned char UpperCaseByte(unsigned char c);
unsigned char LowerCaseByte(unsigned char c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

}  // namespace gatehouse
