/*
 * Turns the lines of a CALLINFO.BBS drop file into the door's call record and builds the 36 lines
 * that go back to the BBS. Reading fills DoorState with the values the door works with, and
 * CallinfoCarried with lines kept as they came. Writing merges both, so the record filled on
 * reading must be the one handed to the write.
 */
#include "dropfiles/callinfo.h"

#include <array>
#include <utility>

#include "core/numbers.h"
#include "core/textcase.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

namespace {

// Used in both directions: code 3 is read as 9600, and 9600 is written back as 3.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> SPEED_CODES = {{
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
}};

}  // namespace

void ParseCallinfo(std::span<const std::string> lines, DoorState& d, CallinfoCarried& c) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_CALLINFO_BBS;
  d.userName = line(1);
  d.baudRate = line(2);
  for (const auto& [code, speed] : SPEED_CODES)
    if (line(2) == code) d.baudRate = speed;
  if (line(2) == "5") d.localMode = true;
  d.userCity = line(3);
  d.securityLevel = ToInt32(line(4));
  d.minutesLeftAtStart = ToInt16(line(5));
  d.graphicsModeText = line(6);
  d.ansiGraphics = line(6) == "COLOR";
  d.userPassword = line(7);
  d.userRecord = ToInt16(line(8));
  c.line10 = line(10);
  // The whole line is carried for the write-back, while the door works with its first five
  // characters only.
  c.logonLine = line(11);
  d.logonTimeText = TrimBlanks(FirstChars(line(11), 5));
  d.logonMinute = LogonMinuteFromText(d.logonTimeText);
  d.conferencesJoined = line(12);
  d.filesToday = ToInt32(line(13));
  d.dailyDownloadLimitK = ToInt32(line(14));
  d.dailyDownloadK = ToInt32(line(15));
  c.line16 = ToInt32(line(16));
  d.homePhone = line(17);
  c.line18 = line(18);
  // A working copy in the door's own form: 01/02/95 becomes 01-02-95, while line18 keeps the
  // slashes for the BBS.
  d.lastCallDate = FirstChars(line(18), 8);
  for (char& ch : d.lastCallDate)
    if (ch == '/') ch = '-';
  d.expertMode = line(19);
  d.defaultProtocol = line(20);
  d.lastScanDate = line(21);
  d.timesOn = ToInt16(line(22));
  d.pageLength = ToInt16(line(23));
  c.line24 = line(24);
  d.uploads = ToInt32(line(25));
  d.downloads = ToInt32(line(26));
  c.line27 = line(27);
  c.line28 = line(28);
  // The speed has to change along with the flag, because start-up later sets localMode afresh from
  // whether baudRate is LOCAL.
  if (UpperCase(line(28)) == "LOCAL") {
    d.baudRate = "LOCAL";
    d.localMode = true;
  }
  d.comPortText = line(29);
  // Skips a three-character prefix, so COM2 gives 2. A port above 15, such as COM16, makes the
  // call local with port 0; comPortText still holds the text for the write-back.
  d.comPort = ToInt16(WithoutFirst(d.comPortText, 3));
  if (d.comPort > 15) {
    d.comPort = 0;
    d.localMode = true;
    d.baudRate = "LOCAL";
  }
  d.birthDate = line(30);
  d.nodeNumber = 1;
  d.lockedBaudRate = line(31);
  c.line32 = line(32);
  c.line33 = line(33);
  c.line34 = line(34);
  c.line36 = line(36);
  if (line(33).find("MNP") != std::string::npos) d.errorCorrecting = true;
  if (!line(35).empty()) {
    d.nodeNumber = ToInt16(line(35));
    if (d.nodeNumber <= 0) d.nodeNumber = 1;
  }
  d.localDisplay = true;
}

std::vector<std::string> CallinfoLines(const DoorState& d, const CallinfoCarried& c) {
  // A speed with no code goes back as the text that was read, so the BBS gets its line back.
  std::string speedCode = d.baudRate;
  for (const auto& [code, speed] : SPEED_CODES)
    if (d.baudRate == speed) speedCode = code;
  return {
      d.userName,         speedCode,           d.userCity,
      Decimal(d.securityLevel), Decimal(d.minutesLeft), d.graphicsModeText,
      d.userPassword,     Decimal(d.userRecord), Decimal(d.minutesUsed),
      c.line10,   c.logonLine,     d.conferencesJoined,
      Decimal(d.filesToday), Decimal(d.dailyDownloadLimitK), Decimal(d.dailyDownloadK),
      Decimal(c.line16), d.homePhone, c.line18,
      d.expertMode,       d.defaultProtocol,   d.lastScanDate,
      Decimal(d.timesOn), Decimal(d.pageLength), c.line24,
      Decimal(d.uploads), Decimal(d.downloads), c.line27,
      c.line28,   d.comPortText,       d.birthDate,
      d.lockedBaudRate,   c.line32,    c.line33,
      c.line34,   Decimal(d.nodeNumber), c.line36,
  };
}

void ReadCallinfo(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  ReadLineFile(family, path, d, r, [&](std::span<const std::string> lines) { ParseCallinfo(lines, d, r.callinfo); });
}

void WriteCallinfo(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  WriteLineFile(family, r, [&] { return CallinfoLines(d, r.callinfo); });
}

}  // namespace gatehouse
