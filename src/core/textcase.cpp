#include "core/textcase.h"

#include <array>
#include <cstdint>

namespace gatehouse {

namespace {

// Small letter and capital, both in code page 850. Letters whose capital is not in the code
// page (y with diaeresis, f with hook, micro sign, sharp s) and the dotless i, whose capital
// is the ASCII I, have no pair.
constexpr std::array<std::array<uint8_t, 2>, 30> ACCENTED_PAIRS = {{
    {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
    {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
    {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
    {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9},
    {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD0, 0xD1}, {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED},
}};

struct CaseTables {
  std::array<uint8_t, 256> upper{}, lower{};
};

constexpr CaseTables MakeCaseTables() {
  CaseTables t;
  for (int c = 0; c < 256; ++c) {
    t.upper[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
    t.lower[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  for (const auto& pair : ACCENTED_PAIRS) {
    t.upper[pair[0]] = pair[1];
    t.lower[pair[1]] = pair[0];
  }
  return t;
}

constexpr CaseTables CASE = MakeCaseTables();

unsigned char UpperCaseAsciiByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

template <unsigned char (*Convert)(unsigned char)>
std::string Converted(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(Convert(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

unsigned char UpperCaseByte(unsigned char c) { return CASE.upper[c]; }
unsigned char LowerCaseByte(unsigned char c) { return CASE.lower[c]; }

std::string UpperCase(std::string_view text) { return Converted<UpperCaseByte>(text); }
std::string LowerCase(std::string_view text) { return Converted<LowerCaseByte>(text); }
std::string UpperCaseAscii(std::string_view text) { return Converted<UpperCaseAsciiByte>(text); }

}  // namespace gatehouse
