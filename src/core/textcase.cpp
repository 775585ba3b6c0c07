#include "core/textcase.h"

#include <array>
#include <cstdint>

namespace gatehouse {

namespace {

using platform::CodePage;

struct CaseTables {
  std::array<uint8_t, 256> upper{}, lower{};
};

// The capital of a Latin-1 small letter; sharp s and y with diaeresis have none there.
char32_t LatinCapital(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  return c;
}

// A small letter pairs with its capital only where the code page has both: a letter whose
// capital it lacks keeps its byte, since any other byte would be a different character there
// (in 437 the bytes of 850's Ê and À are box pieces).
CaseTables MakeCaseTables(CodePage page) {
  CaseTables t;
  for (int c = 0; c < 256; ++c) t.upper[c] = t.lower[c] = static_cast<uint8_t>(c);
  for (int c = 0; c < 256; ++c) {
    const auto byte = static_cast<uint8_t>(c);
    if (!platform::IsLetterByte(byte, page)) continue;
    const char32_t letter = platform::CodePageToUnicode(byte, page);
    const char32_t capital = LatinCapital(letter);
    if (capital == letter) continue;
    if (auto capitalByte = platform::UnicodeLetterToCodePage(capital, page)) {
      t.upper[c] = *capitalByte;
      t.lower[*capitalByte] = byte;
    }
  }
  return t;
}

const CaseTables& Tables(CodePage page) {
  static const CaseTables tables437 = MakeCaseTables(CodePage::CP437);
  static const CaseTables tables850 = MakeCaseTables(CodePage::CP850);
  return page == CodePage::CP850 ? tables850 : tables437;
}

unsigned char UpperCaseAsciiByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

std::string Converted(std::string_view text, const std::array<uint8_t, 256>& table) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<unsigned char>(c)]);
  return out;
}

}  // namespace

unsigned char UpperCaseByte(unsigned char c, CodePage page) { return Tables(page).upper[c]; }
unsigned char LowerCaseByte(unsigned char c, CodePage page) { return Tables(page).lower[c]; }
unsigned char UpperCaseByte(unsigned char c) { return UpperCaseByte(c, platform::TextCodePage()); }
unsigned char LowerCaseByte(unsigned char c) { return LowerCaseByte(c, platform::TextCodePage()); }

std::string UpperCase(std::string_view text, CodePage page) { return Converted(text, Tables(page).upper); }
std::string UpperCase(std::string_view text) { return UpperCase(text, platform::TextCodePage()); }
std::string LowerCase(std::string_view text) { return Converted(text, Tables(platform::TextCodePage()).lower); }

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpperCaseAsciiByte(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace gatehouse
