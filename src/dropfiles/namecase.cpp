/*
 * Lower-cases a name, then capitalises its first character and those after a blank: "MARY-ANN LEE"
 * becomes "Mary-ann Lee".
 */
#include "dropfiles/namecase.h"

#include "door/textcase.h"

namespace gatehouse {

std::string CapitaliseName(std::string_view name) {
  std::string out = LowerCase(name);
  bool wordStart = true;
  for (char& c : out) {
    if (wordStart) c = static_cast<char>(UpperCaseByte(static_cast<unsigned char>(c)));
    wordStart = c == ' ';
  }
  return out;
}

}  // namespace gatehouse
