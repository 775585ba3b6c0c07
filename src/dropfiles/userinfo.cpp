/*
 * Reads USERINFO.DAT on top of the DOOR.SYS beside it, and writes only USERINFO.DAT back. DOOR.SYS
 * has to come first: its values fill the state, and ParseUserinfo then replaces those that
 * USERINFO.DAT also holds. The second read also starts dropFileRead afresh, so the record left for
 * WriteUserinfo is that of USERINFO.DAT.
 */
#include "dropfiles/userinfo.h"

#include "core/numbers.h"
#include "core/timeofday.h"
#include "dropfiles/doorsys.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

void ParseUserinfo(std::span<const std::string> lines, DoorState& d) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_USERINFO_DAT;
  d.userName = line(1);
  d.baudRate = line(2);
  d.callInfoLine27 = line(3);
  d.doorSysLine39 = line(4);
  d.errorCorrecting = line(5) == "Y";
  d.logonLineText = line(6);
  // Only the first five characters count as the time, and a shorter time such as "9:15" loses its
  // blank. The whole line stays in logonLineText for the write-back.
  d.logonTimeText = TrimBlanks(FirstChars(line(6), 5));
  // Works from the text set just above, so the two must stay in this order.
  d.logonMinute = LogonMinuteFromText(d.logonTimeText);
  d.callInfoLine10 = line(7);
  d.minutesLeftAtStart = ToInt16(line(8));
  d.userInfoLine9 = line(9);
  d.lastConference = ToInt16(line(10));
  d.userInfoLine11Value = ToInt16(line(11));
  d.userInfoLine12 = line(12);
  d.userInfoLine13Value = ToInt16(line(13));
  d.callInfoLine36 = line(14);
  d.aliasName = line(15);
  d.userInfoLine16 = line(16);
  d.userInfoLine17Value = ToInt32(line(17));
  d.userInfoLine18Value = ToInt32(line(18));
  d.lastScanDate = line(19);
}

std::vector<std::string> UserinfoLines(const DoorState& d) {
  // Trailing blanks are dropped only for the file; the state keeps the date as it was read.
  std::string scanDate = TrimTrailingBlanks(d.lastScanDate);
  return {
      d.userName,
      d.baudRate,
      d.callInfoLine27,
      d.doorSysLine39,
      YesNo(d.errorCorrecting),
      d.logonLineText,
      d.callInfoLine10,
      Decimal(d.minutesLeft),
      d.userInfoLine9,
      Decimal(d.lastConference),
      Decimal(d.userInfoLine11Value),
      d.userInfoLine12,
      Decimal(d.userInfoLine13Value),
      d.callInfoLine36,
      d.aliasName,
      d.userInfoLine16,
      Decimal(d.userInfoLine17Value),
      Decimal(d.userInfoLine18Value),
      scanDate,
  };
}

std::string DoorSysBesideUserinfo(const std::string& userinfoPath) {
  std::string path = userinfoPath;
  // Searches from the end, so a directory of the same name earlier in the path is left alone:
  // "NODE1/USERINFO.DAT" becomes "NODE1/DOOR.SYS". The match is case-sensitive, 12 is the length
  // of the name replaced, and without a match the path comes back unchanged.
  if (size_t at = path.rfind("USERINFO.DAT"); at != std::string::npos) path.replace(at, 12, "DOOR.SYS");
  return path;
}

void ReadUserinfo(std::string_view path, DoorState& d) {
  ReadDoorSys(DoorSysBesideUserinfo(std::string(path)), d);
  ReadLineFile(DROP_USERINFO_DAT, path, d, [&](std::span<const std::string> lines) { ParseUserinfo(lines, d); });
}

void WriteUserinfo(std::string_view path, DoorState& d) {
  WriteLineFile(DROP_USERINFO_DAT, path, d, [&] { return UserinfoLines(d); });
}

}  // namespace gatehouse
