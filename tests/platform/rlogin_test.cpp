/*
 * Feeds rlogin input through RloginInput and checks that window-size reports are taken out of the
 * caller's keys, while the last size stays readable through Rows and Columns. A report is four
 * magic bytes and four 16-bit numbers, high byte first, with the rows ahead of the columns: twelve
 * bytes. Bytes that may still turn into a report are held from one Feed to the next.
 */
#include "platform/rlogin.h"

#include <gtest/gtest.h>

#include <string>

namespace gatehouse::platform {
namespace {

using namespace std::string_literals;

const std::string MAGIC = "\xff\xff\x73\x73";
// A report of 24 rows and 80 columns (pixel sizes 0).
const std::string REPORT = MAGIC + "\x00\x18\x00\x50\x00\x00\x00\x00"s;

TEST(RloginInput, ReportsNeverReachTheDoorWhereverTheReadsSplitThem) {
  struct Case {
    const char* what;
    std::string wire;
    std::string keys;
    int rows, columns;
  };
  const Case cases[] = {
      {"plain keys", "1\r", "1\r", 0, 0},
      {"a report alone", REPORT, "", 24, 80},
      {"keys around a report", "a" + REPORT + "b\r", "ab\r", 24, 80},
      {"two reports, the last counts", REPORT + MAGIC + "\x00\x19\x00\x84\x00\x00\x00\x00"s, "", 25, 132},
      {"0xFF typed (a code-page blank) stays", "\xff" "a", "\xff" "a", 0, 0},
      {"FF FF and no magic after it stays", "\xff\xff" "ab", "\xff\xff" "ab", 0, 0},
      {"a third FF before the magic is the caller's", "\xff" + REPORT, "\xff", 24, 80},
      {"the magic's start, then a report", "\xff\xff\x73" + REPORT + "x", "\xff\xff\x73x", 24, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole, then split at every byte: the bytes out are the same.
    for (size_t split = 0; split <= c.wire.size(); ++split) {
      SCOPED_TRACE(split);
      // A fresh object for each split, because held bytes and the last size would carry over from
      // the split before.
      RloginInput input;
      std::string keys = input.Feed(std::string_view(c.wire).substr(0, split));
      keys += input.Feed(std::string_view(c.wire).substr(split));
      EXPECT_EQ(keys, c.keys);
      EXPECT_EQ(input.Rows(), c.rows);
      EXPECT_EQ(input.Columns(), c.columns);
    }
  }
}

TEST(RloginInput, AHalfReportIsHeldUntilItEndsOrProvesNotToBeOne) {
  RloginInput input;
  // Seven of the twelve bytes: the magic and 00 18 00, so the columns are still unknown.
  EXPECT_EQ(input.Feed(REPORT.substr(0, 7)), "");
  EXPECT_EQ(input.Feed(REPORT.substr(7) + "k"), "k");
  EXPECT_EQ(input.Feed("\xff\xff"), "");
  EXPECT_EQ(input.Feed("q"), "\xff\xffq");
}

}  // namespace
}  // namespace gatehouse::platform
