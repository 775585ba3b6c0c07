// The word game: its names, its state for the visit, and the screens of the main flow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tilehunt {

inline constexpr const char* PROGRAM_NAME = "Tilehunt";
inline constexpr const char* PROGRAM_SHORT_NAME = "Tilhunt";
inline constexpr const char* VERSION_TEXT = " Ver 2.5";

// Owned by the game for the whole visit.
struct GameState {
  int32_t score = 0;
  int16_t mistakes = 0;
  int16_t passCount = 0;
  int16_t guessColumn = 0;
};

extern GameState game;

// The whole program after the process starts: start-up, title, menu, until the call ends.
// Returns the exit status.
int RunDoor(const std::vector<std::string>& arguments);

void ShowTitleScreen();
// Never returns: the visit ends from one of its choices.
[[noreturn]] void RunMainMenu();
// Flips the colour flag: -1 becomes 0, anything else -1.
void ToggleColour();

}  // namespace tilehunt
