#include "dropfiles/door32.h"

#include "dropfiles/lineform.h"
#include "dropfiles/readers.h"
#include "platform/callerline.h"

namespace gatehouse {

namespace {
constexpr int16_t COMM_LOCAL = 0, COMM_TELNET = 2;
constexpr int16_t EMULATION_ANSI = 1, EMULATION_RIP = 3, EMULATION_MAX = 4;

// Whether the BBS's connection is there although the file calls the call local: BBSes that
// run their doors on standard input and output write 0 (with -1 or a real socket number), so a
// call is local only when neither the handle nor standard input is a connection at all.
bool ConnectionDespiteLocal(const DoorState& d) {
  if (d.useFossil) return true;  // the sysop says so on the command line
  if (d.bbsConnectionHandle >= 0 && platform::IsCallerConnection(d.bbsConnectionHandle)) return true;
  return platform::IsCallerConnection(platform::STANDARD_INPUT);
}
}  // namespace

void ParseDoor32Sys(std::span<const std::string> lines, DoorState& d) {
  d.dropFileType = DROP_DOOR32_SYS;
  int16_t commType = ToInt16(LineOf(lines, 1));
  d.bbsConnectionTelnet = commType == COMM_TELNET;
  d.bbsConnectionHandle = ToInt32(LineOf(lines, 2));
  std::string speed = LineOf(lines, 3);  // line 4, the BBS's name, is not used
  d.userRecord = ToInt16(LineOf(lines, 5));
  d.userName = LineOf(lines, 6);
  d.aliasName = LineOf(lines, 7);
  d.securityLevel = ToInt32(LineOf(lines, 8));
  d.minutesLeftAtStart = ToInt16(LineOf(lines, 9));
  d.graphicsModeText = LineOf(lines, 10);
  int16_t emulation = ToInt16(d.graphicsModeText);
  d.ansiGraphics = emulation == EMULATION_ANSI || emulation == EMULATION_RIP || emulation == EMULATION_MAX;
  d.nodeNumber = ToInt16(LineOf(lines, 11));
  if (d.nodeNumber < 1) d.nodeNumber = 1;
  d.lastCallDate = "01-01-80";
  d.localDisplay = true;

  bool remote = commType != COMM_LOCAL || ConnectionDespiteLocal(d);
  if (!remote) {
    d.comPort = 0;
    d.baudRate = d.lockedBaudRate = "LOCAL";
    return;
  }
  // Whatever the file says, the link is the connection the BBS opened, never a COM device.
  d.useFossil = true;
  d.comPort = 1;
  // A remote call must not read as local because the speed line says so.
  if (speed.empty() || speed == "LOCAL" || speed == "local") speed = "0";
  d.baudRate = d.lockedBaudRate = speed;
}

void ReadDoor32Sys(const DropFamily& family, std::string_view path, DoorState& d, DropFileRecord& r) {
  ReadLineFile(family, path, d, r, [&](std::span<const std::string> lines) { ParseDoor32Sys(lines, d); });
}

}  // namespace gatehouse
