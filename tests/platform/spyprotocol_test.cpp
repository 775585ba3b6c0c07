/*
 * Sends screens, cursors and keys through the spy encoders and a SpyDecoder and compares what
 * comes out with what went in. Round trips go through DecodeAll, which cuts the stream into pieces
 * and expects it to stay unbroken; the garbage and random-byte tests drive a decoder directly,
 * because there a broken stream is expected or allowed. Decoded runs are checked by applying them
 * to a second TextScreen and comparing it with the source cell by cell.
 */
#include "platform/spyprotocol.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace gatehouse::platform {
namespace {

using namespace std::string_literals;

// Drains the decoder after each piece, so a message comes out as soon as its last byte is in. The
// piece size must be above zero or the loop would not advance; empty input gives an empty list.
std::vector<SpyMessage> DecodeAll(const std::string& bytes, size_t piece) {
  SpyDecoder decoder;
  std::vector<SpyMessage> out;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.Feed(std::string_view(bytes).substr(at, piece));
    while (std::optional<SpyMessage> m = decoder.Next()) out.push_back(*m);
  }
  EXPECT_FALSE(decoder.Broken());
  return out;
}

// ASSERT_EQ leaves this helper at the first differing cell, but the calling test carries on.
void ExpectSameCells(const TextScreen& a, const TextScreen& b) {
  for (int row = 1; row <= TextScreen::ROWS; ++row)
    for (int column = 1; column <= TextScreen::COLUMNS; ++column)
      ASSERT_EQ(a.At(row, column), b.At(row, column)) << "row " << row << " column " << column;
}

TEST(SpyProtocol, MessagesSurviveTheTripInPiecesOfAnySize) {
  TextScreen screen;
  screen.Write("\x1b[1;33;44mHello\x1b[0m world\r\n\x1b[5mblink");
  screen.Put(25, 80, {0xDB, 0x4F});
  const std::string stream = EncodeHello() + EncodeWholeScreen(screen) + EncodeCursor({.row = 25, .column = 80, .visible = false}) +
                             EncodeKey("a") + EncodeKey("\r") + EncodeKey(ExtendedKey(SCAN_UP)) + EncodeKey(AltKey('x'));
  for (size_t piece : {stream.size(), size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(piece);
    std::vector<SpyMessage> m = DecodeAll(stream, piece);
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0].type, SpyType::HELLO);
    EXPECT_EQ(m[0].version, SPY_VERSION);
    EXPECT_EQ(m[0].rows, 25);
    EXPECT_EQ(m[0].columns, 80);
    ASSERT_EQ(m[1].type, SpyType::CELLS);
    TextScreen copy;
    // Attribute 0x00 differs from the 0x07 of the source's blank cells, so a blank missing from
    // the whole-screen message shows up as a mismatch.
    copy.ClearRows(1, 25, 0x00);
    ApplyRuns(copy, m[1].runs);
    ExpectSameCells(copy, screen);
    EXPECT_EQ(m[2].type, SpyType::CURSOR);
    EXPECT_EQ(m[2].cursor, (SpyCursor{.row = 25, .column = 80, .visible = false}));
    EXPECT_EQ(m[3].key, "a");
    EXPECT_EQ(m[4].key, "\r");
    EXPECT_EQ(m[5].key, ExtendedKey(SCAN_UP));
    EXPECT_EQ(m[6].key, AltKey('x'));
  }
}

TEST(SpyProtocol, DifferencesCarryOnlyTheChangedCells) {
  TextScreen before;
  before.Write("The quick brown fox");
  TextScreen after = before;
  // Equal screens must give no bytes at all: a C frame without runs would break the decoder, as
  // the garbage cases show.
  EXPECT_EQ(EncodeScreenDiff(before, after), "");

  after.Put(1, 5, {'Q', 0x0E});
  // One cell: the frame's header, the run's header and the cell itself.
  EXPECT_EQ(EncodeScreenDiff(before, after), "C\x05\x00\x01\x05\x01Q\x0E"s);

  // Cells one apart go as one run; further apart as two.
  after.Put(1, 7, {'I', 0x07});
  // Columns 5 and 7 share a run that carries the unchanged 'u' between them: that cell costs two
  // bytes, a second run header three. Columns 1 and 80 of row 24 are too far apart and stay
  // separate.
  after.Put(24, 1, {'S', 0x1F});
  after.Put(24, 80, {'E', 0x1F});
  std::vector<SpyMessage> m = DecodeAll(EncodeScreenDiff(before, after), 1);
  ASSERT_EQ(m.size(), 1u);
  ASSERT_EQ(m[0].runs.size(), 3u);
  EXPECT_EQ(m[0].runs[0], (CellRun{.row = 1, .column = 5, .cells = {{'Q', 0x0E}, {'u', 0x07}, {'I', 0x07}}}));
  EXPECT_EQ(m[0].runs[1], (CellRun{.row = 24, .column = 1, .cells = {{'S', 0x1F}}}));
  EXPECT_EQ(m[0].runs[2], (CellRun{.row = 24, .column = 80, .cells = {{'E', 0x1F}}}));

  // Applied to the old screen, the differences give the new one, whatever they touch.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    TextScreen next = after;
    for (int i = 0; i < 200; ++i)
      next.Put(static_cast<int>(random() % 25) + 1, static_cast<int>(random() % 80) + 1,
               {static_cast<uint8_t>(random()), static_cast<uint8_t>(random())});
    TextScreen copy = after;
    for (const SpyMessage& d : DecodeAll(EncodeScreenDiff(after, next), 13)) ApplyRuns(copy, d.runs);
    ExpectSameCells(copy, next);
    after = next;
  }
}

TEST(SpyProtocol, GarbageStopsTheStreamAndNothingAfterItComesOut) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string good = EncodeKey("z");
  // A frame is a type byte, a two-byte length with the low byte first, then the payload.
  // "C\x01\x21" announces 0x2101 = 8449 bytes and must fail on the header alone, as that payload
  // never arrives. Some literals are split before 'a' or 'b' because a hex escape would swallow
  // those letters as digits.
  const Case cases[] = {
      {"unknown type", "X\x01\x00z"s},
      {"payload too long", "C\x01\x21"s},
      {"hello too short", "H\x02\x00\x01\x19"s},
      {"cells without runs", "C\x00\x00"s},
      {"run on row 0", "C\x05\x00\x00\x01\x01" "a\x07"s},
      {"run below row 25", "C\x05\x00\x1a\x01\x01" "a\x07"s},
      {"run in column 0", "C\x05\x00\x01\x00\x01" "a\x07"s},
      {"run past column 80", "C\x07\x00\x01\x50\x02" "a\x07" "b\x07"s},
      {"run of no cells", "C\x03\x00\x01\x01\x00"s},
      {"run shorter than its count", "C\x05\x00\x01\x01\x02" "a\x07"s},
      {"half a run header", "C\x02\x00\x01\x01"s},
      {"cursor off the screen", "U\x03\x00\x00\x01\x01"s},
      {"cursor past column 80", "U\x03\x00\x01\x51\x01"s},
      {"cursor visibility not a flag", "U\x03\x00\x01\x01\x02"s},
      {"empty key", "K\x00\x00"s},
      {"two characters as one key", "K\x02\x00" "ab"s},
      {"three bytes as one key", "K\x03\x00\x00H\x00"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpyDecoder decoder;
    // The valid key sits right behind the bad frame, so a decoder that skipped ahead to the next
    // good header would be caught.
    decoder.Feed(c.bytes + good);
    EXPECT_FALSE(decoder.Next().has_value());
    EXPECT_TRUE(decoder.Broken());
    decoder.Feed(good);
    EXPECT_FALSE(decoder.Next().has_value());
  }
  EXPECT_EQ(EncodeKey(""), "");
  EXPECT_EQ(EncodeKey("ab"), "");
}

TEST(SpyProtocol, RandomBytesNeverGiveAMessageOffTheScreen) {
  std::mt19937 random(11);
  const char types[] = {'H', 'C', 'U', 'K'};
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // Mostly plausible headers with short lengths, so the payload checks get exercised.
    for (int i = 0, n = static_cast<int>(random() % 40); i < n; ++i) bytes += static_cast<char>(random() % 0x1C);
    bytes[0] = types[random() % 4];
    // Clearing the high length byte leaves the first frame asking for at most 0x1B = 27 payload
    // bytes, so it can complete within the 39 bytes a round may hold.
    if (bytes.size() > 2) bytes[2] = 0;
    SpyDecoder decoder;
    decoder.Feed(bytes);
    TextScreen screen;
    while (std::optional<SpyMessage> m = decoder.Next()) {
      for (const CellRun& run : m->runs) {
        ASSERT_GE(run.row, 1);
        ASSERT_LE(run.row, 25);
        ASSERT_GE(run.column, 1);
        ASSERT_LE(run.column + static_cast<int>(run.cells.size()) - 1, 80);
      }
      ApplyRuns(screen, m->runs);
    }
  }
}

}  // namespace
}  // namespace gatehouse::platform
