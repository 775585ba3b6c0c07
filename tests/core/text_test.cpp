#include "core/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace gatehouse {
namespace {

bool HasControlByteOneByOne(const std::string& text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return true;
  return false;
}

// The word-at-a-time look against the plain definition: every byte value at every place of
// short and word-long texts, among neighbours that could borrow or carry into it, and random
// texts that are mostly clean.
TEST(TextTest, HasControlBytesFindsExactlyTheControlBytes) {
  for (unsigned char filler : {'a', ' ', '~', '\x80', '\xA0', '\xFF'}) {
    for (size_t length = 1; length <= 20; ++length) {
      for (size_t at = 0; at < length; ++at) {
        for (int value = 0; value < 256; ++value) {
          std::string text(length, static_cast<char>(filler));
          text[at] = static_cast<char>(value);
          ASSERT_EQ(HasControlBytes(text), HasControlByteOneByOne(text))
              << "byte " << value << " at " << at << " of " << length << ", filler " << int(filler);
        }
      }
    }
  }
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = static_cast<char>(random() % 50 == 0 ? random() % 256 : 32 + random() % 224);
    ASSERT_EQ(HasControlBytes(text), HasControlByteOneByOne(text)) << text;
  }
  EXPECT_FALSE(HasControlBytes(""));
}

}  // namespace
}  // namespace gatehouse
