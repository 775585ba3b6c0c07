#include "door/link.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "door/call.h"
#include "door/callercharset.h"
#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/environment.h"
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
constexpr double STALL_WAIT_SECONDS = 1.0;

platform::CallerText CallersText() {
  return CallerCharset() == Charset::UTF8 ? platform::CallerText::UTF8 : platform::CallerText::CP437;
}
}  // namespace

CallerLink::CallerLink() = default;
CallerLink::~CallerLink() = default;

void CallerLink::UseRloginIfWanted() {
  if (!platform::RloginWanted(platform::EnvironmentValue("GATEHOUSE_RLOGIN"))) {
    rlogin_.reset();
  } else if (!rlogin_) {
    rlogin_ = std::make_unique<platform::RloginInput>();
  }
}

// Telnet is spoken on a TCP socket and on a DOOR32.SYS handle of comm type 2;
// GATEHOUSE_TELNET=on|off decides instead.
// A connection the door made back to the BBS carries no telnet unless GATEHOUSE_TELNET=on:
// the BBS speaks telnet to the caller itself.
void CallerLink::UseTelnetIfWanted(int fd, bool dropFileSaysTelnet, bool connectedBack) {
  platform::TelnetSetting setting = platform::ParseTelnetSetting(
      platform::EnvironmentValue("GATEHOUSE_TELNET").c_str());
  bool wanted = connectedBack ? setting == platform::TelnetSetting::ON
                              : platform::TelnetWanted(setting, platform::JudgeDescriptor(fd), dropFileSaysTelnet);
  if (!wanted) {
    ForgetTelnet();
    return;
  }
  if (telnet_ && telnetFd_ == fd) return;
  telnet_ = std::make_unique<platform::TelnetSession>();
  telnetFd_ = fd;
  // The door owns this session: no BBS between us and the caller's client sets it up.
  telnet_->StartCharacterMode();
  unsent_ += telnet_->TakeReplies();
}

void CallerLink::ForgetTelnet() {
  telnet_.reset();
  telnetFd_ = -1;
}

// Made once and kept for the whole call (the idle refresh lets go of the line and takes it
// again; the connection stays). -1 when it cannot be made; the reason is logged.
int CallerLink::ConnectBack(const std::string& address) {
  if (connectedBack_ >= 0) return connectedBack_;
  std::string host, port, reason;
  int error = EINVAL;
  if (platform::SplitHostAndPort(address, host, port)) {
    error = platform::ConnectTcp(host, port, CONNECT_SECONDS, connectedBack_, reason);
    if (error == 0) return connectedBack_;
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
bool CallerLink::ChooseBbsConnection(const DoorState& d, int& input, int& output) {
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

bool CallerLink::CarrierDown() const {
  if (!line_.open) return false;
  if (line_.lost || platform::HangupReceived()) return true;
  return line_.reportsCarrier && platform::CarrierDetect(line_.input) == platform::Carrier::DOWN;
}

// Whether the line is one whose carrier can be read; asked once per opening.
void CallerLink::NoteCarrierReporting() {
  line_.reportsCarrier = platform::CarrierDetect(line_.input) != platform::Carrier::UNKNOWN;
}

// The call is gone: nothing queued for the caller is worth waiting for.
void CallerLink::LoseLine() {
  line_.lost = true;
  signalRaised_ = true;
  unsent_.clear();
  stalledSince_ = -1;
  platform::DiscardPendingOutput(line_.output);
}

// Hands the line what it takes now; false when the line is lost.
bool CallerLink::SendWithoutWaiting() {
  size_t written = 0;
  int result = platform::WriteAvailable(line_.output, unsent_, written);
  unsent_.erase(0, written);
  if (!platform::PeerGone(result)) return true;
  LoseLine();
  return false;
}

void CallerLink::Forget() {
  line_ = Line{};
  received_.clear();
  unsent_.clear();
  stalledSince_ = -1;
  keys_ = platform::CallerKeyDecoder{};
}

// Purged bytes still pass the decoder, so that the rest of a sequence cut by the purge is not
// taken for keys.
void CallerLink::DiscardReceived(platform::CallerText text) {
  for (unsigned char b : received_) keys_.Take(b, text);
  received_.clear();
}

int CallerLink::Open(DoorState& d, std::string& devicePath) {
  Close();
  platform::InstallLineSignals();
  signalRaised_ = false;
  // XON/XOFF only on a serial port of our own: the BBS's connection keeps its own flow.
  platform::LineSettings settings{.speed = 0, .handshake = 0};
  if (d.useFossil) {
    d.fossilStatus = 0;
    int input = -1, output = -1;
    // What the file says of its handle says nothing of standard input and output.
    bool saysTelnet = ChooseBbsConnection(d, input, output) && d.bbsConnectionTelnet;
    if (!platform::DescriptorUsable(input, false) || !platform::DescriptorUsable(output, true)) return 0;
    d.fossilStatus = FOSSIL_PRESENT;
    line_.input = input;
    line_.output = output;
    // The caller's line is not the sysop's terminal: no view, keyboard or diagnostics there.
    platform::KeepConsoleOffLine(input, output);
    platform::KeepStandardErrorOffLine(input, output, ErrorLogPath());
    UseTelnetIfWanted(input, saysTelnet, !d.connectAddress.empty());
    platform::SendWithoutDelay(output);
    UseRloginIfWanted();
  } else {
    devicePath = platform::SerialDevicePath(d.comPort);
    int fd = -1;
    if (int error = platform::OpenSerialDevice(devicePath, fd); error != 0) return error;
    line_.input = line_.output = fd;
    line_.ownsDevice = true;
    settings.handshake = platform::HANDSHAKE_XON_XOFF | platform::HANDSHAKE_RTS_CTS;
    ForgetTelnet();
  }
  line_.prepared = platform::PrepareLine(line_.input, settings) == 0;
  line_.open = true;
  NoteCarrierReporting();
  if (!unsent_.empty()) SendWithoutWaiting();
  return 0;
}

void CallerLink::Close() {
  if (!line_.open) return;
  // A caller who is gone or holds the line up gets nothing more: a serial port would wait
  // on close for its output to drain.
  if (CarrierDown() || outputAbandoned_) platform::DiscardPendingOutput(line_.output);
  // The BBS's terminal stays raw while the door runs: put back cooked for the two seconds of
  // an idle re-open, it would echo the caller's keys itself. It is put back at the end.
  if (line_.prepared && line_.ownsDevice) platform::RestoreLine(line_.input);
  if (line_.ownsDevice) platform::CloseSerialDevice(line_.input);
  Forget();
}

void CallerLink::Attach(int fd) {
  Forget();
  platform::InstallLineSignals();
  line_.input = line_.output = fd;
  UseTelnetIfWanted(fd, false, false);
  platform::SendWithoutDelay(fd);
  UseRloginIfWanted();
  line_.open = true;
  NoteCarrierReporting();
  signalRaised_ = false;
  signalArmed_ = true;
  if (!unsent_.empty()) SendWithoutWaiting();
}

void CallerLink::Detach() {
  Forget();
  if (connectedBack_ >= 0) platform::CloseConnection(connectedBack_);
  connectedBack_ = -1;
  ForgetTelnet();
  rlogin_.reset();
  outputAbandoned_ = false;
  signalArmed_ = false;
  signalRaised_ = false;
  platform::ClearHangup();
}

int CallerLink::Descriptor() const { return line_.open && !line_.lost ? line_.input : -1; }

bool CallerLink::CarrierWatched() const { return line_.open && !line_.lost && line_.reportsCarrier; }

bool CallerLink::CanBeReopened() const { return line_.open && line_.ownsDevice; }

LinkEvent CallerLink::Send(std::string_view bytes) {
  if (!line_.open || outputAbandoned_) return LinkEvent::NONE;
  if (CarrierDown()) {
    LoseLine();
    return LinkEvent::CARRIER_LOST;
  }
  std::string text = EncodeForCaller(bytes);
  unsent_ += telnet_ ? telnet_->Encode(text) : std::move(text);
  return Flush();
}

// Sends everything unsent. While the line takes nothing the link says so at once and then
// after each second's wait, so that whoever sends can hold the call to its limits in between;
// SIGHUP, SIGTERM or a carrier gone drops the rest at once.
LinkEvent CallerLink::Flush() {
  bool waited = false;
  while (line_.open && !outputAbandoned_ && !unsent_.empty()) {
    size_t before = unsent_.size();
    if (!SendWithoutWaiting()) return LinkEvent::CARRIER_LOST;
    if (unsent_.size() < before) {
      stalledSince_ = -1;
      waited = false;
      continue;
    }
    if (CarrierDown()) {
      LoseLine();
      return LinkEvent::CARRIER_LOST;
    }
    if (stalledSince_ < 0) {
      stalledSince_ = platform::MonotonicSeconds();
      return LinkEvent::OUTPUT_STALLED;
    }
    if (waited) return LinkEvent::OUTPUT_STALLED;
    platform::WaitForOutputRoom(line_.output, STALL_WAIT_SECONDS);
    waited = true;
  }
  if (unsent_.empty()) stalledSince_ = -1;
  return LinkEvent::NONE;
}

double CallerLink::StalledSeconds() const {
  return stalledSince_ < 0 ? 0 : platform::MonotonicSeconds() - stalledSince_;
}

void CallerLink::AbandonOutput() {
  outputAbandoned_ = true;
  unsent_.clear();
  stalledSince_ = -1;
  if (line_.open) platform::DiscardPendingOutput(line_.output);
}

// Takes what the line holds into the receive buffer without waiting; the number of bytes
// the line gave (telnet negotiations and RLogin reports among them).
size_t CallerLink::TakeFromLine() {
  if (!line_.open || line_.lost) return 0;
  char buf[RECEIVE_CHUNK];
  size_t n = 0;
  if (platform::PeerGone(platform::ReadAvailable(line_.input, buf, sizeof buf, n))) line_.lost = true;
  if (rlogin_) {
    std::string keys = rlogin_->Feed(std::string_view(buf, n));
    received_.insert(received_.end(), keys.begin(), keys.end());
  } else if (!telnet_) {
    received_.insert(received_.end(), buf, buf + n);
  } else {
    // Negotiations are answered at once and never become keys.
    std::string keys = telnet_->Feed(std::string_view(buf, n));
    unsent_ += telnet_->TakeReplies();
    if (!unsent_.empty()) SendWithoutWaiting();
    received_.insert(received_.end(), keys.begin(), keys.end());
  }
  return n;
}

LinkEvent CallerLink::Receive() {
  TakeFromLine();
  if (!CarrierDown()) return LinkEvent::NONE;
  signalRaised_ = true;
  return LinkEvent::CARRIER_LOST;
}

bool CallerLink::InputWaiting() {
  if (!line_.open) return false;
  if (received_.empty()) TakeFromLine();
  if (CarrierDown()) {
    signalRaised_ = true;
    return false;
  }
  return !received_.empty();
}

unsigned char CallerLink::ReadByte() {
  if (!InputWaiting()) return 0;
  unsigned char b = received_.front();
  received_.pop_front();
  return b;
}

unsigned char CallerLink::ReadKey(platform::CallerText text) {
  for (int i = 0; i < KEY_BYTES_PER_READ && InputWaiting(); ++i) {
    unsigned char key = keys_.Take(ReadByte(), text);
    if (key != 0) return key;
  }
  return 0;
}

void CallerLink::PurgeInput(platform::CallerText text) {
  DiscardReceived(text);
  for (int i = 0; i < PURGE_CHUNKS && TakeFromLine() > 0; ++i) DiscardReceived(text);
}

bool CallerLink::NoCarrier() {
  if (!line_.open) return false;
  if (received_.empty()) TakeFromLine();
  return CarrierDown();
}

// A hang-up counts with no line open too: a BBS's local call (COM0) has none, and the BBS ends
// it with SIGHUP or SIGTERM all the same.
bool CallerLink::SignalRaised() const { return signalRaised_ || platform::HangupReceived(); }

void CallerLink::TakeSignal() {
  signalArmed_ = false;
  signalRaised_ = false;
}

void OpenLink() {
  std::string path;
  if (int error = CallLink().Open(doorState, path); error != 0)
    throw RuntimeError(ErrorNumberFromErrno(error),
                       "COM" + std::to_string(doorState.comPort) + " (" + path + "): " + std::strerror(error));
}

void CloseLink() { CallLink().Close(); }
void AttachLink(int fd) { CallLink().Attach(fd); }
void DetachLink() { CallLink().Detach(); }
int LinkDescriptor() { return CallLink().Descriptor(); }
bool CarrierWatched() { return CallLink().CarrierWatched(); }
bool LinkCanBeReopened() { return CallLink().CanBeReopened(); }
void AbandonOutput() { CallLink().AbandonOutput(); }
bool InputWaiting() { return CallLink().InputWaiting(); }
unsigned char ReadByte() { return CallLink().ReadByte(); }
unsigned char ReadCallerKey() { return CallLink().ReadKey(CallersText()); }
void PurgeInput() { CallLink().PurgeInput(CallersText()); }
bool NoCarrier() { return CallLink().NoCarrier(); }
void ArmCarrierSignal() { CallLink().ArmSignal(); }
void DisarmCarrierSignal() { CallLink().DisarmSignal(); }
bool CarrierSignalRaised() { return CallLink().SignalRaised(); }

}  // namespace gatehouse
