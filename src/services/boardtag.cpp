/*
 * Appends a board's name to a player's name within a byte limit.
 */
#include "services/boardtag.h"

namespace gatehouse {

std::string WithBoardTag(std::string_view name, std::string_view board, size_t limit) {
  std::string tagged(name);
  constexpr size_t BRACKETS = 3;  // " [" and "]"
  if (board.empty() || tagged.size() + BRACKETS >= limit) return tagged;
  // With limit 11, "Ann" leaves 5 bytes: "Dark " is cut out, then trimmed to "Dark".
  std::string_view shown = board.substr(0, limit - tagged.size() - BRACKETS);
  while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
  if (shown.empty()) return tagged;
  tagged += " [";
  tagged += shown;
  tagged += "]";
  return tagged;
}

}  // namespace gatehouse
