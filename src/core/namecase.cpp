#include "core/namecase.h"

#include "core/textcase.h"

namespace gatehouse {

namespace {
// The accented letters count too (those with a case pair, and sharp s): "J\x99RG" is "J\x94rg",
// not a word that ends at its umlaut.
bool IsLetter(char c) {
  auto b = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || UpperCaseByte(b) != b || LowerCaseByte(b) != b ||
         b == 0xE1;
}
}  // namespace

void ProperCaseName(std::string& name) {
  bool inWord = false;
  for (char& c : name) {
    if (!IsLetter(c)) {
      inWord = false;
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    c = static_cast<char>(inWord ? LowerCaseByte(byte) : UpperCaseByte(byte));
    inWord = true;
  }

  if (!name.ends_with(" Ii") && !name.ends_with(" Iii") && !name.ends_with(" Iv")) return;
  size_t first = name.find(' ');
  if (name.find(' ', first + 1) == std::string::npos) return;  // fewer than three words
  for (size_t i = name.size(); i-- > 0;) {
    name[i] = static_cast<char>(UpperCaseByte(static_cast<unsigned char>(name[i])));
    if (i == 0 || name[i - 1] == ' ') break;
  }
}

}  // namespace gatehouse
