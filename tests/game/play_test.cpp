#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "core/doorstate.h"
#include "core/errors.h"
#include "game/game.h"
#include "game/puzzlefile.h"
#include "gametest.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/wait.h"

namespace tilehunt {
namespace {

using gatehouse::doorState;
using gatehouse::RuntimeError;
using gatehouse::platform::LocalScreen;
using gatehouse::platform::MakeAttribute;

PuzzleRecord Puzzle(const char* big, std::array<std::string, SMALL_WORD_COUNT> small) {
  return PuzzleRecord{.bigWord = big, .smallWords = std::move(small)};
}

const PuzzleRecord DECOY = Puzzle("Decoyrecord", {"DEC", "COY", "ORE", "ROD", "COD", "DOE", "RED", "CORD", "DOER", "CODE"});
const PuzzleRecord KNOWN = Puzzle("Abbreviation", {"BRAVE", "train", "RAIN", "BAIT", "TIE", "ONE", "VAT", "BRA", "NAB", "TAN"});

TEST(PuzzleDraw, RecordCountRoundsHalvesToEven) {
  const std::pair<int64_t, int16_t> cases[] = {
      {0, 0}, {37, 0}, {38, 1}, {75, 1}, {75 * 3 + 37, 3}, {75 * 3 + 38, 4}, {75 * 32767, 32767},
  };
  for (const auto& [length, count] : cases) EXPECT_EQ(RecordCountFor(length), count) << length;
  // A file of more records than the 16-bit count holds is an overflow.
  try {
    RecordCountFor(75 * 32767 + 38);
    ADD_FAILURE() << "no overflow";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, gatehouse::ERR_OVERFLOW);
  }
}

TEST(PuzzleDraw, RecordNumberRoundsHalvesToEven) {
  struct Case {
    float r;
    int16_t count, number;
  } cases[] = {
      {0.0f, 5, 1},        {0.125f, 5, 2},  // 1.5 -> 2
      {0.375f, 5, 2},                       // 2.5 -> 2
      {0.625f, 5, 4},                       // 3.5 -> 4
      {0.99999994f, 5, 5}, {0.5f, 2, 2},    // 1.5 -> 2
      {0.49999997f, 2, 1}, {0.75f, 3, 2},   // 2.5 -> 2
      {0.7f, 1, 1},        {0.49999997f, 0, 1},
      {0.5f, 0, 0},                         // 0.5 -> 0: no such record
      {0.75f, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RecordNumberFor(c.r, c.count), c.number) << c.r << " of " << c.count;
}

TEST(PuzzleDraw, SecondsSinceMidnightPickTheRecord) {
  // Worked by hand from the generator: the seed's mix, one step of the congruential
  // generator, r = state / 2^24, then r * 9 + 1 and r * 32766 + 1 rounded.
  struct Case {
    int32_t seconds;
    uint32_t state;
    int16_t of10, of32767;
  } cases[] = {
      {0, 0x9E3779, 7, 20252},     {1, 0x13BC39, 2, 2527},       {36000, 0x3ACEC9, 3, 7528},
      {36001, 0x53072A, 4, 10628}, {86399, 0x65EB80, 5, 13046},
  };
  for (const Case& c : cases) {
    float r = DrawRandom(c.seconds);
    EXPECT_EQ(r, static_cast<float>(c.state) / 16777216.0f) << c.seconds;
    EXPECT_EQ(RecordNumberFor(r, 10), c.of10) << c.seconds;
    EXPECT_EQ(RecordNumberFor(r, 32767), c.of32767) << c.seconds;
  }
}

TEST(PuzzleDraw, EverySecondOfTheDayDrawsFairly) {
  std::array<int, 6> counts{};
  for (int32_t s = 0; s < 86400; ++s) {
    float r = DrawRandom(s);
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    ++counts[static_cast<size_t>(RecordNumberFor(r, 5))];
  }
  // The first and the last record have half the chance of the others.
  const double expected[] = {0, 1 / 8.0, 1 / 4.0, 1 / 4.0, 1 / 4.0, 1 / 8.0};
  EXPECT_EQ(counts[0], 0);
  for (size_t n = 1; n <= 5; ++n) EXPECT_NEAR(counts[n] / 86400.0, expected[n], 0.01) << "record " << n;
}

class PlayTest : public testing::GameTest {
 protected:
  void WritePuzzles(const std::vector<PuzzleRecord>& records, const std::string& path = PUZZLE_FILE_NAME) {
    std::string bytes;
    for (const PuzzleRecord& record : records) bytes += SerialisePuzzleRecord(record);
    dir_.Write(path, bytes);
  }
  // Plays from the menu's choice to the end of the visit; false when the puzzle returned.
  bool PlayToTheEnd() {
    return EndsProgram([] {
      game.mistakes = 0;
      PlayPuzzle();
    });
  }
  bool KeysLeft() { return gatehouse::platform::DescriptorReadable(gatehouse::platform::LocalKeyboardDescriptor()); }
};

TEST_F(PlayTest, PickPuzzleDrawsByTheClockAndFindsTheFile) {
  // 10:00:01 is second 36001 of the day: r * 2 + 1 = 1.65 gives record 2 of 3.
  WritePuzzles({DECOY, KNOWN, DECOY});
  PickPuzzle();
  EXPECT_EQ(CurrentPuzzle(), KNOWN);

  // Without a worddata.dat of its own, a source tree's top plays the sample file.
  std::filesystem::remove(dir_.Path(PUZZLE_FILE_NAME));
  WritePuzzles({KNOWN}, "data/worddata.dat");
  EXPECT_EQ(PuzzleFilePath(), "data/worddata.dat");
  PickPuzzle();
  EXPECT_EQ(CurrentPuzzle(), KNOWN);
  WritePuzzles({DECOY});
  EXPECT_EQ(PuzzleFilePath(), PUZZLE_FILE_NAME);
}

// Bytes this process has read through read() and pread() so far, as the kernel counts them.
int64_t BytesReadByThisProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST_F(PlayTest, DrawingFromAFullFileReadsOneRecordNotTheFile) {
  // 10:00:01 draws record 10628 of 32767; every other record is a decoy.
  constexpr size_t RECORDS = MAX_PUZZLE_RECORDS, DRAWN = 10628;
  std::string bytes;
  bytes.reserve(RECORDS * PUZZLE_RECORD_LENGTH);
  for (size_t n = 1; n <= RECORDS; ++n) bytes += SerialisePuzzleRecord(n == DRAWN ? KNOWN : DECOY);
  dir_.Write(PUZZLE_FILE_NAME, bytes);

  int64_t before = BytesReadByThisProcess();
  ASSERT_GE(before, 0) << "no read count from the kernel";
  PickPuzzle();
  int64_t read = BytesReadByThisProcess() - before;
  EXPECT_EQ(CurrentPuzzle(), KNOWN);
  EXPECT_LT(read, 4096) << "the draw read " << read << " bytes of a " << bytes.size() << "-byte file";
}

TEST_F(PlayTest, MissingEmptyAndShortPuzzleFiles) {
  // No file, or an empty one: no record to read, whichever way r falls (record 1 at 10:00:01,
  // record 0 at 10:00:00, whose r is above one half).
  for (int second : {1, 0}) {
    gatehouse::platform::PinClock({2026, 12, 20, 10, 0, second});
    for (bool present : {false, true}) {
      if (present) dir_.Write(PUZZLE_FILE_NAME, "");
      try {
        PickPuzzle();
        ADD_FAILURE() << "a puzzle from nothing";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.errorNumber, gatehouse::ERR_BAD_RECORD_NUMBER);
      }
    }
    std::filesystem::remove(dir_.Path(PUZZLE_FILE_NAME));
    EXPECT_FALSE(std::filesystem::exists(dir_.Path(PUZZLE_FILE_NAME))) << "the game creates no puzzle file";
  }

  // A last record cut short but counted by the rounding plays with blanks for what is missing.
  std::string bytes = SerialisePuzzleRecord(KNOWN).substr(0, 40);
  dir_.Write(PUZZLE_FILE_NAME, bytes);
  PickPuzzle();
  EXPECT_EQ(CurrentPuzzle().bigWord, "Abbreviation");
  EXPECT_EQ(CurrentPuzzle().smallWords[2], "RAIN");
  EXPECT_EQ(CurrentPuzzle().smallWords[3], "");
}

TEST_F(PlayTest, HitsStaySteadyAndMistakesBlink) {
  WritePuzzles({KNOWN});
  game.score = 100;  // from an earlier puzzle of this visit
  LocalTypes("Train\r\rxyz\r\rq\r");
  EXPECT_FALSE(PlayToTheEnd());
  EXPECT_EQ(game.score, 150);
  EXPECT_EQ(game.mistakes, 1);
  EXPECT_EQ(game.passCount, 0);
  EXPECT_EQ(game.guessColumn, 0);

  auto& screen = LocalScreen();
  EXPECT_EQ(screen.RowText(10).substr(46, 12), "Abbreviation");
  EXPECT_EQ(screen.At(10, 47).attr, MakeAttribute(14, 1));
  EXPECT_EQ(screen.RowText(13).substr(5, 5), "TRAIN");
  EXPECT_EQ(screen.At(13, 6).attr, MakeAttribute(14, 1));
  EXPECT_EQ(screen.RowText(13).substr(12, 3), "XYZ");
  EXPECT_EQ(screen.At(13, 13).attr, MakeAttribute(12, 1, true));
  EXPECT_EQ(screen.RowText(17).substr(24, 25), "Small Words are?<Q=Quit> ");
  EXPECT_EQ(screen.RowText(7).substr(17, 44), "Blinking = Mistake - Only 2 Mistakes allowed");
  EXPECT_EQ(screen.RowText(21).find_first_not_of(' '), std::string::npos) << "the message was erased";
  EXPECT_FALSE(KeysLeft());
}

TEST_F(PlayTest, SecondMistakeEndsThePuzzleAndRevealsTheWords) {
  ConnectCaller();
  WritePuzzles({KNOWN});
  LocalTypes("rain\r\rxyz\r\rbrave\r\rzzz\r\ry\rn");
  EXPECT_TRUE(PlayToTheEnd());
  EXPECT_EQ(game.score, 100);
  EXPECT_FALSE(KeysLeft());

  std::string seen = CallerBytes();
  // The end screen's lines, centred, and the ten words as the file has them.
  EXPECT_NE(seen.find("\x1b[12;19f\x1b[1;37;40mYou have made the <Two> mistakes allowed!"), std::string::npos);
  EXPECT_NE(seen.find("\x1b[14;16f\x1b[1;36;40mWould you like to see the 10 words we had? <N/y>"), std::string::npos);
  EXPECT_NE(seen.find("\x1b[16;17f\x1b[1;31;40mBRAVE train RAIN BAIT TIE ONE VAT BRA NAB TAN"), std::string::npos);
  EXPECT_NE(seen.find("Thanks for playing"), std::string::npos);
  EXPECT_NE(dir_.Read("Tilhunt.BUL").find(" 100 ,John Smith\r\n"), std::string::npos);
}

// Each script is a whole play screen; the visit must end exactly when its keys run out.
TEST_F(PlayTest, GuessLoopEndings) {
  struct Case {
    const char* what;
    std::string keys;
    int32_t score;
  } cases[] = {
      {"ten hits, the same word again and again, reach the pass limit", [] {
         std::string k;
         for (int i = 0; i < 10; ++i) k += "tie\r\r";
         return k;
       }(), 500},
      {"nine hits and one mistake: the tenth answer ends it", [] {
         std::string k = "nope\r\r";
         for (int i = 0; i < 9; ++i) k += "nab\r\r";
         return k;
       }(), 450},
      {"ten empty answers in a row", std::string(10, '\r'), 0},
      {"a mistake, a new puzzle, a mistake", "xx\r\r\ryy\r\r", 0},
      {"blanks around an answer make a mistake", " rain\r\rrain \r\r", 0},
      {"Q with a blank in front is a mistake", " q\r\rQQ\r\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePuzzles({KNOWN});
    game = GameState{};
    std::filesystem::remove(dir_.Path("Tilhunt.BUL"));
    LocalTypes(c.keys + "n\rn");  // no reveal, no list
    EXPECT_TRUE(PlayToTheEnd());
    EXPECT_EQ(game.score, c.score);
    EXPECT_FALSE(KeysLeft());
    EXPECT_NE(LocalScreen().RowText(4).find("Thanks for playing TileHunt"), std::string::npos);
  }
}

TEST_F(PlayTest, AShorterBigWordLeavesNoTailOfTheOneBefore) {
  ShowBigWord("Abbreviations");
  ShowBigWord("Watermelon");
  EXPECT_EQ(LocalScreen().RowText(10).substr(46, 14), "Watermelon    ");
  EXPECT_EQ(LocalScreen().At(10, 57).attr, MakeAttribute(14, 1));
  ShowBigWord("Abbreviations");
  EXPECT_EQ(LocalScreen().RowText(10).substr(46, 14), "Abbreviations ");
}

TEST_F(PlayTest, QuittingAndComingBackKeepsTheScore) {
  WritePuzzles({KNOWN});
  LocalTypes("bait\r\rQ\r");
  EXPECT_FALSE(PlayToTheEnd());
  EXPECT_EQ(game.score, 50);
  LocalTypes("ONE\r\rq\r");
  EXPECT_FALSE(PlayToTheEnd());
  EXPECT_EQ(game.score, 100);
  // The guessed-words row starts afresh at its first slot.
  EXPECT_EQ(LocalScreen().RowText(13).substr(5, 4), "ONE ");
}

}  // namespace
}  // namespace tilehunt
