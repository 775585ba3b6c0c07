#include "door/link.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "door/callercharset.h"
#include "door/output.h"
#include "door/shutdown.h"
#include "door/timelimits.h"
#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/rlogin.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "platform/sockettype.h"
#include "platform/tcpconnect.h"
#include "platform/telnet.h"
#include "platform/wait.h"

namespace gatehouse {

namespace {
constexpr size_t RECEIVE_CHUNK = 512;
constexpr int PURGE_CHUNKS = 64;  // a caller typing without pause cannot hold the purge forever
constexpr int KEY_BYTES_PER_READ = 512;
constexpr double CONNECT_SECONDS = 10;

struct Line {
  int input = -1, output = -1;
  bool open = false;
  bool ownsDevice = false;  // a COM device we opened ourselves; the BBS's descriptors are never closed
  bool prepared = false;    // termios settings applied (and to be put back)
  bool lost = false;        // hang-up, end of file, EPIPE or ECONNRESET seen
  bool reportsCarrier = false;  // DCD can be read (a serial port); a pty or socket only hangs up
};
// The caller no longer takes output (held up past the limits): nothing more is sent.
bool outputAbandoned = false;
// Bytes for the caller the line has not taken yet, in order: telnet replies found while
// reading wait here for the next send.
std::string unsent;
Line line;
bool signalArmed = false;
bool signalRaised = false;
std::deque<unsigned char> received;
platform::CallerKeyDecoder callerKeys;
// Telnet on the caller's connection. It outlives a close and re-open of the same descriptor
// (the idle refresh), so the peer is asked for character mode once and no half-read
// sequence is lost.
std::unique_ptr<platform::TelnetSession> telnet;
int telnetFd = -1;
// RLogin after its handshake (a door server's call, GATEHOUSE_RLOGIN=on): the client's
// window-size reports never become keys. Kept across an idle re-open like telnet.
std::unique_ptr<platform::RloginInput> rlogin;

void UseRloginIfWanted() {
  if (!platform::RloginWanted(platform::EnvironmentValue("GATEHOUSE_RLOGIN"))) {
    rlogin.reset();
  } else if (!rlogin) {
    rlogin = std::make_unique<platform::RloginInput>();
  }
}

// Telnet is spoken on a TCP socket and on a DOOR32.SYS handle of comm type 2;
// GATEHOUSE_TELNET=on|off decides instead.
// A connection the door made back to the BBS carries no telnet unless GATEHOUSE_TELNET=on:
// the BBS speaks telnet to the caller itself.
void UseTelnetIfWanted(int fd, bool dropFileSaysTelnet, bool connectedBack = false) {
  platform::TelnetSetting setting = platform::ParseTelnetSetting(
      platform::EnvironmentValue("GATEHOUSE_TELNET").c_str());
  bool wanted = connectedBack ? setting == platform::TelnetSetting::ON
                              : platform::TelnetWanted(setting, platform::JudgeDescriptor(fd), dropFileSaysTelnet);
  if (!wanted) {
    telnet.reset();
    telnetFd = -1;
    return;
  }
  if (telnet && telnetFd == fd) return;
  telnet = std::make_unique<platform::TelnetSession>();
  telnetFd = fd;
  // The door owns this session: no BBS between us and the caller's client sets it up.
  telnet->StartCharacterMode();
  unsent += telnet->TakeReplies();
}

// The connection to the BBS's "/CONNECT:" address, made once and kept for the whole call (the
// idle refresh lets go of the line and takes it again; the connection stays). -1 when it
// cannot be made; the reason is logged.
int connectedBack = -1;

int ConnectBack(const std::string& address) {
  if (connectedBack >= 0) return connectedBack;
  std::string host, port, reason;
  int error = EINVAL;
  if (platform::SplitHostAndPort(address, host, port)) {
    connectedBack = platform::ConnectTcp(host, port, CONNECT_SECONDS, error, reason);
    if (connectedBack >= 0) return connectedBack;
    if (reason.empty()) reason = error == EINTR ? "the call ended (SIGHUP or SIGTERM) first" : std::strerror(error);
  } else {
    reason = "not HOST:PORT";
  }
  LogFailure(RuntimeError(ErrorNumberFromErrno(error), "cannot connect to the BBS at " + address + ": " + reason));
  return -1;
}

// The caller's connection that the BBS opened: the DOOR32.SYS handle when it is one,
// otherwise standard input and output; or the one the door made to the BBS's address. True
// when it is the handle.
bool ChooseBbsConnection(int& input, int& output) {
  const DoorState& d = doorState;
  input = platform::STANDARD_INPUT;
  output = platform::STANDARD_OUTPUT;
  if (!d.connectAddress.empty()) {
    input = output = ConnectBack(d.connectAddress);
    return false;
  }
  if (d.dropFileType != DROP_DOOR32_SYS || d.bbsConnectionHandle < 0 ||
      !platform::IsCallerConnection(d.bbsConnectionHandle))
    return false;
  input = output = d.bbsConnectionHandle;
  return true;
}

bool CarrierDown() {
  if (!line.open) return false;
  if (line.lost || platform::HangupReceived()) return true;
  return line.reportsCarrier && platform::CarrierDetect(line.input) == platform::Carrier::DOWN;
}

// Whether the line is one whose carrier can be read; asked once per opening.
void NoteCarrierReporting() {
  line.reportsCarrier = platform::CarrierDetect(line.input) != platform::Carrier::UNKNOWN;
}

// The call is gone: nothing queued for the caller is worth waiting for.
void LoseLine() {
  line.lost = true;
  signalRaised = true;
  unsent.clear();
  platform::DiscardPendingOutput(line.output);
}

// Hands the line what it takes now; false when the line is lost.
bool SendWithoutWaiting() {
  size_t written = 0;
  platform::IoResult r = platform::WriteAvailable(line.output, unsent, written);
  unsent.erase(0, written);
  if (r != platform::IoResult::CLOSED) return true;
  LoseLine();
  return false;
}

// Sends everything unsent, a second's wait at a time while the line takes nothing. Between
// waits the call is checked as the idle poll checks it: SIGHUP, SIGTERM or a carrier gone
// drops the rest at once, and a caller who holds the output up (XOFF, or not reading) runs
// into the time and inactivity limits like one who stopped typing.
void SendUnsent() {
  double stalledSince = -1;
  while (!unsent.empty()) {
    size_t before = unsent.size();
    if (!SendWithoutWaiting()) return;
    if (unsent.size() < before) {
      stalledSince = -1;
      continue;
    }
    if (CarrierDown()) {
      LoseLine();
      return;
    }
    double now = platform::MonotonicSeconds();
    if (stalledSince < 0) stalledSince = now;
    CheckStalledOutput(now - stalledSince);
    platform::WaitForOutputRoom(line.output, 1.0);
  }
}

// Takes what the line holds into the receive buffer without waiting.
bool Receive() {
  if (!line.open || line.lost) return false;
  char buf[RECEIVE_CHUNK];
  size_t n = 0;
  platform::IoResult r = platform::ReadAvailable(line.input, buf, sizeof buf, n);
  if (r == platform::IoResult::CLOSED) line.lost = true;
  if (rlogin) {
    std::string keys = rlogin->Feed(std::string_view(buf, n));
    received.insert(received.end(), keys.begin(), keys.end());
    return n > 0;
  }
  if (!telnet) {
    received.insert(received.end(), buf, buf + n);
    return n > 0;
  }
  // Negotiations are answered at once and never become keys.
  std::string keys = telnet->Feed(std::string_view(buf, n));
  unsent += telnet->TakeReplies();
  if (!unsent.empty()) SendWithoutWaiting();
  received.insert(received.end(), keys.begin(), keys.end());
  return n > 0;
}

void Forget() {
  line = Line{};
  received.clear();
  unsent.clear();
  callerKeys = platform::CallerKeyDecoder{};
}

platform::CallerText CallerText() {
  return CallerCharset() == Charset::UTF8 ? platform::CallerText::UTF8 : platform::CallerText::CP437;
}

// Purged bytes still pass the decoder, so that the rest of a sequence cut by the purge is not
// taken for keys.
void DiscardReceived() {
  for (unsigned char b : received) callerKeys.Take(b, CallerText());
  received.clear();
}

void ForgetTelnet() {
  telnet.reset();
  telnetFd = -1;
}
}  // namespace

void OpenLink() {
  DoorState& d = doorState;
  CloseLink();
  platform::InstallLineSignals();
  signalRaised = false;
  // XON/XOFF only on a serial port of our own: the BBS's connection keeps its own flow.
  platform::LineSettings settings{.speed = 0, .handshake = 0};
  if (d.useFossil) {
    d.fossilStatus = 0;
    int input = -1, output = -1;
    // What the file says of its handle says nothing of standard input and output.
    bool saysTelnet = ChooseBbsConnection(input, output) && d.bbsConnectionTelnet;
    if (!platform::DescriptorUsable(input, false) || !platform::DescriptorUsable(output, true)) return;
    d.fossilStatus = FOSSIL_PRESENT;
    line.input = input;
    line.output = output;
    // The caller's line is not the sysop's terminal: no view, keyboard or diagnostics there.
    platform::KeepConsoleOffLine(input, output);
    platform::KeepStandardErrorOffLine(input, output, ErrorLogPath());
    UseTelnetIfWanted(input, saysTelnet, !d.connectAddress.empty());
    platform::SendWithoutDelay(output);
    UseRloginIfWanted();
  } else {
    std::string path = platform::SerialDevicePath(d.comPort);
    int fd = platform::OpenSerialDevice(path);
    if (fd < 0) {
      int e = errno;
      throw RuntimeError(ErrorNumberFromErrno(e),
                         "COM" + std::to_string(d.comPort) + " (" + path + "): " + std::strerror(e));
    }
    line.input = line.output = fd;
    line.ownsDevice = true;
    settings.handshake = platform::HANDSHAKE_XON_XOFF | platform::HANDSHAKE_RTS_CTS;
    ForgetTelnet();
  }
  line.prepared = platform::PrepareLine(line.input, settings);
  line.open = true;
  NoteCarrierReporting();
  if (!unsent.empty()) SendWithoutWaiting();
}

void CloseLink() {
  if (!line.open) return;
  // A caller who is gone or holds the line up gets nothing more: a serial port would wait
  // on close for its output to drain.
  if (CarrierDown() || outputAbandoned) platform::DiscardPendingOutput(line.output);
  // The BBS's terminal stays raw while the door runs: put back cooked for the two seconds of
  // an idle re-open, it would echo the caller's keys itself. It is put back at the end.
  if (line.prepared && line.ownsDevice) platform::RestoreLine(line.input);
  if (line.ownsDevice) platform::CloseSerialDevice(line.input);
  Forget();
}

void OpenCallerLink() {
  DoorState& d = doorState;
  OpenLink();
  if (d.useFossil && d.fossilStatus != FOSSIL_PRESENT) {
    DoorClearScreen(0);
    DoorShowText({.text = "Fossil driver not initialized!", .foreground = 12, .background = 0, .blink = true,
                  .row = 10, .column = 1, .newLineAfter = true, .centre = true});
    WaitSeconds(5);
    // A connection back to the BBS that could not be made has logged why itself.
    if (d.connectAddress.empty())
      LogAbnormalEnd(ERR_DEVICE_UNAVAILABLE, 15,
                     "/FD: the caller's connection on standard input and output is not usable "
                     "(closed, a file or /dev/null)");
    DoorShutdown(ShutdownKind::SAY_GOODBYE);
  }
}

void AttachLink(int fd) {
  Forget();
  platform::InstallLineSignals();
  line.input = line.output = fd;
  UseTelnetIfWanted(fd, false);
  platform::SendWithoutDelay(fd);
  UseRloginIfWanted();
  line.open = true;
  NoteCarrierReporting();
  signalRaised = false;
  signalArmed = true;
  if (!unsent.empty()) SendWithoutWaiting();
}

void DetachLink() {
  Forget();
  if (connectedBack >= 0) platform::CloseConnection(connectedBack);
  connectedBack = -1;
  ForgetTelnet();
  rlogin.reset();
  outputAbandoned = false;
  signalArmed = false;
  signalRaised = false;
  platform::ClearHangup();
}

int LinkDescriptor() { return line.open && !line.lost ? line.input : -1; }

bool CarrierWatched() { return line.open && !line.lost && line.reportsCarrier; }

bool LinkCanBeReopened() { return line.open && line.ownsDevice; }

void SendText(std::string_view bytes) {
  if (!line.open || outputAbandoned) return;
  if (CarrierDown()) {
    LoseLine();
    return;
  }
  std::string text = EncodeForCaller(bytes);
  unsent += telnet ? telnet->Encode(text) : std::move(text);
  SendUnsent();
}

void AbandonOutput() {
  outputAbandoned = true;
  unsent.clear();
  if (line.open) platform::DiscardPendingOutput(line.output);
}

bool InputWaiting() {
  if (!line.open) return false;
  if (received.empty()) Receive();
  if (CarrierDown()) {
    signalRaised = true;
    return false;
  }
  return !received.empty();
}

unsigned char ReadByte() {
  if (!InputWaiting()) return 0;
  unsigned char b = received.front();
  received.pop_front();
  return b;
}

unsigned char ReadCallerKey() {
  for (int i = 0; i < KEY_BYTES_PER_READ && InputWaiting(); ++i) {
    unsigned char key = callerKeys.Take(ReadByte(), CallerText());
    if (key != 0) return key;
  }
  return 0;
}

void PurgeInput() {
  DiscardReceived();
  for (int i = 0; i < PURGE_CHUNKS && Receive(); ++i) DiscardReceived();
}

bool NoCarrier() {
  if (!line.open) return false;
  if (received.empty()) Receive();
  return CarrierDown();
}

void ArmCarrierSignal() { signalArmed = true; }
void DisarmCarrierSignal() { signalArmed = false; }
bool CarrierSignalRaised() { return signalRaised || (line.open && platform::HangupReceived()); }

void CheckCarrierSignal() {
  if (signalArmed && CarrierSignalRaised()) HandleCarrierLoss();
}

void HandleCarrierLoss() {
  DoorState& d = doorState;
  // Handled once: the shutdown it starts must not find the signal again at its own poll points.
  signalArmed = false;
  signalRaised = false;
  if (d.localDisplay) {
    DoorClearScreen(0);
    LocalWrite("Carrier lost ...", platform::MakeAttribute(12, 0), 10, 20);
    LocalWrite(" Loading " + d.bbsName, platform::MakeAttribute(11, 0));
    platform::RefreshView();
  }
  DoorShutdown(ShutdownKind::QUIET);
}

}  // namespace gatehouse
