#include "door/charset.h"

#include <gtest/gtest.h>

#include <string>

namespace gatehouse {
namespace {

using namespace std::string_literals;

TEST(Utf8Encoder, ControlsAndSequencesPassTextBecomesUnicode) {
  struct Case {
    std::string cp437, utf8;
  } cases[] = {
      {"A\r\n\b\a\f\tz", "A\r\n\b\a\f\tz"},
      {"\x1b[23;26f\x1b[1;37;44mHi\x1b[0m", "\x1b[23;26f\x1b[1;37;44mHi\x1b[0m"},
      {"\xc9\xcd\xbb\xba\xc8\xbc", "╔═╗║╚╝"},
      {"\xb0\xb1\xb2\xdb", "░▒▓█"},
      {"\x18\x19\x1a", "↑↓→"},              // the arrows of the key help
      {"\x01\x0e\x0f\x7f", "☺♫☼⌂"},          // SO and SI would switch a terminal's character set
      {"\xff\x80\xe1", "\u00a0Çß"},
      {"\x1b[0m\x10", "\x1b[0m►"},           // after the final byte it is text again
      {"\x1b[1\xc4", "\x1b[1─"},             // a text byte ends a broken sequence
      {"\x1b[1;\x0e" "37m\x0e", "\x1b[1;\x0e" "37m♫"},  // inside a sequence a control stays one
      {"\x1b[2\x18\x19", "\x1b[2\x18↓"},        // CAN cancels the sequence
      {"\x1b(B\x04", "\x1b(B♦"},             // a short escape with an intermediate
      {"\x1b\x1b[0m", "\x1b\x1b[0m"},
      {"a\0b"s, "a\0b"s},
  };
  for (const Case& c : cases) {
    Utf8Encoder encoder;
    EXPECT_EQ(encoder.Encode(c.cp437), c.utf8) << testing::PrintToString(c.cp437);
  }
}

// A box as the screen control draws it: position, colour, frame, fill, shadow, reset.
const std::string BOX =
    "\x1b[5;10f\x1b[1;37;44m\xc9\xcd\xcd\xcd\xbb\x1b[0m"
    "\x1b[6;10f\x1b[1;37;44m\xba\x1b[0m\x1b[0;37;44m\x18\x19\x1a\x1b[0m\x1b[6;14f\x1b[1;37;44m\xba\x1b[0m"
    "\x1b[6;15f\x1b[0;30;40m\xb1\xb1\x1b[0m"
    "\x1b[7;10f\x1b[1;37;44m\xc8\xcd\xcd\xcd\xbc\x1b[0m\r\n";
// Controls inside sequences: only a remembered sequence keeps them controls across writes.
const std::string ODD = "\x1b[8;1\x0f" "0f\x0f\x1b\x14[0m\x14";

TEST(Utf8Encoder, AWriteSplitAnywhereEncodesLikeOneWrite) {
  const std::string stream = BOX + ODD;
  Utf8Encoder one;
  const std::string whole = one.Encode(stream);
  ASSERT_NE(whole.find("╔═══╗"), std::string::npos);
  ASSERT_TRUE(whole.ends_with("\x1b[8;1\x0f" "0f☼\x1b\x14[0m¶"));
  for (size_t a = 1; a < stream.size(); ++a)
    for (size_t b = a; b < stream.size(); b += 5) {
      Utf8Encoder encoder;
      std::string out = encoder.Encode(stream.substr(0, a));
      out += encoder.Encode(stream.substr(a, b - a));
      out += encoder.Encode(stream.substr(b));
      ASSERT_EQ(out, whole) << "split at " << a << " and " << b;
    }
}

TEST(CharsetSetting, Parse) {
  struct Case {
    const char* value;
    CharsetSetting setting;
  } cases[] = {
      {nullptr, CharsetSetting::CP437}, {"", CharsetSetting::CP437},      {"cp437", CharsetSetting::CP437},
      {"UTF8", CharsetSetting::UTF8},   {"utf-8", CharsetSetting::UTF8},  {"Auto", CharsetSetting::AUTO},
      {"latin1", CharsetSetting::INVALID}, {"utf8 ", CharsetSetting::INVALID},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCharsetSetting(c.value), c.setting) << (c.value ? c.value : "(unset)");
}

TEST(CharsetProbe, CursorReports) {
  struct Case {
    std::string reply;
    bool found;
    int row, column;
  } cases[] = {
      {"\x1b[12;40R", true, 12, 40},
      {"x\x1b[2;1Ry", true, 2, 1},           // typed-ahead keys around it
      {"\x1b[a\x1b[3;4R", true, 3, 4},       // a broken one before it
      {"\x1b[1;2R\x1b[3;4R", true, 1, 2},
      {"\x1b[;5R", false, 0, 0},
      {"\x1b[12R", false, 0, 0},
      {"\x1b[0;1R", false, 0, 0},
      {"\x1b[99999;1R", false, 0, 0},
      {"\x1b[12;40", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<CursorReport> r = ParseCursorReport(c.reply);
    ASSERT_EQ(r.has_value(), c.found) << testing::PrintToString(c.reply);
    if (r) {
      EXPECT_EQ(r->row, c.row);
      EXPECT_EQ(r->column, c.column);
    }
  }
}

TEST(CharsetProbe, OneColumnMovedMeansUtf8) {
  EXPECT_EQ(CharsetProbeText(), "\xe2\x94\xbc\x1b[6n");
  const CursorReport at{5, 10};
  struct Case {
    std::optional<CursorReport> after;
    Charset charset;
  } cases[] = {
      {CursorReport{5, 11}, Charset::UTF8},
      {CursorReport{5, 13}, Charset::CP437},  // three code-page characters
      {CursorReport{5, 12}, Charset::CP437},  // Latin-1: one control, two characters
      {CursorReport{5, 10}, Charset::CP437},
      {CursorReport{6, 11}, Charset::CP437},
      {std::nullopt, Charset::CP437},         // no answer
  };
  for (const Case& c : cases) EXPECT_EQ(DecideCharset(at, c.after), c.charset);
  EXPECT_EQ(DecideCharset(std::nullopt, CursorReport{5, 11}), Charset::CP437);
}

TEST(CharsetProbe, TracesAreBlankedWithoutWrapping) {
  EXPECT_EQ(EraseCharsetProbe({5, 10}), "\x1b[5;10f   \x1b[5;10f");
  EXPECT_EQ(EraseCharsetProbe({25, 79}), "\x1b[25;79f  \x1b[25;79f");
  EXPECT_EQ(EraseCharsetProbe({1, 80}), "\x1b[1;80f \x1b[1;80f");
}

}  // namespace
}  // namespace gatehouse
