/*
 * Turns the lines of SFDOORS.DAT into door state and back. ReadSfdoors takes the date and stamps
 * the logon, reads the lines and passes both to ParseSfdoors; WriteSfdoors has SfdoorsLines build
 * the file again in the same line order. Several lines are held as plain text or numbers in the
 * state so that the write-back can return them. The minutes are read into minutesLeftAtStart but
 * written from minutesLeft.
 */
#include "dropfiles/sfdoors.h"

#include "core/numbers.h"
#include "core/textcase.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

void ParseSfdoors(std::span<const std::string> lines, std::string_view today, DoorState& d) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_SFDOORS_DAT;
  d.localDisplay = true;
  // The last call date and the number of calls are not taken from a line: the date is the caller's
  // today and the count starts at 1.
  d.lastCallDate = std::string(today);
  d.timesOn = 1;
  d.userRecord = ToInt16(line(1));
  d.userName = line(2);
  d.userPassword = line(3);
  d.firstName = line(4);
  // A speed with the value zero is held as "LOCAL", and SfdoorsLines turns that word back into
  // "0".
  d.baudRate = NumberValue(line(5)) != 0 ? line(5) : std::string("LOCAL");
  d.comPort = ToInt16(line(6));
  d.minutesLeftAtStart = ToInt16(line(7));
  d.sfLine8Value = ToInt32(line(8));
  d.sfLine9Text = line(9);
  d.sfAnsiText = line(10);
  // This only switches the flags on; with other text they stay as they were. The line itself is
  // kept in sfAnsiText, so it is written back in its own spelling.
  if (UpperCase(line(10)) == "TRUE") d.ansiActive = d.ansiGraphics = true;
  d.securityLevel = ToInt32(line(11));
  d.uploads = ToInt32(line(12));
  d.downloads = ToInt32(line(13));
  d.minutesAllowed = ToInt16(line(14));
  d.sfLogonSeconds = ToInt32(line(15));
  // Whole hours, then the whole minutes left over: 45000 seconds give 12 and 30, so "12:30". Odd
  // seconds are dropped here, but the writer uses sfLogonSeconds and loses nothing.
  d.logonTimeText = Decimal(d.sfLogonSeconds / 3600) + ":" + Decimal(d.sfLogonSeconds % 3600 / 60);
  d.sfLine16Value = ToInt32(line(16));
  d.sfLine17Text = line(17);
  d.sfLine18Text = line(18);
  d.sfLine19Text = line(19);
  d.sfLine20Text = line(20);
  if (UpperCase(line(21)) == "TRUE") d.errorCorrecting = true;
  d.sfLine22Text = line(22);
  d.sfLine23Text = line(23);
  d.nodeNumber = ToInt16(line(24));
  d.sfLine25Value = ToInt32(line(25));
  d.filesToday = ToInt32(line(26));
  d.dailyDownloadLimitK = ToInt32(line(27));
  d.dailyDownloadK = ToInt32(line(28));
  d.totalUploadK = ToInt32(line(29));
  d.totalDownloadK = ToInt32(line(30));
  d.homePhone = line(31);
  d.userCity = line(32);
  // A missing line and an empty one look the same here, and neither replaces the value held.
  if (!line(33).empty()) d.optionalLastLine = line(33);
}

std::vector<std::string> SfdoorsLines(const DoorState& d) {
  std::vector<std::string> lines = {
      Decimal(d.userRecord),
      d.userName,
      d.userPassword,
      d.firstName,
      d.baudRate == "LOCAL" ? std::string("0") : d.baudRate,
      Decimal(d.comPort),
      Decimal(d.minutesLeft),
      Decimal(d.sfLine8Value),
      d.sfLine9Text,
      d.sfAnsiText,
      Decimal(d.securityLevel),
      Decimal(d.uploads),
      Decimal(d.downloads),
      Decimal(d.minutesAllowed),
      Decimal(d.sfLogonSeconds),
      Decimal(d.sfLine16Value),
      d.sfLine17Text,
      d.sfLine18Text,
      d.sfLine19Text,
      d.sfLine20Text,
      d.errorCorrecting ? "TRUE" : "FALSE",
      d.sfLine22Text,
      d.sfLine23Text,
      Decimal(d.nodeNumber),
      Decimal(d.sfLine25Value),
      Decimal(d.filesToday),
      Decimal(d.dailyDownloadLimitK),
      Decimal(d.dailyDownloadK),
      Decimal(d.totalUploadK),
      Decimal(d.totalDownloadK),
      d.homePhone,
      d.userCity,
  };
  if (!d.optionalLastLine.empty()) lines.push_back(d.optionalLastLine);
  return lines;
}

void ReadSfdoors(std::string_view path, DoorState& d) {
  RunReader([&] {
    // The logon time is when the file is read; the date is today's, as mm-dd-yy.
    std::string today = AtLocation(116, [] {
      std::string date = CurrentDateText();  // mm-dd-yyyy
      StampLogonNow();
      // Leaves out the century: "03-09-2024" gives "03-09-" and "24".
      return date.substr(0, 6) + date.substr(8, 2);
    });
    std::vector<std::string> lines = ReadFamilyLines(DROP_SFDOORS_DAT, path, d);
    // The parser also needs today's date, and the logon was stamped above, so the steps of
    // ReadLineFile are taken one by one without its stampLogon test.
    AtLocation(Family(DROP_SFDOORS_DAT).parseLocation, [&] { ParseSfdoors(lines, today, d); });
  });
}

void WriteSfdoors(std::string_view path, DoorState& d) {
  WriteLineFile(DROP_SFDOORS_DAT, path, d, [&] { return SfdoorsLines(d); });
}

}  // namespace gatehouse
