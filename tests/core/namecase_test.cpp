/*
 * Runs ProperCaseName in place on a copy of each input and compares the whole text, so blanks,
 * empty names and code-page letters count too.
 */
#include "core/namecase.h"

#include <gtest/gtest.h>

namespace gatehouse {
namespace {

TEST(ProperCaseName, Table) {
  // A closing II, III or IV stays in capitals after two or more names: HENRY IV has one and
  // becomes Iv, and III before ESQ becomes Iii.
  const std::pair<const char*, const char*> cases[] = {
      {"JOHN SMITH", "John Smith"},
      {"mary o'brien-jones", "Mary O'Brien-Jones"},
      {"ROBERT DAVIS III", "Robert Davis III"},
      {"robert davis ii", "Robert Davis II"},
      {"ANNA MARIA LOPEZ IV", "Anna Maria Lopez IV"},
      {"HENRY IV", "Henry Iv"},
      {"JOHN SMITH JR", "John Smith Jr"},
      {"LOUIS XIV", "Louis Xiv"},
      {"JOHN PAUL VI", "John Paul Vi"},
      {"MCDONALD", "Mcdonald"},
      {"r2d2", "R2D2"},
      {"", ""},
      {"  SPACED  OUT  ", "  Spaced  Out  "},
      {"J\x8E""RN \x84SA", "J\x84rn \x8Esa"},  // accented letters are letters of the word
      {"J\x94RG STRA\xE1" "E", "J\x94rg Stra\xE1" "e"},
      {"A B III", "A B III"},
      {"JOHN SMITH III ESQ", "John Smith Iii Esq"},
  };
  for (const auto& [in, out] : cases) {
    std::string name = in;
    ProperCaseName(name);
    EXPECT_EQ(name, out) << in;
  }
}

}  // namespace
}  // namespace gatehouse
