#include "core/namecase.h"

#include "core/textcase.h"

namespace gatehouse {

namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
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
