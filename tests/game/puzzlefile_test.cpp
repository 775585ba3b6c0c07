/*
 * Tests the 75-byte puzzle record in both directions, then the checks that report its faults, then
 * the word list that one of those checks can use. Sample and SampleBytes hold the same puzzle as
 * words and as bytes, so a change to one needs the same change in the other. The case tables run a
 * check and compare what RulesOf leaves of its faults, order included. In these faults field -1 is
 * the whole record, 0 the big word and 1 to 10 the small words, one more than their index in
 * smallWords.
 */
#include "game/puzzlefile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tilehunt {
namespace {

using Faults = std::vector<std::pair<PuzzleRule, int>>;

// Drops the message text, so the tests don't depend on its wording, but still demands that there
// is some.
Faults RulesOf(const std::vector<PuzzleFault>& faults) {
  Faults out;
  for (const PuzzleFault& f : faults) {
    EXPECT_FALSE(f.message.empty());
    out.emplace_back(f.rule, f.field);
  }
  return out;
}

// Pads with blanks on the right. resize would also cut a longer word silently, so callers pass
// words that fit.
std::string Field(std::string word, std::size_t width) {
  word.resize(width, ' ');
  return word;
}

// Every small word has 3 to 5 letters and can be spelled from the big word, which has three Ns and
// one of each other letter it uses. The cases below rely on these counts.
PuzzleRecord Sample() {
  return {"TRANSCENDING", {"ARC", "DENT", "DIRT", "GNAT", "NITE", "RIGS", "TAGS", "TIRE", "DINER", "GRIND"}};
}

// Built without SerialisePuzzleRecord, so an error shared by writing and reading can't hide. Small
// word n starts at 25 + (n - 1) * 5: ARC at 25, GRIND at 70.
std::string SampleBytes() {
  std::string bytes = Field("TRANSCENDING", 25);
  for (const char* w : {"ARC", "DENT", "DIRT", "GNAT", "NITE", "RIGS", "TAGS", "TIRE", "DINER", "GRIND"}) {
    bytes += Field(w, 5);
  }
  return bytes;
}

TEST(PuzzleRecordTest, SerialisesFieldsAtTheirOffsetsAndReadsThemBack) {
  const std::string bytes = SerialisePuzzleRecord(Sample());
  EXPECT_EQ(bytes, SampleBytes());
  EXPECT_EQ(bytes.substr(PuzzleRecordOffset(1), 25), "TRANSCENDING             ");
  EXPECT_EQ(bytes.substr(25, 5), "ARC  ");
  EXPECT_EQ(bytes.substr(70, 5), "GRIND");
  EXPECT_EQ(ParsePuzzleRecord(bytes), Sample());
  // Records are numbered from 1 and follow each other without a gap: record 3 starts at (3 - 1) *
  // 75 = 150.
  EXPECT_EQ(PuzzleRecordOffset(3), 150u);
}

TEST(PuzzleRecordTest, RoundTripKeepsFullFieldsAndCase) {
  // The first record fills the big word and five small words to the last byte, leaving no blank to
  // mark their end. The second mixes cases, which must come back unchanged.
  const PuzzleRecord cases[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", {"ABCDE", "FGHIJ", "KLMNO", "PQRST", "UVWXY", "ABC", "DEF", "GHI", "JKL", "MNO"}},
      {"Watermelon", {"ate", "Eat", "meal", "LONE", "mole", "newt", "melon", "tamer", "metal", "water"}},
  };
  for (const PuzzleRecord& record : cases) {
    const std::string bytes = SerialisePuzzleRecord(record);
    ASSERT_EQ(bytes.size(), PUZZLE_RECORD_LENGTH);
    EXPECT_EQ(ParsePuzzleRecord(bytes), record) << record.bigWord;
  }
}

TEST(PuzzleRecordTest, ParseRemovesTrailingBlanksOnly) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string bigWord;
    std::string firstSmall;
    std::string lastSmall;
  };
  const std::string tail = SampleBytes().substr(30);  // small words 2 to 10
  // The 38-byte record ends in small word 3 after DIR, so word 10 reads as empty; at 72 bytes word
  // 10, which starts at 70, keeps GR. The NUL case gives std::string a length because the
  // constructor without one stops at the first NUL.
  const Case cases[] = {
      {"leading blank kept", Field(" TRANSCENDING", 25) + "  ARC" + tail, " TRANSCENDING", "  ARC", "GRIND"},
      {"NUL padding kept", Field("TRANSCENDING", 25) + std::string("ARC\0\0", 5) + tail, "TRANSCENDING",
       std::string("ARC\0\0", 5), "GRIND"},
      {"short record reads as blanks", SampleBytes().substr(0, 38), "TRANSCENDING", "ARC", ""},
      {"cut inside the last word", SampleBytes().substr(0, 72), "TRANSCENDING", "ARC", "GR"},
      {"bytes past 75 ignored", SampleBytes() + "\r\nXYZ", "TRANSCENDING", "ARC", "GRIND"},
      {"empty", "", "", "", ""},
  };
  for (const Case& c : cases) {
    PuzzleRecord record = ParsePuzzleRecord(c.bytes);
    EXPECT_EQ(record.bigWord, c.bigWord) << c.name;
    EXPECT_EQ(record.smallWords[0], c.firstSmall) << c.name;
    EXPECT_EQ(record.smallWords[9], c.lastSmall) << c.name;
  }
}

TEST(PuzzleRecordTest, SerialiseRefusesWordsLongerThanTheirField) {
  PuzzleRecord longBig = Sample();
  // One letter over in each case, 26 for 25 and 6 for 5. Such a word must throw rather than be
  // cut, as a cut word would read back as a different one.
  longBig.bigWord = std::string(26, 'A');
  PuzzleRecord longSmall = Sample();
  longSmall.smallWords[4] = "GRINDS";
  EXPECT_THROW(SerialisePuzzleRecord(longBig), std::invalid_argument);
  EXPECT_THROW(SerialisePuzzleRecord(longSmall), std::invalid_argument);
}

TEST(PuzzleLayoutTest, NamesLengthAndPaddingFaults) {
  struct Case {
    const char* name;
    std::string bytes;
    Faults expected;
  };
  std::string nulPadded = SampleBytes();
  nulPadded[28] = '\0';  // after "ARC" in small word 1
  std::string leadingBlank = SampleBytes();
  // Small word 3 starts at 25 + 2 * 5 = 35. The replacement is five bytes, so the record keeps its
  // length and padding is the only fault.
  leadingBlank.replace(35, 5, " DIRT");
  std::string blankInside = SampleBytes();
  blankInside.replace(0, 25, Field("TRANS ENDING", 25));
  // The text line has 73 + 2 = 75 bytes, so its length passes and only field 10, now GRI and a
  // line end, gives it away. The short record has 32 bytes: its length fault comes first, field 2
  // holds the line end, and the fields past the end add no faults.
  const Case cases[] = {
      {"good", SampleBytes(), {}},
      {"one byte short", SampleBytes().substr(0, 74), {{PuzzleRule::RecordLength, -1}}},
      {"one byte long", SampleBytes() + " ", {{PuzzleRule::RecordLength, -1}}},
      {"empty", "", {{PuzzleRule::RecordLength, -1}}},
      {"saved as a text line", SampleBytes().substr(0, 73) + "\r\n",
       {{PuzzleRule::FieldPadding, 10}}},
      {"NUL padding", nulPadded, {{PuzzleRule::FieldPadding, 1}}},
      {"word not at the field's start", leadingBlank, {{PuzzleRule::FieldPadding, 3}}},
      {"blank inside the big word", blankInside, {{PuzzleRule::FieldPadding, 0}}},
      {"short record with a line end", SampleBytes().substr(0, 30) + "\r\n",
       {{PuzzleRule::RecordLength, -1}, {PuzzleRule::FieldPadding, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(RulesOf(CheckPuzzleLayout(c.bytes)), c.expected) << c.name;
}

TEST(PuzzleRulesTest, NamesEveryBrokenRule) {
  struct Case {
    const char* name;
    PuzzleRecord record;
    Faults expected;
  };
  // Takes field numbers as the faults report them, so small word 1 goes to index 0.
  auto with = [](int field, std::string word) {
    PuzzleRecord r = Sample();
    if (field == 0) {
      r.bigWord = std::move(word);
    } else {
      r.smallWords[field - 1] = std::move(word);
    }
    return r;
  };
  // NINN uses all three Ns and passes; SEEN wants two Es where there is one. CAN'T has five
  // characters, so its length passes, but the apostrophe breaks both the letter and the spelling
  // rule. The first of several equal words is not reported. GRIND as the big word must also fail
  // on length, since a small word of at most 5 letters can't equal a big word of at least 10.
  const Case cases[] = {
      {"good", Sample(), {}},
      {"lower case is the same puzzle", {"transcending", {"arc", "Dent", "dirt", "gnat", "nite", "rigs", "tags",
                                                          "tire", "diner", "grind"}}, {}},
      {"big word 9 letters",
       {"CARPETING", {"ACE", "APE", "ART", "CAR", "PIG", "RAT", "TAP", "PINE", "GRAPE", "TAPER"}},
       {{PuzzleRule::BigWordLength, 0}}},
      {"big word 25 letters", with(0, "TRANSCENDINGTRANSCENDINGS"), {}},
      {"big word 26 letters", with(0, "TRANSCENDINGTRANSCENDINGSS"), {{PuzzleRule::BigWordLength, 0}}},
      {"big word with a hyphen", with(0, "TRANSCEND-ING"), {{PuzzleRule::BigWordLetters, 0}}},
      {"letter used twice, big word has it once", with(3, "DEED"), {{PuzzleRule::SmallWordSpelling, 3}}},
      {"letter the big word lacks", with(5, "ZONE"), {{PuzzleRule::SmallWordSpelling, 5}}},
      {"letter used as often as the big word has it", with(5, "NINN"), {}},
      {"letter used once more than the big word has it", with(5, "SEEN"), {{PuzzleRule::SmallWordSpelling, 5}}},
      {"small word 2 letters", with(2, "AT"), {{PuzzleRule::SmallWordLength, 2}}},
      {"small word 6 letters", with(2, "GRINDS"), {{PuzzleRule::SmallWordLength, 2}}},
      {"small word empty", with(10, ""), {{PuzzleRule::SmallWordLength, 10}}},
      {"apostrophe", with(4, "CAN'T"), {{PuzzleRule::SmallWordLetters, 4}, {PuzzleRule::SmallWordSpelling, 4}}},
      {"repeated, other case", with(7, "dent"), {{PuzzleRule::SmallWordRepeated, 7}}},
      {"repeated three times", [] {
         PuzzleRecord r = Sample();
         // ARC also stays in small word 1, so the copies are the second and third, in fields 6 and
         // 10.
         r.smallWords[5] = "ARC";
         r.smallWords[9] = "arc";
         return r;
       }(),
       {{PuzzleRule::SmallWordRepeated, 6}, {PuzzleRule::SmallWordRepeated, 10}}},
      {"small word is the big word",
       {"grind", {"RID", "RIG", "DIG", "DIN", "GIN", "GRID", "GRIN", "RIND", "DING", "GRIND"}},
       {{PuzzleRule::BigWordLength, 0}, {PuzzleRule::SmallWordIsBigWord, 10}}},
  };
  // Without a list the dictionary rule is left out, which is why NINN can pass.
  for (const Case& c : cases) EXPECT_EQ(RulesOf(CheckPuzzle(c.record, nullptr)), c.expected) << c.name;
}

TEST(PuzzleRulesTest, AccentedLettersMatchTheirOtherCase) {
  // Code page 850: 0x84 is a small a with diaeresis, 0x8E its capital.
  PuzzleRecord record = Sample();
  record.bigWord = "TRANSCENDING\x8E";
  // A hex escape takes in every hex digit that follows it, so the next letter must not be A to F;
  // here R ends it.
  record.smallWords[0] = "\x84RC";
  EXPECT_EQ(RulesOf(CheckPuzzle(record, nullptr)), Faults{});
  record.smallWords[1] = "\x84\x8ET";  // the big word has the letter once
  EXPECT_EQ(RulesOf(CheckPuzzle(record, nullptr)), (Faults{{PuzzleRule::SmallWordSpelling, 2}}));
  // Sharp s (0xE1) has no capital: a letter all the same, and never an S.
  record = Sample();
  record.bigWord = "TRANSCENDING\xE1";
  record.smallWords[0] = "RA\xE1";
  EXPECT_EQ(RulesOf(CheckPuzzle(record, nullptr)), Faults{});
  // RASS needs two Ss and the big word has one. It would pass if the sharp s counted as another.
  record.smallWords[0] = "RASS";
  EXPECT_EQ(RulesOf(CheckPuzzle(record, nullptr)), (Faults{{PuzzleRule::SmallWordSpelling, 1}}));
}

TEST(PuzzleRulesTest, WordListRuleComparesInUpperCase) {
  // Small word 10 rests on the last line, the only plain lower-case grind.
  const WordList list = ParseWordList(
      "arc\ndent\r\ndirt\ngnat\nnite\nrigs\ntags\ntire\ndiner\nGrind\ngrind's\ncafé\ngrind\n");
  EXPECT_EQ(RulesOf(CheckPuzzle(Sample(), &list)), Faults{});
  PuzzleRecord record = Sample();
  record.smallWords[2] = "diet";
  // This is not in the list either, but a word with a non-letter gets no list fault on top of the
  // other two.
  record.smallWords[5] = "r-g";
  EXPECT_EQ(RulesOf(CheckPuzzle(record, &list)),
            (Faults{{PuzzleRule::SmallWordNotInList, 3}, {PuzzleRule::SmallWordLetters, 6},
                    {PuzzleRule::SmallWordSpelling, 6}}));
}

TEST(WordListTest, KeepsPlainLowerCaseWordsOnly) {
  // Includes a CRLF line end, an empty line and a last line without an end.
  const WordList list = ParseWordList("apple\nApple\ncan't\ncaf\xC3\xA9\npear\r\n\nplum\nx-ray\nzebra");
  // In upper case apple and Apple would be one entry; the IsPlainWord checks below settle that a
  // capital is refused.
  EXPECT_EQ(list.words, (std::unordered_set<std::string>{"APPLE", "PEAR", "PLUM", "ZEBRA"}));
  EXPECT_TRUE(IsPlainWord("abc"));
  for (const char* word : {"", "Abc", "ab c", "it's", "na\xC3\xAFve", "abc1"}) EXPECT_FALSE(IsPlainWord(word)) << word;
}

}  // namespace
}  // namespace tilehunt
