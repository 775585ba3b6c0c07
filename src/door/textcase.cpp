/*
 * Changes ASCII letters by 32 and passes other bytes through; the string versions do this on a
 * copy of the same length.
 */
#include "door/textcase.h"

namespace gatehouse {

unsigned char UpperCaseByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

unsigned char LowerCaseByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  // The unsigned cast keeps bytes above 127 from turning negative.
  for (char& c : out) c = static_cast<char>(UpperCaseByte(static_cast<unsigned char>(c)));
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(LowerCaseByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace gatehouse
