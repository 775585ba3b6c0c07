/*
 * Turns the lines of an SFDOORS.DAT into door state and builds them again for writing.
 * ParseSfdoors splits the lines between DoorState and SfdoorsCarried, which holds the values that
 * have no DoorState field; SfdoorsLines merges the two again by position. An entry added, dropped
 * or moved in one of these functions therefore needs the same change in the other. ReadSfdoors
 * stamps the logon time before it loads and parses the lines, and WriteSfdoors needs the carried
 * values which that reading left in the record.
 */
#include "dropfiles/sfdoors.h"

#include "core/numbers.h"
#include "core/textcase.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

void ParseSfdoors(std::span<const std::string> lines, std::string_view today, DoorState& d, SfdoorsCarried& c) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_SFDOORS_DAT;
  d.localDisplay = true;
  d.lastCallDate = std::string(today);
  d.timesOn = 1;
  d.userRecord = ToInt16(line(1));
  d.userName = line(2);
  d.userPassword = line(3);
  d.firstName = line(4);
  // A rate whose number is 0 is held as "LOCAL", and SfdoorsLines turns that back into "0".
  d.baudRate = NumberValue(line(5)) != 0 ? line(5) : std::string("LOCAL");
  d.comPort = ToInt16(line(6));
  d.minutesLeftAtStart = ToInt16(line(7));
  c.line8 = ToInt32(line(8));
  c.line9 = line(9);
  c.ansiText = line(10);
  // Any other text leaves both flags as they were. SfdoorsLines writes c.ansiText, not the flags.
  if (UpperCase(line(10)) == "TRUE") d.ansiActive = d.ansiGraphics = true;
  d.securityLevel = ToInt32(line(11));
  d.uploads = ToInt32(line(12));
  d.downloads = ToInt32(line(13));
  c.minutesAllowed = ToInt16(line(14));
  c.logonSeconds = ToInt32(line(15));
  // 45296 seconds give 12 hours and 34 minutes. The 56 seconds left over are dropped here, but
  // c.logonSeconds keeps the full count for writing.
  d.logonTimeText = Decimal(c.logonSeconds / 3600) + ":" + Decimal(c.logonSeconds % 3600 / 60);
  c.line16 = ToInt32(line(16));
  c.line17 = line(17);
  c.line18 = line(18);
  c.line19 = line(19);
  c.line20 = line(20);
  if (UpperCase(line(21)) == "TRUE") d.errorCorrecting = true;
  c.line22 = line(22);
  c.line23 = line(23);
  d.nodeNumber = ToInt16(line(24));
  c.line25 = ToInt32(line(25));
  d.filesToday = ToInt32(line(26));
  d.dailyDownloadLimitK = ToInt32(line(27));
  d.dailyDownloadK = ToInt32(line(28));
  d.totalUploadK = ToInt32(line(29));
  d.totalDownloadK = ToInt32(line(30));
  d.homePhone = line(31);
  d.userCity = line(32);
  // The optional 33rd line: SfdoorsLines adds it only when it holds text, so a file without it
  // goes back with 32 lines.
  if (!line(33).empty()) c.lastLine = line(33);
}

std::vector<std::string> SfdoorsLines(const DoorState& d, const SfdoorsCarried& c) {
  std::vector<std::string> lines = {
      Decimal(d.userRecord),
      d.userName,
      d.userPassword,
      d.firstName,
      d.baudRate == "LOCAL" ? std::string("0") : d.baudRate,
      Decimal(d.comPort),
      Decimal(d.minutesLeft),
      Decimal(c.line8),
      c.line9,
      c.ansiText,
      Decimal(d.securityLevel),
      Decimal(d.uploads),
      Decimal(d.downloads),
      Decimal(c.minutesAllowed),
      Decimal(c.logonSeconds),
      Decimal(c.line16),
      c.line17,
      c.line18,
      c.line19,
      c.line20,
      d.errorCorrecting ? "TRUE" : "FALSE",
      c.line22,
      c.line23,
      Decimal(d.nodeNumber),
      Decimal(c.line25),
      Decimal(d.filesToday),
      Decimal(d.dailyDownloadLimitK),
      Decimal(d.dailyDownloadK),
      Decimal(d.totalUploadK),
      Decimal(d.totalDownloadK),
      d.homePhone,
      d.userCity,
  };
  if (!c.lastLine.empty()) lines.push_back(c.lastLine);
  return lines;
}

void ReadSfdoors(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  RunReader([&] {
    // The logon time is when the file is read; the date is today's, as mm-dd-yy.
    std::string today = AtLocation(116, [&] {
      std::string date = CurrentDateText();  // mm-dd-yyyy
      StampLogonNow(d);
      // Keeps "mm-dd-" and the last two of the four year digits.
      return date.substr(0, 6) + date.substr(8, 2);
    });
    std::vector<std::string> lines = ReadFamilyLines(family, path, d, r);
    AtLocation(family.parseLocation, [&] { ParseSfdoors(lines, today, d, r.sfdoors); });
  });
}

void WriteSfdoors(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  WriteLineFile(family, r, [&] { return SfdoorsLines(d, r.sfdoors); });
}

}  // namespace gatehouse
