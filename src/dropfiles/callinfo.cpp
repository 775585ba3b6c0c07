#include "dropfiles/callinfo.h"

#include <array>
#include <utility>

#include "core/numbers.h"
#include "core/textcase.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

namespace {

// Code 5 is no speed: it marks a local call, and a baudRate of LOCAL is written back as 5.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> SPEED_CODES = {{
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
}};

}  // namespace

void ParseCallinfo(std::span<const std::string> lines, DoorState& d) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_CALLINFO_BBS;
  d.userName = line(1);
  d.baudRate = line(2);
  // A 2 becomes 1200; text that matches no code stays in baudRate as read.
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
  d.callInfoLine10 = line(10);
  d.logonLineText = line(11);
  // "18:45 03/15/94" gives 18:45; the trim drops blanks left by a time shorter than five
  // characters.
  d.logonTimeText = TrimBlanks(FirstChars(line(11), 5));
  d.logonMinute = LogonMinuteFromText(d.logonTimeText);
  d.conferencesJoined = line(12);
  d.filesToday = ToInt32(line(13));
  d.dailyDownloadLimitK = ToInt32(line(14));
  d.dailyDownloadK = ToInt32(line(15));
  d.callInfoLine16Value = ToInt32(line(16));
  d.homePhone = line(17);
  d.callInfoLine18 = line(18);
  d.lastCallDate = FirstChars(line(18), 8);
  // 03/15/94 becomes 03-15-94 here, while callInfoLine18 keeps the slashes for the written file.
  for (char& c : d.lastCallDate)
    if (c == '/') c = '-';
  d.expertMode = line(19);
  d.defaultProtocol = line(20);
  d.lastScanDate = line(21);
  d.timesOn = ToInt16(line(22));
  d.pageLength = ToInt16(line(23));
  d.callInfoLine24 = line(24);
  d.uploads = ToInt32(line(25));
  d.downloads = ToInt32(line(26));
  d.callInfoLine27 = line(27);
  d.callInfoLine28 = line(28);
  if (UpperCase(line(28)) == "LOCAL") {
    d.baudRate = "LOCAL";
    d.localMode = true;
  }
  d.comPortText = line(29);
  d.comPort = ToInt16(WithoutFirst(d.comPortText, 3));
  if (d.comPort > 15) {
    d.comPort = 0;
    d.localMode = true;
    d.baudRate = "LOCAL";
  }
  d.birthDate = line(30);
  d.nodeNumber = 1;
  d.lockedBaudRate = line(31);
  d.callInfoLine32 = line(32);
  d.callInfoLine33 = line(33);
  d.callInfoLine34 = line(34);
  d.callInfoLine36 = line(36);
  if (line(33).find("MNP") != std::string::npos) d.errorCorrecting = true;
  if (!line(35).empty()) {
    d.nodeNumber = ToInt16(line(35));
    if (d.nodeNumber <= 0) d.nodeNumber = 1;
  }
  d.localDisplay = true;
}

std::vector<std::string> CallinfoLines(const DoorState& d) {
  // A speed with no code goes back as the text that was read, so the BBS gets its line back.
  std::string speedCode = d.baudRate;
  for (const auto& [code, speed] : SPEED_CODES)
    if (d.baudRate == speed) speedCode = code;
  return {
      d.userName,         speedCode,           d.userCity,
      Decimal(d.securityLevel), Decimal(d.minutesLeft), d.graphicsModeText,
      d.userPassword,     Decimal(d.userRecord), Decimal(d.minutesUsed),
      d.callInfoLine10,   d.logonLineText,     d.conferencesJoined,
      Decimal(d.filesToday), Decimal(d.dailyDownloadLimitK), Decimal(d.dailyDownloadK),
      Decimal(d.callInfoLine16Value), d.homePhone, d.callInfoLine18,
      d.expertMode,       d.defaultProtocol,   d.lastScanDate,
      Decimal(d.timesOn), Decimal(d.pageLength), d.callInfoLine24,
      Decimal(d.uploads), Decimal(d.downloads), d.callInfoLine27,
      d.callInfoLine28,   d.comPortText,       d.birthDate,
      d.lockedBaudRate,   d.callInfoLine32,    d.callInfoLine33,
      d.callInfoLine34,   Decimal(d.nodeNumber), d.callInfoLine36,
  };
}

void ReadCallinfo(std::string_view path, DoorState& d) {
  ReadLineFile(DROP_CALLINFO_BBS, path, d, [&](std::span<const std::string> lines) { ParseCallinfo(lines, d); });
}

void WriteCallinfo(std::string_view path, DoorState& d) {
  WriteLineFile(DROP_CALLINFO_BBS, path, d, [&] { return CallinfoLines(d); });
}

}  // namespace gatehouse
