/*
 * Reads the single line of GTUSER.BBS into the door state. ReadGtuser fetches the line and hands
 * it with the present minute to ParseGtuser, which finds nine separating blanks first and then
 * cuts the fields between them. Nothing is kept for a write-back except what StartReading notes in
 * the record.
 */
#include "dropfiles/gtuser.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/errortrap.h"
#include "core/numbers.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

// The three ranges join without overlap: '0' to '9' give 62 to 53, 'A' to 'Z' 52 to 27, 'a' to 'z'
// 26 to 1. Any other character gives 63.
int32_t GtuserSecurityLevel(unsigned char c) {
  if (c >= '0' && c <= '9') return 110 - c;
  if (c >= 'A' && c <= 'Z') return 117 - c;
  if (c >= 'a' && c <= 'z') return 123 - c;
  return 63;
}

void ParseGtuser(std::string_view raw, int16_t nowMinute, DoorState& d) {
  d.dropFileType = DROP_GTUSER_BBS;
  std::string line = TrimBlanks(raw);
  if (line.empty()) throw RuntimeError(ERR_ILLEGAL_FUNCTION, "GTUSER.BBS: the line is blank");
  d.securityLevel = GtuserSecurityLevel(static_cast<unsigned char>(line[0]));

  // b[1] to b[9]: positions of the separating blanks; b[7] skips one character past b[6]
  // so that a date with a blank in it stays whole.
  std::array<size_t, 10> b{};
  // Each search starts just past the last blank, so two blanks in a row enclose an empty field.
  for (size_t k = 1; k <= 9; ++k) {
    size_t from = k == 1 ? 0 : b[k - 1] + (k == 7 ? 2 : 1);
    size_t at = from < line.size() ? line.find(' ', from) : std::string::npos;
    if (at == std::string::npos)
      throw RuntimeError(ERR_ILLEGAL_FUNCTION, "GTUSER.BBS: the line has fewer than the 10 blank-separated fields "
                                               "the door reads");
    b[k] = at;
  }
  // Reads b[k + 1], so k may be 8 at most.
  auto field = [&](size_t k) { return TrimBlanks(std::string_view(line).substr(b[k], b[k + 1] - b[k])); };

  d.firstName = field(1);
  d.lastName = field(2) == ";" ? std::string(" ") : field(2);
  d.userName = d.firstName + " " + d.lastName;
  std::string speed = field(4);
  // "38400,19200" gives a locked rate of 38400 and a rate of 19200. Without a comma lockedBaudRate
  // is left alone.
  if (size_t comma = speed.find(','); comma != std::string::npos) {
    std::string before = speed.substr(0, comma), after = speed.substr(comma + 1);
    d.lockedBaudRate = TrimLeadingBlanks(before);
    d.baudRate = TrimTrailingBlanks(after);
  } else {
    d.baudRate = speed;
  }
  // Comes after the split, which would otherwise overwrite "LOCAL".
  if (speed.find("LOCAL") != std::string::npos) {
    d.baudRate = "LOCAL";
    d.localMode = true;
  }
  if (field(5) == "ANSI") d.ansiGraphics = true;
  d.lastCallDate = field(6);
  int16_t firstLimit = ToInt16(field(7)), secondLimit = ToInt16(field(8));
  d.logonTimeText = line.substr(line.size() >= 5 ? line.size() - 5 : 0);
  d.logonMinute = LogonMinuteFromText(d.logonTimeText);
  int32_t elapsed = nowMinute - d.logonMinute;
  // The smaller limit counts, less the minutes since logon: limits 60 and 45, ten minutes after
  // logon, leave 35.
  d.minutesLeftAtStart = RoundToInt16(std::min(firstLimit, secondLimit) - elapsed);
  d.localDisplay = true;
}

void ReadGtuser(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  RunReader([&] {
    // The line as it stands: a file without one is past its end, an empty line too short.
    std::vector<std::string> lines = AtLocation(family.fileLocation, [&] {
      d.dropFileType = family.type;
      RequireDropFile(path, family.fileLocation);
      return ReadPresentLines(StartReading(r.dropFile, path), family.maxLines);
    });
    AtLocation(family.parseLocation, [&] {
      if (lines.empty()) throw RuntimeError(ERR_INPUT_PAST_END, FileFailureReason("drop file", path, 0) + " is empty");
      ParseGtuser(lines[0], MinuteOfDay(), d);
    });
  });
}

}  // namespace gatehouse
