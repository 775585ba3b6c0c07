/*
 * Turns the lines of a DORINFOx.DEF into the door state and back. ParseDorinfo puts what the door
 * works with into DoorState and keeps the remaining lines in DorinfoCarried; DorinfoLines rebuilds
 * the file from both, so the writer needs the same record the reader filled.
 */
#include "dropfiles/dorinfo.h"

#include "core/numbers.h"
#include "core/timeofday.h"
#include "dropfiles/lineform.h"

namespace gatehouse {

void ParseDorinfo(std::span<const std::string> lines, std::string_view path, DoorState& d, DorinfoCarried& c) {
  auto line = [&](size_t n) -> const std::string& { return LineOf(lines, n); };
  d.dropFileType = DROP_DORINFO_DEF;
  c.bbsName = line(1);
  c.sysopFirst = line(2);
  c.sysopLast = line(3);
  d.comPortText = line(4);
  c.speedLine = line(5);
  // The rate is what stands before the first blank: "19200 BAUD" gives "19200". Without a blank
  // baudRate keeps its earlier value.
  if (size_t blank = c.speedLine.find(' '); blank != std::string::npos)
    d.baudRate = c.speedLine.substr(0, blank);
  // "COM2" without its first three characters is port 2. A port outside 1 to 15, such as "COM0",
  // makes the call local.
  d.comPort = ToInt16(WithoutFirst(d.comPortText, 3));
  if (d.comPort < 1 || d.comPort > 15) {
    d.localMode = true;
    d.comPort = 0;
    d.baudRate = "LOCAL";
  } else {
    d.localMode = false;
  }
  c.recordLocking = line(6);
  d.firstName = line(7);
  d.lastName = line(8);
  d.userCity = line(9);
  d.userName = d.firstName + " " + d.lastName;
  d.graphicsModeText = line(10);
  d.ansiGraphics = line(10) != "0";
  d.securityLevel = ToInt32(line(11));
  d.minutesLeftAtStart = ToInt16(line(12));
  c.lastLine = line(13);
  // DORINFO1.DEF: the 8th of the last 12 characters; a letter or nothing there is node 1.
  std::string_view tail = path.size() > 12 ? path.substr(path.size() - 12) : path;
  d.nodeNumber = tail.size() >= 8 ? ToInt16(tail.substr(7, 1)) : int16_t{0};
  if (d.nodeNumber < 1) d.nodeNumber = 1;
  d.localDisplay = true;
  // Copied after the port test, so that a local call has "LOCAL" in both rates.
  d.lockedBaudRate = d.baudRate;
  d.timesOn = 1;
  d.lastCallDate = "01-01-80";
}

std::vector<std::string> DorinfoLines(const DoorState& d, const DorinfoCarried& c) {
  std::vector<std::string> lines = {
      TrimBlanks(c.bbsName),
      c.sysopFirst,
      c.sysopLast,
      d.localMode ? std::string("COM0") : d.comPortText,
      c.speedLine,
      c.recordLocking,
      d.firstName,
      d.lastName,
      d.userCity,
      d.graphicsModeText,
      DecimalSigned(d.securityLevel),
      DecimalSigned(d.minutesLeft),
  };
  // An empty 13th line is left out, and the file then has 12 lines.
  if (!c.lastLine.empty()) lines.push_back(c.lastLine);
  return lines;
}

void ReadDorinfo(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  ReadLineFile(family, path, d, r, [&](std::span<const std::string> lines) { ParseDorinfo(lines, path, d, r.dorinfo); });
}

void WriteDorinfo(const DropFamily& family, const DoorState& d, DropFileRecord& r) {
  WriteLineFile(family, r, [&] { return DorinfoLines(d, r.dorinfo); });
}

}  // namespace gatehouse
