#include "core/textcase.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cwctype>
#include <optional>

namespace gatehouse {
namespace {

using platform::CodePage;

// One byte of a code page through the C library's own converter, as a UTF-32 code point.
class CodePageTable {
 public:
  explicit CodePageTable(const char* name) : toWide_(iconv_open("UTF-32LE", name)), toByte_(iconv_open(name, "UTF-32LE")) {}
  ~CodePageTable() {
    iconv_close(toWide_);
    iconv_close(toByte_);
  }
  bool Ready() const { return toWide_ != reinterpret_cast<iconv_t>(-1) && toByte_ != reinterpret_cast<iconv_t>(-1); }

  char32_t Decode(unsigned char byte) {
    char in[1] = {static_cast<char>(byte)};
    char32_t out = 0;
    char* src = in;
    char* dst = reinterpret_cast<char*>(&out);
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(toWide_, &src, &inLeft, &dst, &outLeft);
    return out;
  }
  std::optional<unsigned char> Encode(char32_t c) {
    char out[4] = {};
    char* src = reinterpret_cast<char*>(&c);
    char* dst = out;
    size_t inLeft = sizeof c, outLeft = sizeof out;
    iconv(toByte_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(toByte_, &src, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1) || outLeft != 3) return std::nullopt;
    return static_cast<unsigned char>(out[0]);
  }

 private:
  iconv_t toWide_, toByte_;
};

bool BoxOrBlock(char32_t c) { return c >= 0x2500 && c <= 0x259F; }

// In each code page every byte's capital is the code page's own capital of that letter when
// the code page has it, and the byte itself otherwise; the dotless i keeps its byte, since its
// capital is the plain I. No letter ever becomes a box piece or a block.
TEST(TextCase, UpperCaseFollowsEachCodePageAndNeverMakesABox) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  for (auto [name, page] : {std::pair{"CP437", CodePage::CP437}, std::pair{"CP850", CodePage::CP850}}) {
    SCOPED_TRACE(name);
    CodePageTable cp(name);
    ASSERT_TRUE(cp.Ready());
    for (int b = 0; b < 256; ++b) {
      auto byte = static_cast<unsigned char>(b);
      char32_t letter = cp.Decode(byte);
      unsigned char expected = byte;
      if (b >= 128 && letter != U'\u0131' && (letter < 0x370 || letter > 0x3FF)) {  // not Greek
        auto capital = cp.Encode(static_cast<char32_t>(std::towupper(static_cast<wint_t>(letter))));
        if (capital && *capital != byte) expected = *capital;
      } else if (b >= 'a' && b <= 'z') {
        expected = static_cast<unsigned char>(b - 32);
      }
      EXPECT_EQ(UpperCaseByte(byte, page), expected) << "byte " << b;
      if (!BoxOrBlock(letter)) {
        EXPECT_FALSE(BoxOrBlock(cp.Decode(UpperCaseByte(byte, page)))) << "byte " << b;
      }
      if (expected != byte) {
        EXPECT_EQ(LowerCaseByte(expected, page), byte) << "byte " << static_cast<int>(expected);
      }
    }
  }
}

TEST(TextCase, TextsFollowTheDoorsCodePage) {
  struct Case {
    CodePage page;
    const char* text;
    const char* upper;
  };
  const Case cases[] = {
      {CodePage::CP437, "j\x84rn caf\x82 \xC9", "J\x8ERN CAF\x90 \xC9"},  // box pieces stay
      {CodePage::CP437, "f\x88te \x8Cle \x81" "ber stra\xE1" "e", "F\x88TE \x8CLE \x9A" "BER STRA\xE1" "E"},
      {CodePage::CP850, "f\x88te \x8Cle \x85 \x81" "ber", "F\xD2TE \xD7LE \xB7 \x9A" "BER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::SetTextCodePage(c.page);
    EXPECT_EQ(UpperCase(c.text), c.upper);
  }
  platform::SetTextCodePage(CodePage::CP437);
  EXPECT_EQ(UpperCaseAscii("local caf\x82"), "LOCAL CAF\x82");
}

}  // namespace
}  // namespace gatehouse
