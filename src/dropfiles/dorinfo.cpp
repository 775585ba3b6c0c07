/*
 * Turns the lines of a DORINFO drop file into DoorState fields and builds the lines again from
 * them. ReadDorinfo and WriteDorinfo leave the file work to the shared line helpers and pass in
 * the conversions. The texts of the port, speed and graphics lines are kept beside the values
 * derived from them, so they can go back as they came.
 */
#include "dropfiles/dorinfo.h"

#include "core/numbers.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

void ParseDorinfo(std::span<const std::string> lines, std::string_view path, DoorState& d) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_DORINFO_DEF;
  d.dropBbsName = line(1);
  d.dropSysopFirst = line(2);
  d.dropSysopLast = line(3);
  d.comPortText = line(4);
  d.dorinfoSpeedLine = line(5);
  // "38400 BAUD,N,8,1" gives "38400"; without a blank, baudRate keeps its earlier value.
  if (size_t blank = d.dorinfoSpeedLine.find(' '); blank != std::string::npos)
    d.baudRate = d.dorinfoSpeedLine.substr(0, blank);
  // "COM2" gives 2; a text shorter than three characters raises run-time error 5.
  d.comPort = ToInt16(WithoutFirst(d.comPortText, 3));
  if (d.comPort < 1 || d.comPort > 15) {
    d.localMode = true;
    d.comPort = 0;
    d.baudRate = "LOCAL";
  } else {
    d.localMode = false;
  }
  d.recordLockingText = line(6);
  d.firstName = line(7);
  d.lastName = line(8);
  d.userCity = line(9);
  d.userName = d.firstName + " " + d.lastName;
  d.graphicsModeText = line(10);
  d.ansiGraphics = line(10) != "0";
  d.securityLevel = ToInt32(line(11));
  d.minutesLeftAtStart = ToInt16(line(12));
  d.optionalLastLine = line(13);
  // DORINFO1.DEF: the 8th of the last 12 characters; a letter or nothing there is node 1.
  std::string_view tail = path.size() > 12 ? path.substr(path.size() - 12) : path;
  d.nodeNumber = tail.size() >= 8 ? ToInt16(tail.substr(7, 1)) : int16_t{0};
  if (d.nodeNumber < 1) d.nodeNumber = 1;
  d.localDisplay = true;
  // Copied after the port test, so a local call has "LOCAL" in both rates.
  d.lockedBaudRate = d.baudRate;
  d.timesOn = 1;
  d.lastCallDate = "01-01-80";
}

// The list counts from 0, unlike the parser's table. A local call writes "COM0", which reads back
// as port 0 and so as local.
std::vector<std::string> DorinfoLines(const DoorState& d) {
  std::vector<std::string> lines = {
      TrimBlanks(d.dropBbsName),
      d.dropSysopFirst,
      d.dropSysopLast,
      d.localMode ? std::string("COM0") : d.comPortText,
      d.dorinfoSpeedLine,
      d.recordLockingText,
      d.firstName,
      d.lastName,
      d.userCity,
      d.graphicsModeText,
      DecimalSigned(d.securityLevel),
      DecimalSigned(d.minutesLeft),
  };
  if (!d.optionalLastLine.empty()) lines.push_back(d.optionalLastLine);
  return lines;
}

void ReadDorinfo(std::string_view path, DoorState& d) {
  ReadLineFile(DROP_DORINFO_DEF, path, d, [&](std::span<const std::string> lines) { ParseDorinfo(lines, path, d); });
}

void WriteDorinfo(std::string_view path, DoorState& d) {
  WriteLineFile(DROP_DORINFO_DEF, path, d, [&] { return DorinfoLines(d); });
}

}  // namespace gatehouse
