#include "core/textcase.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cwctype>
#include <optional>

namespace gatehouse {
namespace {

// One byte of code page 850 through the C library's own converter, as a UTF-32 code point.
class Cp850 {
 public:
  Cp850() : toWide_(iconv_open("UTF-32LE", "CP850")), toByte_(iconv_open("CP850", "UTF-32LE")) {}
  ~Cp850() {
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

// Every byte's capital is the code page's own capital of that letter when the code page has
// it as a single byte; the dotless i keeps its byte, since its capital is the plain I.
TEST(TextCase, UpperCaseFollowsTheCodePage) {
  Cp850 cp;
  ASSERT_TRUE(cp.Ready());
  std::setlocale(LC_CTYPE, "C.UTF-8");
  int pairs = 0;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<unsigned char>(b);
    char32_t letter = cp.Decode(byte);
    unsigned char expected = byte;
    if (b >= 128 && letter != U'\u0131') {
      auto capital = cp.Encode(static_cast<char32_t>(std::towupper(static_cast<wint_t>(letter))));
      if (capital && *capital != byte) expected = *capital;
    } else if (b >= 'a' && b <= 'z') {
      expected = static_cast<unsigned char>(b - 32);
    }
    EXPECT_EQ(UpperCaseByte(byte), expected) << "byte " << b;
    if (expected != byte) {
      EXPECT_EQ(LowerCaseByte(expected), byte) << "byte " << static_cast<int>(expected) << " lower";
      pairs += b >= 128;
    }
  }
  EXPECT_EQ(pairs, 30);
  EXPECT_EQ(UpperCase("j\x84rn caf\x82 \xC9"), "J\x8ERN CAF\x90 \xC9") << "box-drawing bytes stay";
  EXPECT_EQ(UpperCaseAscii("local caf\x82"), "LOCAL CAF\x82");
}

}  // namespace
}  // namespace gatehouse
