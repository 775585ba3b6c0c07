#include "door/startup.h"

#include <cstring>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/textcase.h"
#include "door/link.h"
#include "door/output.h"
#include "door/shutdown.h"
#include "door/timelimits.h"
#include "dropfiles/family.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/textscreen.h"

namespace gatehouse {

namespace {

constexpr int CONFIG_LINES = 6;
constexpr int CONFIG_LINES_NEEDED = 4;
constexpr uint8_t MESSAGE = platform::MakeAttribute(7, 0);

bool Holds(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

[[noreturn]] void RefuseOldDos() {
  LocalBell();
  ClearLocalScreen();
  LocalWrite("\r\nThis program requires the use of DOS 3.x and above!!\r\n", MESSAGE);
  LocalBell();
  WaitSeconds(3);
  DoorShutdown("N");
}

[[noreturn]] void RefuseMissingConfiguration() {
  platform::StartConsole(false);
  ShowErrorBanner();
  LocalWrite("No Configuration file has been specified!", MESSAGE);
  WaitSeconds(3);
  throw ProgramEnd{0};
}

[[noreturn]] void RefuseUnknownFamily() {
  LocalBell();
  LocalWrite("\r\nConfiguration error!  You must specify the path to one of the following:\r\n" +
                 FamilyNamesForRefusal() + "\r\n",
             MESSAGE);
  WaitSeconds(3);
  throw ProgramEnd{0};
}

void ReplaceFirst(std::string& text, std::string_view token, std::string_view value) {
  size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), value);
}

// Lines 5 and 6 of the configuration, present only for GTUSER.BBS calls.
void TakeGtuserPortAndNode(const std::vector<std::string>& config) {
  DoorState& d = doorState;
  if (config.size() > 4) {
    d.comPortText = config[4];
    d.comPort = ToInt16(d.comPortText);
  }
  if (config.size() > 5) d.nodeNumber = ToInt16(config[5]);
  if (d.comPort < 1) d.comPort = 1;
  if (d.nodeNumber < 1) d.nodeNumber = 1;
}

void ReadConfiguration() {
  DoorState& d = doorState;
  std::vector<std::string> config = AtLocation(10, [&] {
    try {
      std::vector<std::string> lines = ReadTextLines(d.commandLine, CONFIG_LINES);
      if (lines.size() < CONFIG_LINES_NEEDED) throw RuntimeError(ERR_INPUT_PAST_END);
      return lines;
    } catch (...) {
      platform::StartConsole(false);  // the sysop is to see why
      throw;
    }
  });

  AtLocation(11, [&] {
    d.dropFilePath = DropFilePathFromConfig(config[0]);
    d.bbsName = TrimBlanks(config[1]);
    d.sysopFirstName = TrimBlanks(config[2]);
    d.sysopLastName = TrimBlanks(config[3]);
    d.sysopName = d.sysopFirstName + " " + d.sysopLastName;
  });

  AtLocation(12, [&] {
    int16_t type = DropFileTypeForPath(d.dropFilePath);
    // DOOR32.SYS may hand the call over on standard input and output; no view may go there.
    platform::StartConsole(type == DROP_DOOR32_SYS);
    if (type == DROP_NONE) RefuseUnknownFamily();
    if (type == DROP_GTUSER_BBS) TakeGtuserPortAndNode(config);
    ReadDropFile(type);
  });
}

}  // namespace

CommandLineSwitches ParseCommandLine(std::string_view upperCased) {
  CommandLineSwitches s;
  std::string unindented = TrimLeadingBlanks(upperCased);
  std::string_view line = unindented;
  size_t blank = line.find(' ');
  s.configPath = std::string(line.substr(0, blank));
  std::string_view words = blank == std::string_view::npos ? std::string_view{} : line.substr(blank);
  s.local = Holds(words, "LOCAL") || s.configPath == "LOCAL";
  if (Holds(words, "/FD")) s.useFossil = 1;
  if ((Holds(words, "/") || Holds(words, "*")) && Holds(words, "%IRQ%")) {
    s.irqNumber = ToInt16(platform::EnvironmentValue("IRQ"));
  } else if (size_t slash = words.find('/'); slash != std::string_view::npos) {
    s.irqNumber = ToInt16(words.substr(slash + 1, 2));
  }
  return s;
}

std::string DropFilePathFromConfig(std::string_view line) {
  // a-z only: the bytes of a name in UTF-8 must reach the file layer as they are.
  std::string path = UpperCaseAscii(TrimBlanks(line));
  for (std::string_view name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"})
    ReplaceFirst(path, "%" + std::string(name) + "%", platform::EnvironmentValue(name));
  return path;
}

void SetLocalModeValues() {
  DoorState& d = doorState;
  d.userName = d.firstName = "SysOp";
  d.minutesLeftAtStart = 999;
  d.timesOn = 1;
  d.bbsName = "Local";
  d.comPort = 1;
  d.localMode = 1;
  d.nodeNumber = 1;
  d.localDisplay = -1;
  StampLogonNow();
  std::string date = CurrentDateText();  // mm-dd-yyyy
  d.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  d.baudRate = d.lockedBaudRate = "LOCAL";
  d.ansiActive = -1;
  d.ansiGraphics = -1;
}

namespace {

// GATEHOUSE_HOME: the door's directory, entered before any file is looked for.
void EnterHome() {
  std::string home;
  if (int error = platform::EnterDoorHome(home); error != 0) {
    // Whether the caller is on standard input and output is not known yet: the view may only
    // go to a terminal that is not the caller's.
    platform::StartConsole(true);
    throw RuntimeError(ErrorNumberFromErrno(error, true),
                       "cannot enter the door's directory GATEHOUSE_HOME=" + home + ": " + std::strerror(error));
  }
}

// The clock's starting values, the command line's switches, and the call's values from the
// drop file (or the sysop's test values).
void TakeCommandLine(const std::vector<std::string>& arguments) {
  DoorState& d = doorState;
  d.sysopTimeAdjust = 0;
  d.crlf = "\r\n";
  d.escChar = "\x1b";
  d.spaceChar = " ";
  d.doorStartMinute = MinuteOfDay();
  d.lastKeyTime = SecondsSinceMidnight();
  d.cursorRow = d.cursorColumn = 1;

  std::string tail;
  for (const std::string& a : arguments) tail += (tail.empty() ? "" : " ") + a;
  CommandLineSwitches switches = ParseCommandLine(UpperCaseAscii(tail));
  d.useFossil = switches.useFossil;
  d.irqNumber = switches.irqNumber;
  d.commandLine = switches.configPath;
  d.localTestRun = switches.local ? int16_t{1} : int16_t{0};
  // The sysop's terminal is chosen once it is known whether the caller is on standard
  // input and output ("/FD"); for the other calls the drop file's family tells.
  if (switches.local || d.useFossil == 1) platform::StartConsole(!switches.local);
  AtLocation(16, EnterHome);

  if (switches.local) {
    SetLocalModeValues();
  } else {
    if (d.commandLine.empty()) RefuseMissingConfiguration();
    ReadConfiguration();
  }
}

// The first name from the full one when the drop file gave none; the line's mode; the spy
// socket for the node.
void CompleteCallValues() {
  DoorState& d = doorState;
  if (d.firstName.empty()) {
    size_t blank = d.userName.find(' ');
    if (blank != std::string::npos) d.firstName = d.userName.substr(0, blank);
  }
  d.localMode = d.baudRate == "LOCAL" ? int16_t{1} : int16_t{0};
  // The node is known: the sysop may watch it from another terminal. Without the socket
  // the call goes on; the sysop gets a moment to read why.
  if (!platform::StartSpy(d.nodeNumber)) WaitForLocalKeyOrSeconds(2);
}

}  // namespace

void DoorStartUp(const std::vector<std::string>& arguments) {
  RunTrapped(doorTrap, [&] {
    DoorState& d = doorState;
    AtLocation(2, [] {
      if (platform::SystemDosVersion().major < 3) RefuseOldDos();
    });
    AtLocation(3, [&] { TakeCommandLine(arguments); });
    AtLocation(13, CompleteCallValues);
    AtLocation(14, [&] {
      DoorShowStatusLine();
      d.cursorRow = static_cast<int16_t>(platform::LocalScreen().CursorRow());
      d.cursorColumn = static_cast<int16_t>(platform::LocalScreen().CursorColumn());
    });
    if (d.localMode == 1) return;
    AtLocation(15, [] {
      OpenCallerLink();
      ArmCarrierSignal();
    });
  });
}

}  // namespace gatehouse
