// Key and line input: the one input routine, its poll loop, the pause and key codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gatehouse {

struct GetInputArgs {
  int16_t maxLength = 0;  // 0: no limit
  int32_t timeLimit = 0;  // seconds; 0: none; when exceeded the line is "-1"
  int16_t echoForeground = 15, echoBackground = 0;
  bool hotKey = false;  // finish as soon as maxLength characters are in the line
  std::string_view prompt;
  int16_t promptForeground = 15, promptBackground = 0;
  int16_t promptRow = 0, promptColumn = 0;  // 0: the current position
  bool echo = true;
};

// Reads a line from the caller and the local keyboard and returns it: what was typed (the
// lines word wrap moved up included, ENTER not), "-1" when the time limit ran out, or ESC
// when the sysop ended a chat.
[[nodiscard]] std::string GetInput(const GetInputArgs& args);

// " Press (ENTER) to Continue " and wait for ENTER.
void PressEnter();

// The code of a one- or two-character key string (little-endian): "A" is 65, NUL and scan
// code 72 is 18432.
int16_t KeyCode(std::string_view key);

}  // namespace gatehouse
