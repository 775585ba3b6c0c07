/*
 * Reads a USERINFO.DAT together with the DOOR.SYS beside it, and builds the 19 lines for writing.
 * DoorState is filled in two passes, DOOR.SYS first, so what ParseUserinfo sets stands over the
 * earlier values. Lines without a DoorState field travel in UserinfoCarried until UserinfoLines
 * puts them back in their places.
 */
#include "dropfiles/userinfo.h"

#include "core/numbers.h"
#include "core/timeofday.h"
#include "dropfiles/doorsys.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

void ParseUserinfo(std::span<const std::string> lines, DoorState& d, UserinfoCarried& c) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_USERINFO_DAT;
  d.userName = line(1);
  d.baudRate = line(2);
  c.line3 = line(3);
  c.line4 = line(4);
  d.errorCorrecting = line(5) == "Y";
  c.logonLine = line(6);
  // Only the first five characters serve as the time, and logonMinute is worked out from them
  // next. The whole line stays in c.logonLine, which is what gets written.
  d.logonTimeText = TrimBlanks(FirstChars(line(6), 5));
  d.logonMinute = LogonMinuteFromText(d.logonTimeText);
  c.line7 = line(7);
  d.minutesLeftAtStart = ToInt16(line(8));
  c.line9 = line(9);
  d.lastConference = ToInt16(line(10));
  c.line11 = ToInt16(line(11));
  c.line12 = line(12);
  c.line13 = ToInt16(line(13));
  c.line14 = line(14);
  d.aliasName = line(15);
  c.line16 = line(16);
  c.line17 = ToInt32(line(17));
  c.line18 = ToInt32(line(18));
  d.lastScanDate = line(19);
}

std::vector<std::string> UserinfoLines(const DoorState& d, const UserinfoCarried& c) {
  std::string scanDate = TrimTrailingBlanks(d.lastScanDate);
  return {
      d.userName,
      d.baudRate,
      c.line3,
      c.line4,
      YesNo(d.errorCorrecting),
      c.logonLine,
      c.line7,
      Decimal(d.minutesLeft),
      c.line9,
      Decimal(d.lastConference),
      Decimal(c.line11),
      c.line12,
      Decimal(c.line13),
      c.line14,
      d.aliasName,
      c.line16,
      Decimal(c.line17),
      Decimal(c.line18),
      scanDate,
  };
}

std::string DoorSysBesideUserinfo(const std::string& userinfoPath) {
  std::string path = userinfoPath;
  // The search is case-sensitive and takes the last match; 12 is the length of "USERINFO.DAT". A
  // path without that name comes back unchanged.
  if (size_t at = path.rfind("USERINFO.DAT"); at != std::string::npos) path.replace(at, 12, "DOOR.SYS");
  return path;
}

void ReadUserinfo(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  // Must come before the USERINFO.DAT pass, which also sets the final dropFileType. family.beside
  // is dereferenced, so it has to be set for this family.
  ReadDoorSys(*family.beside, DoorSysBesideUserinfo(std::string(path)), d, r);
  ReadLineFile(family, path, d, r, [&](std::span<const std::string> lines) { ParseUserinfo(lines, d, r.userinfo); });
}

void WriteUserinfo(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  WriteLineFile(family, r, [&] { return UserinfoLines(d, r.userinfo); });
}

}  // namespace gatehouse
