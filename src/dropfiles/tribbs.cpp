/*
 * Maps the 18 lines of a TRIBBS.SYS to door state and back. ParseTribbs fills DoorState and leaves
 * the two values without a field there in TribbsCarried; TribbsLines puts both together in the
 * same line order, so the two functions must change together. ReadTribbs and WriteTribbs hand
 * these steps to the shared line-file routines.
 */
#include "dropfiles/tribbs.h"

#include "core/numbers.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

void ParseTribbs(std::span<const std::string> lines, DoorState& d, TribbsCarried& c) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_TRIBBS_SYS;
  d.userRecord = ToInt16(line(1));
  d.userName = line(2);
  // A name without a blank leaves firstName as it was.
  if (size_t blank = d.userName.find(' '); blank != std::string::npos) d.firstName = d.userName.substr(0, blank);
  d.userPassword = line(3);
  d.securityLevel = ToInt32(line(4));
  d.expertMode = TrimBlanks(line(5));
  d.ansiActive = TrimBlanks(line(6)) == "Y";
  d.minutesLeftAtStart = ToInt16(line(7));
  d.homePhone = line(8);
  d.userCity = line(9);
  d.birthDate = line(10);
  d.nodeNumber = ToInt16(line(11));
  d.comPort = ToInt16(line(12));
  d.baudRate = line(13) == "0" ? std::string("LOCAL") : line(13);
  d.lockedBaudRate = line(14) == "0" ? d.baudRate : line(14);
  c.line15 = line(15);
  d.errorCorrecting = TrimBlanks(line(16)) == "Y";
  c.bbsName = line(17);
  d.sysopName = TrimBlanks(line(18));
  // Splits at the first blank: "A B C" gives "A" and "B C". Without a blank both parts stay
  // unchanged.
  if (size_t blank = d.sysopName.find(' '); blank != std::string::npos) {
    d.sysopFirstName = d.sysopName.substr(0, blank);
    d.sysopLastName = d.sysopName.substr(blank + 1);
  }
  d.localDisplay = true;
  d.timesOn = 1;
  // None of the 18 lines is read as a last call date, so a fixed one is set.
  d.lastCallDate = "01-01-80";
}

std::vector<std::string> TribbsLines(const DoorState& d, const TribbsCarried& c) {
  return {
      Decimal(d.userRecord),
      d.userName,
      d.userPassword,
      Decimal(d.securityLevel),
      d.expertMode,
      YesNo(d.ansiActive),
      Decimal(d.minutesLeft),
      d.homePhone,
      d.userCity,
      d.birthDate,
      Decimal(d.nodeNumber),
      Decimal(d.comPort),
      d.baudRate == "LOCAL" ? std::string("0") : d.baudRate,
      d.lockedBaudRate == "LOCAL" ? std::string("0") : d.lockedBaudRate,
      c.line15,
      YesNo(d.errorCorrecting),
      c.bbsName,
      d.sysopName,
  };
}

void ReadTribbs(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  ReadLineFile(family, path, d, r, [&](std::span<const std::string> lines) { ParseTribbs(lines, d, r.tribbs); });
}

void WriteTribbs(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  WriteLineFile(family, r, [&] { return TribbsLines(d, r.tribbs); });
}

}  // namespace gatehouse
