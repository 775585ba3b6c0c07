#include <cerrno>
#include <string>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "core/numbers.h"
#include "core/textcase.h"
#include "door/timelimits.h"
#include "game/game.h"
#include "game/puzzlefile.h"
#include "platform/explain.h"
#include "platform/files.h"
#include "platform/textscreen.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/screen.h"

using namespace gatehouse;

namespace tilehunt {

namespace {


// Where the sample puzzle file lies in a source tree.
constexpr const char* SAMPLE_PUZZLE_FILE = "data/worddata.dat";

// The door directory's files that look like puzzle files under another name, and what to do:
// "; worddata-de.dat there is not read: copy it as worddata.dat"; empty when there are none.
std::string PuzzlesUnderAnotherName() {
  constexpr size_t FILES_LOOKED_AT = 4096;
  std::string others;
  for (const std::string& name : platform::CurrentDirectoryFiles(FILES_LOOKED_AT)) {
    std::string upper = UpperCaseAscii(name);
    if (upper.starts_with("WORDDATA") && upper != "WORDDATA.DAT") others += (others.empty() ? "" : ", ") + name;
  }
  if (others.empty()) return {};
  return others + " there is not read: copy it as " + PUZZLE_FILE_NAME;
}

// Why there is no puzzle to draw: the file is empty, or none of the places holds one.
std::string NoPuzzlesReason(const std::string& path, int64_t length) {
  if (length >= 0) return "no puzzle to draw: " + FileFailureReason("puzzle file", path, 0) + " holds no whole record";
  std::string places;
  for (const std::string& place : PuzzleFilePlaces()) {
    places += (places.empty() ? "" : ", ") + platform::FromRoot(place);
  }
  std::string reason = "no puzzle file: " + std::string(PUZZLE_FILE_NAME) + " is in none of " + places;
  if (std::string others = PuzzlesUnderAnotherName(); !others.empty()) reason += "; " + others;
  return reason;
}

// A well-mixed 24-bit start from the seed, so that neighbouring seconds draw unrelated puzzles.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x & 0xFFFFFFu;
}

void DrawPlayScreen() {
  const BoxArgs frame{.style = 3, .frameForeground = 15, .frameBackground = 1, .fillForeground = 15,
                      .fillBackground = 1, .shadowColour = 0};
  DrawBox({.top = 4, .left = 4, .bottom = 20, .right = 76, .style = 2, .frameForeground = 15, .frameBackground = 1,
           .fillForeground = 15, .fillBackground = 1, .shadowColour = 0, .title = "TileHunt", .titleForeground = 15,
           .titleBackground = 1});
  auto box = [&frame](int16_t top, int16_t left, int16_t bottom, int16_t right) {
    BoxArgs b = frame;
    b.top = top, b.left = left, b.bottom = bottom, b.right = right;
    DrawBox(b);
  };
  box(6, 16, 8, 63);
  box(9, 12, 11, 67);
  ShowText({.text = "This is the word to decipher -->", .foreground = 15, .background = 1, .row = 10, .column = 14});
  box(16, 23, 18, 56);
  ShowText({.text = "Blinking = Mistake - Only 2 Mistakes allowed", .foreground = 12, .background = 1, .row = 7,
            .column = 18});
  ShowText({.text = "We have made Ten (3,4 or 5) letter words - Can you guess them?", .foreground = 12,
            .background = 1, .row = 15, .newLineAfter = true, .centre = true});
}

// The answer in its slot on row 13: found words steady in yellow, mistakes blinking in red.
void ShowAnswerSlot(const std::string& answer, bool hit) {
  ShowText({.text = answer, .foreground = static_cast<int16_t>(hit ? 14 : 12), .background = 1,
            .blink = !hit, .row = 13,
            .column = static_cast<int16_t>(game.guessColumn + 6)});
  game.guessColumn = static_cast<int16_t>(game.guessColumn + 7);
}

void ShowRow21(const std::string& text, int16_t foreground, bool blink) {
  ShowText({.text = text, .foreground = foreground, .background = 0, .blink = blink,
            .row = 21, .newLineAfter = true, .centre = true});
}

bool IsHit(const std::string& upperAnswer) {
  for (const std::string& word : game.puzzle.smallWords)
    if (UpperCase(word) == upperAnswer) return true;
  return false;
}

}  // namespace

void PuzzleRandom::Seed(int32_t seed) { state = Mix(static_cast<uint32_t>(seed)); }

float PuzzleRandom::Next() {
  // A full-period linear congruential step modulo 2^24 (odd increment, multiplier 1 mod 4).
  state = (state * 0x2E5BF1u + 0x9E3779u) & 0xFFFFFFu;
  return static_cast<float>(state) / 16777216.0f;
}

float DrawRandom(int32_t secondsSinceMidnight) {
  PuzzleRandom random;
  random.Seed(secondsSinceMidnight);
  return random.Next();
}

int16_t RecordCountFor(int64_t fileLength) {
  return RoundToInt16(static_cast<double>(fileLength) / static_cast<double>(PUZZLE_RECORD_LENGTH));
}

int16_t RecordNumberFor(float r, int16_t recordCount) {
  // In double the product is exact, so only true halves go to the even neighbour.
  return RoundToInt16(static_cast<double>(r) * (recordCount - 1) + 1);
}

std::vector<std::string> PuzzleFilePlaces() {
  std::vector<std::string> places = {PUZZLE_FILE_NAME, SAMPLE_PUZZLE_FILE};
#ifdef TILEHUNT_DATADIR
  places.push_back(std::string(TILEHUNT_DATADIR) + "/" + PUZZLE_FILE_NAME);
#endif
  return places;
}

std::string PuzzleFilePath() {
  for (const std::string& place : PuzzleFilePlaces())
    if (platform::FileExists(place)) return place;
  return PUZZLE_FILE_NAME;
}

void WarnOfPuzzlesUnderAnotherName() {
  std::string path = PuzzleFilePath();
  if (path == PUZZLE_FILE_NAME) return;  // the door's own file, or none anywhere (error 63 names the places)
  std::string others = PuzzlesUnderAnotherName();
  if (others.empty()) return;
  std::string why = "no " + std::string(PUZZLE_FILE_NAME) + " in " + platform::CurrentDirectory() +
                    ", so the game plays " + platform::FromRoot(path) + "; " + others;
  LocalWrite("\r\n" + why + "\r\n", platform::MakeAttribute(7, 0));
  WaitForLocalKeyOrSeconds(2);
  LogNotice(why);
}

const PuzzleRecord& CurrentPuzzle() { return game.puzzle; }

void ShowBigWord(const std::string& word) {
  // A shorter word drawn after a pass must not keep the tail of the one before it visible.
  std::string shown = word;
  if (shown.size() < game.bigWordShown) shown.resize(game.bigWordShown, ' ');
  game.bigWordShown = word.size();
  ShowText({.text = shown, .foreground = 14, .background = 1, .row = 10, .column = 47});
}

void PickPuzzle() {
  const std::string path = PuzzleFilePath();
  // A missing file plays like an empty one: no records, so no record to read.
  int64_t length = -1;
  if (int error = platform::FileLength(path, length); error != ENOENT) CheckFileResult(error, "puzzle file", path);
  int16_t recordCount = RecordCountFor(length < 0 ? 0 : length);

  int16_t recordNumber = RecordNumberFor(DrawRandom(SecondsSinceMidnight()), recordCount);
  if (recordNumber < 1) throw RuntimeError(ERR_BAD_RECORD_NUMBER, NoPuzzlesReason(path, length));
  int64_t offset = static_cast<int64_t>(PuzzleRecordOffset(static_cast<size_t>(recordNumber)));
  // A record that starts beyond the end of the file does not exist; a short last record,
  // which the rounding counts, reads with blanks for its missing bytes.
  if (offset >= (length < 0 ? 0 : length)) throw RuntimeError(ERR_BAD_RECORD_NUMBER, NoPuzzlesReason(path, length));
  std::string bytes;
  CheckFileResult(platform::ReadAt(path, offset, PUZZLE_RECORD_LENGTH, bytes), "puzzle file", path);
  game.puzzle = ParsePuzzleRecord(bytes);
}

namespace {
// The play screen and its guess loop, until the caller types "Q".
void GuessLoop() {
  DrawPlayScreen();
  game.bigWordShown = 0;  // the fresh boxes cover row 10
  PickPuzzle();
  for (;;) {
    if (game.passCount <= 0) game.passCount = 1;
    if (game.passCount >= 1) game.passCount = static_cast<int16_t>(game.passCount + 1);
    if (game.passCount == PASS_LIMIT) ShowEndOfPuzzle();

    ShowBigWord(game.puzzle.bigWord);
    ShowText({.text = "     ", .foreground = 15, .background = 1, .row = 17, .column = 50});
    ShowText({.text = "Small Words are?<Q=Quit> ", .foreground = 15, .background = 1, .row = 17, .column = 25});
    const std::string answer = GetInput({.maxLength = 0, .echoForeground = 12, .echoBackground = 0, .echo = true});

    if (answer.empty()) {  // a pass: a new puzzle on the same screen
      PickPuzzle();
      continue;
    }
    const std::string upper = UpperCase(answer);
    if (upper == "Q") {
      game.passCount = 0;
      game.guessColumn = 0;
      return;
    }

    if (IsHit(upper)) {
      game.score += POINTS_PER_WORD;
      ShowRow21("You won 50 points", 15, true);
      ShowAnswerSlot(upper, true);
      PressEnter();
      ShowRow21(std::string(17, ' '), 15, false);
      continue;
    }
    game.mistakes = static_cast<int16_t>(game.mistakes + 1);
    ShowRow21("Sorry this is Incorrect!", 12, true);
    ShowAnswerSlot(upper, false);
    PressEnter();
    ShowRow21(std::string(24, ' '), 12, false);
    if (game.mistakes >= MISTAKES_ALLOWED) ShowEndOfPuzzle();
  }
}
}  // namespace

void PlayPuzzle() { AtLocation(GAME_LOCATION_PLAY, GuessLoop); }

void ShowEndOfPuzzle() {
  ClearScreen(0);
  ShowText({.text = "You have made the <Two> mistakes allowed!", .foreground = 15, .background = 0, .row = 12,
            .newLineAfter = true, .centre = true});
  ShowText({.text = "Would you like to see the 10 words we had? <N/y>", .foreground = 11, .background = 0,
            .row = 14, .centre = true});
  if (UpperCase(GetInput({.maxLength = 0, .echoForeground = 12, .echoBackground = 0, .echo = true})) == "Y") {
    std::string words;
    for (size_t i = 0; i < SMALL_WORD_COUNT; ++i) words += (i == 0 ? "" : " ") + game.puzzle.smallWords[i];
    ShowText({.text = words, .foreground = 12, .background = 0, .row = 16, .newLineAfter = true, .centre = true});
    WaitSeconds(2);
  }
  SayFarewell();
}

}  // namespace tilehunt
