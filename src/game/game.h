// The word game: its names, its state for the visit, and the screens of the main flow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errortrap.h"
#include "game/puzzlefile.h"

namespace tilehunt {

inline constexpr const char* PROGRAM_NAME = "Tilehunt";
inline constexpr const char* PROGRAM_SHORT_NAME = "Tilhunt";
inline constexpr const char* VERSION_NUMBER = "2.5";
// Shown on the status line: " Ver " and the number.
inline constexpr const char* VERSION_TEXT = " Ver 2.5";

inline constexpr int32_t POINTS_PER_WORD = 50;
inline constexpr int16_t MISTAKES_ALLOWED = 2;
inline constexpr int16_t PASS_LIMIT = 12;

// Location numbers the game's trap reports: start-up and the game's own routines.
inline constexpr int16_t GAME_LOCATION_START = 10;
inline constexpr int16_t GAME_LOCATION_PLAY = 100;

// Owned by the game for the whole visit; a new visit starts from GameState{}.
struct GameState {
  int32_t score = 0;
  int16_t mistakes = 0;
  int16_t passCount = 0;
  int16_t guessColumn = 0;
  // The puzzle on the play screen, and how much of row 10 its last big word covers.
  PuzzleRecord puzzle;
  size_t bigWordShown = 0;
  // The path of the plain bulletin, as the score file's first line gives it.
  std::string bulletinName;
};

// The game's one record; nothing else of the game outlives a routine.
extern GameState game;

// The game's error trap, installed once the caller is known to take ANSI.
inline constexpr gatehouse::ErrorTrap GAME_TRAP{};

// The whole program after the process starts: start-up, title, menu, until the call ends.
// Returns the exit status.
int RunDoor(const std::vector<std::string>& arguments);

void ShowTitleScreen();
// Never returns: the visit ends from one of its choices.
[[noreturn]] void RunMainMenu();
// Flips the colour flag: -1 becomes 0, anything else -1.
void ToggleColour();

// Menu choice "1": the play screen and its guess loop. Returns when the caller types Q;
// every other end of the puzzle goes on to the farewell.
void PlayPuzzle();
// Draws a record of the puzzle file at random into the current puzzle.
void PickPuzzle();
// The puzzle just played (PickPuzzle's last draw).
const PuzzleRecord& CurrentPuzzle();
// The big word on row 10 of the play screen, blanking what a longer earlier word left.
void ShowBigWord(const std::string& word);
// After the second mistake or the pass limit: offers the ten words, then the farewell.
[[noreturn]] void ShowEndOfPuzzle();

// Where the game looks for its puzzles, in this order: "worddata.dat" in the current
// directory, the sample data/worddata.dat of a source tree run from its top, and the
// bundled file where the door is installed.
std::vector<std::string> PuzzleFilePlaces();
// The first of those places that holds a file; "worddata.dat" when none does.
std::string PuzzleFilePath();
// A door that plays the bundled puzzles while its directory holds a puzzle file under another
// name (worddata-de.dat) says so once, at the start of the call, on the sysop's screen and in
// the log.
void WarnOfPuzzlesUnderAnotherName();
// Records a file of this many bytes counts: length / 75 rounded, halves to even.
int16_t RecordCountFor(int64_t fileLength);
// The record drawn with r in [0, 1): r * (recordCount - 1) + 1 rounded, halves to even.
int16_t RecordNumberFor(float r, int16_t recordCount);

// The game's pseudo-random numbers: 24 bits of state, so every value state / 2^24 is exact
// in single precision and uniform in [0, 1).
struct PuzzleRandom {
  uint32_t state = 0;
  void Seed(int32_t seed);
  float Next();
};
// Re-seeds from the seconds since midnight and takes the next number: the r of a draw.
float DrawRandom(int32_t secondsSinceMidnight);

// Menu choice "2".
void ShowInstructions();
// A caller whose terminal takes no ANSI is told so and the visit ends.
[[noreturn]] void ShowAnsiRequired();
// Submits the visit's score, offers the top ten, thanks the caller and ends the visit.
[[noreturn]] void SayFarewell();

}  // namespace tilehunt
