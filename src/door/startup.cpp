#include "door/startup.h"

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/textcase.h"
#include "door/call.h"
#include "door/callercharset.h"
#include "door/link.h"
#include "door/output.h"
#include "door/setupchecks.h"
#include "door/shutdown.h"
#include "door/timelimits.h"
#include "dropfiles/family.h"
#include "platform/callerline.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "platform/explain.h"
#include "platform/files.h"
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
  DoorShutdown(ShutdownKind::QUIET);
}

[[noreturn]] void RefuseMissingConfiguration(bool onCallersTerminal) {
  platform::StartConsole(onCallersTerminal);
  ShowErrorBanner();
  LocalWrite("No Configuration file has been specified!", MESSAGE);
  WaitSeconds(3);
  LogAbnormalEnd(ERR_BAD_FILE_NAME, 3, "no configuration file on the command line (tilehunt --help shows the usage)");
  throw ProgramEnd{0};
}

// Every ending the door reads, DOOR32.SYS included, for the log.
std::string KnownEndings() {
  std::string names;
  for (const DropFamily& f : DropFamilies())
    if (!f.shown.empty()) names += (names.empty() ? "" : ", ") + std::string(f.shown);
  return names;
}

[[noreturn]] void RefuseUnknownFamily(const std::string& configPath) {
  LocalBell();
  LocalWrite("\r\nConfiguration error!  You must specify the path to one of the following:\r\n" +
                 FamilyNamesForRefusal() + "\r\n" + "DOOR32.SYS is read as well.\r\n",
             MESSAGE);
  WaitSeconds(3);
  LogAbnormalEnd(ERR_BAD_FILE_NAME, 12,
                 "drop-file path " + CallDropFile().path + " (line 1 of " + platform::FromRoot(configPath) +
                     ") ends in no drop file the door knows: " + KnownEndings());
  throw ProgramEnd{0};
}

// The environment tokens of configuration line 1 that were replaced by nothing.
std::string EmptyTokens(std::string_view line) {
  std::string said;
  std::string upper = UpperCaseAscii(line);
  for (std::string_view name : {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"}) {
    if (upper.find("%" + std::string(name) + "%") == std::string::npos) continue;
    if (!platform::EnvironmentValue(name).empty()) continue;
    said += (said.empty() ? "%" : "; %") + std::string(name) + "% in line 1 became nothing: " + std::string(name) +
            " is not set";
  }
  return said;
}

// The configuration file's lines; a byte-order mark that an editor put before line 1 is
// not part of the drop file's path.
std::vector<std::string> ReadConfigurationLines(const std::string& path) {
  std::string bytes;
  if (int error = platform::ReadWholeFile(path, bytes); error != 0)
    throw RuntimeError(ErrorNumberFromErrno(error), FileFailureReason("configuration file", path, error));
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  if (std::string why = NotTextReason(bytes); !why.empty())
    throw RuntimeError(ERR_BAD_FILE_MODE, "configuration file " + platform::FromRoot(path) + " " + why);
  std::vector<std::string> lines = SplitTextLines(bytes, CONFIG_LINES);
  if (lines.size() < CONFIG_LINES_NEEDED)
    throw RuntimeError(ERR_INPUT_PAST_END,
                       "configuration file " + platform::FromRoot(path) + " has " +
                           std::to_string(lines.size()) +
                           " lines; it needs 4: the drop file's path, the BBS's name, the sysop's first and last name");
  return lines;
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

// The sysop's console for a remote call that the command line does not say is on standard
// input and output, when it still is: the door started its terminal's session, as a BBS that
// forks its doors onto a pty starts them. That terminal is the caller's, "/FD" or not, so it
// gets neither the view nor the local keyboard, and the sysop is told why.
void KeepConsoleOffCallersTerminal() {
  DoorState& d = doorState;
  bool remote = !d.localMode;
  platform::StartConsole(remote);
  if (!remote) return;
  platform::KeepStandardErrorOffLine(platform::STANDARD_INPUT, platform::STANDARD_OUTPUT, ErrorLogPath());
  // Raw like any caller's line, so that no key typed there signals or stops the door (Ctrl-C,
  // Ctrl-Z) and nothing is echoed; put back when the program ends.
  platform::PrepareLine(platform::STANDARD_INPUT, {});
  LogNotice("the caller seems to be on standard input and /FD seems to be missing");
}

// onCallersTerminal: standard input and output may be the caller's (see above); the console
// then waits for the drop file to tell whether the call is remote.
// A DOOR.SYS that stops before line 19 gives the caller no minutes, and the call ends at once
// with "your time has expired": the sysop is told why, on the screen and in the log.
void WarnOfShortDoorSys() {
  constexpr size_t MINUTES_LEFT_LINE = 19;
  size_t lines = ReadTextLines("drop file", CallDropFile().path, static_cast<int>(MINUTES_LEFT_LINE)).size();
  if (lines >= MINUTES_LEFT_LINE) return;
  std::string why = "DOOR.SYS " + platform::FromRoot(platform::ResolveExisting(CallDropFile().path)) + " has " +
                    std::to_string(lines) + " lines; the minutes left are line 19, so the caller has no time";
  LocalWrite("\r\n" + why + "\r\n", MESSAGE);
  WaitForLocalKeyOrSeconds(2);
  LogAbnormalEnd(ERR_INPUT_PAST_END, 30, why);
}

void ReadConfiguration(bool onCallersTerminal) {
  DoorState& d = doorState;
  std::vector<std::string> config = AtLocation(10, [&] {
    try {
      return ReadConfigurationLines(d.commandLine);
    } catch (...) {
      platform::StartConsole(onCallersTerminal);  // the sysop is to see why, unless that is the caller
      throw;
    }
  });

  AtLocation(11, [&] {
    CallDropFile().path = DropFilePathFromConfig(config[0]);
    d.pathsAsGiven.emplace_back(CallDropFile().path, DropFilePathFromConfig(config[0], false));
    d.dropPathNote = EmptyTokens(config[0]);
    d.bbsName = TrimBlanks(config[1]);
    d.sysopFirstName = TrimBlanks(config[2]);
    d.sysopLastName = TrimBlanks(config[3]);
    d.sysopName = d.sysopFirstName + " " + d.sysopLastName;
  });

  AtLocation(12, [&] {
    int16_t type = DropFileTypeForPath(CallDropFile().path);
    // DOOR32.SYS may hand the call over on standard input and output; no view may go there.
    if (type == DROP_DOOR32_SYS || !onCallersTerminal)
      platform::StartConsole(type == DROP_DOOR32_SYS || onCallersTerminal);
    if (type == DROP_NONE) RefuseUnknownFamily(d.commandLine);
    if (const DropFamily* family = FamilyOfType(type)) d.dropFamilyName = family->shown;
    if (type == DROP_GTUSER_BBS) TakeGtuserPortAndNode(config);
    ReadDropFile(type, CallDropFile().path, d, CallDropFile());
    AtLocation(18, [&] { HoldDropFile(d.commandLine); });
    WarnOfStaleDropFile(d.commandLine);
    if (type == DROP_DOOR_SYS) WarnOfShortDoorSys();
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
  // The connect-back word is taken out first: "LOCALHOST", its colons and digits are no other
  // switch.
  constexpr std::string_view CONNECT = "/CONNECT:";
  std::string others(words);
  if (size_t at = others.find(CONNECT); at != std::string::npos) {
    size_t end = others.find(' ', at);
    if (end == std::string::npos) end = others.size();
    s.connectAddress = others.substr(at + CONNECT.size(), end - at - CONNECT.size());
    s.useFossil = true;
    others.erase(at, end - at);
    words = others;
  }
  s.local = Holds(words, "LOCAL") || s.configPath == "LOCAL";
  if (Holds(words, "/FD")) s.useFossil = true;
  if ((Holds(words, "/") || Holds(words, "*")) && Holds(words, "%IRQ%")) {
    s.irqNumber = ToInt16(platform::EnvironmentValue("IRQ"));
  } else if (size_t slash = words.find('/'); slash != std::string_view::npos) {
    s.irqNumber = ToInt16(words.substr(slash + 1, 2));
  }
  return s;
}

std::string DropFilePathFromConfig(std::string_view line, bool upperCased) {
  // a-z only: the bytes of a name in UTF-8 must reach the file layer as they are. Tabs around
  // the path are as invisible as blanks, and no more part of it.
  size_t first = line.find_first_not_of(" \t");
  line = first == std::string_view::npos ? std::string_view{} : line.substr(first);
  line = line.substr(0, line.find_last_not_of(" \t") + 1);
  std::string path = upperCased ? UpperCaseAscii(line) : std::string(line);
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
  d.localMode = true;
  d.nodeNumber = 1;
  d.localDisplay = true;
  StampLogonNow(d);
  std::string date = CurrentDateText();  // mm-dd-yyyy
  d.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  d.baudRate = d.lockedBaudRate = "LOCAL";
  d.ansiActive = true;
  d.ansiGraphics = true;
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
                       "the door's directory GATEHOUSE_HOME=" + home + ": " + platform::SystemErrorText(error));
  }
}

// The scores, the top-ten lock, the log and the spy sockets are made in the door's directory:
// a directory the door may not write ends the call before the caller plays for nothing.
void RequireWritableHome() {
  RefuseRootInOthersDirectory();
  if (int error = platform::CurrentDirectoryWritable(); error != 0) {
    platform::StartConsole(true);
    throw RuntimeError(ErrorNumberFromErrno(error, true), FileFailureReason("the door's directory", ".", error));
  }
}

// The clock's starting values, the command line's switches, and the call's values from the
// drop file (or the sysop's test values). True when standard input and output seem to be the
// caller's pty though the command line does not say so (see KeepConsoleOffCallersTerminal).
bool TakeCommandLine(const std::vector<std::string>& arguments) {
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
  d.connectAddress = switches.connectAddress;
  d.irqNumber = switches.irqNumber;
  d.commandLine = switches.configPath;
  d.pathsAsGiven.emplace_back(switches.configPath, ParseCommandLine(tail).configPath);
  d.localTestRun = switches.local;
  // The sysop's terminal is chosen once it is known whether the caller is on standard
  // input and output ("/FD"); for the other calls the drop file's family tells.
  if (switches.local || d.useFossil) platform::StartConsole(!switches.local);
  bool onCallersTerminal = !switches.local && !d.useFossil && platform::StandardIoIsOwnSessionTerminal();
  AtLocation(16, EnterHome);
  AtLocation(17, RequireWritableHome);

  if (switches.local) {
    SetLocalModeValues();
  } else {
    if (d.commandLine.empty()) RefuseMissingConfiguration(onCallersTerminal);
    ReadConfiguration(onCallersTerminal);
  }
  return onCallersTerminal;
}

// Whether a drop file that names no port (DOOR.SYS's COM0:, DORINFO's COM0) still has a caller
// behind it: several BBSes write COM0 for the telnet callers of their standard-I/O doors.
// With /FD and standard input a terminal, pipe or socket that is not the machine's own
// console, the caller is on standard input and output, as DOOR32.SYS's comm type 0 is.
bool CallerDespiteLocalPort() {
  const DoorState& d = doorState;
  if (d.baudRate != "LOCAL" || !d.useFossil || d.localTestRun || d.dropFileType == DROP_DOOR32_SYS)
    return false;
  return platform::IsCallerConnection(platform::STANDARD_INPUT) && !platform::IsSystemConsole(platform::STANDARD_INPUT);
}

// The first name from the full one when the drop file gave none; the line's mode; the spy
// socket for the node.
void CompleteCallValues(bool onCallersTerminal) {
  DoorState& d = doorState;
  if (d.firstName.empty()) {
    size_t blank = d.userName.find(' ');
    if (blank != std::string::npos) d.firstName = d.userName.substr(0, blank);
  }
  if (CallerDespiteLocalPort()) d.baudRate = d.lockedBaudRate = d.lockedBaudRate == "LOCAL" ? "0" : d.lockedBaudRate;
  d.localMode = d.baudRate == "LOCAL";
  if (onCallersTerminal && !d.useFossil) KeepConsoleOffCallersTerminal();
  // The node is known: the sysop may watch it from another terminal. Without the socket
  // the call goes on; the sysop gets a moment to read why.
  // A headless door's screen goes unseen: the log keeps why no viewer can attach.
  if (std::string why; !platform::StartSpy(d.nodeNumber, why)) {
    LogNotice("node " + std::to_string(d.nodeNumber) + " can not be watched: " + why);
    WaitForLocalKeyOrSeconds(2);
  }
}

// The steps of DoorStartUp; linkTried: the caller's link was reached.
void StartUpSteps(const std::vector<std::string>& arguments, bool& linkTried) {
  RunTrapped(doorTrap, [&] {
    DoorState& d = doorState;
    AtLocation(2, [] {
      if (platform::SystemDosVersion().major < 3) RefuseOldDos();
      ReadDoorCodePage();
    });
    bool onCallersTerminal = AtLocation(3, [&] { return TakeCommandLine(arguments); });
    AtLocation(13, [&] { CompleteCallValues(onCallersTerminal); });
    AtLocation(14, [&] {
      DoorShowStatusLine();
      d.cursorRow = static_cast<int16_t>(platform::LocalScreen().CursorRow());
      d.cursorColumn = static_cast<int16_t>(platform::LocalScreen().CursorColumn());
    });
    if (d.localMode) {
      // A BBS's local call (a drop file that says so) has no line, but the BBS ends it like
      // any other: SIGHUP or SIGTERM is the caller gone, and the drop file is written back.
      if (d.dropFileType != DROP_NONE) {
        platform::InstallLineSignals();
        ArmCarrierSignal();
      }
      return;
    }
    linkTried = true;
    AtLocation(15, [] {
      OpenCallerLink();
      ArmCarrierSignal();
    });
  });
}

}  // namespace

void DoorStartUp(const std::vector<std::string>& arguments) {
  bool linkTried = false;
  try {
    StartUpSteps(arguments, linkTried);
  } catch (const ProgramEnd&) {
    if (!linkTried) TellCallerStartUpFailed();
    throw;
  }
}

}  // namespace gatehouse
