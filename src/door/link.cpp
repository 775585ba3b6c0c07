#include "door/link.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "door/banner.h"
#include "door/callercharset.h"
#include "door/doorstate.h"
#include "door/errors.h"
#include "door/output.h"
#include "door/shutdown.h"
#include "platform/console.h"
#include "platform/descriptor.h"
#include "platform/serial.h"
#include "platform/signals.h"

namespace gatehouse {

namespace {
constexpr size_t RECEIVE_CHUNK = 512;
constexpr int PURGE_CHUNKS = 64;  // a caller typing without pause cannot hold the purge forever

struct Line {
  int input = -1, output = -1;
  bool open = false;
  bool ownsDevice = false;  // a COM device we opened ourselves; the BBS's descriptors are never closed
  bool prepared = false;    // termios settings applied (and to be put back)
  bool lost = false;        // hang-up, end of file, EPIPE or ECONNRESET seen
};
Line line;
bool signalArmed = false;
bool signalRaised = false;
std::deque<unsigned char> received;

bool CarrierDown() {
  if (!line.open) return false;
  if (line.lost || platform::HangupReceived()) return true;
  return platform::CarrierDetect(line.input) == platform::Carrier::DOWN;
}

// Takes what the line holds into the receive buffer without waiting.
bool Receive() {
  if (!line.open || line.lost) return false;
  char buf[RECEIVE_CHUNK];
  size_t n = 0;
  platform::IoResult r = platform::ReadAvailable(line.input, buf, sizeof buf, n);
  if (r == platform::IoResult::CLOSED) line.lost = true;
  received.insert(received.end(), buf, buf + n);
  return n > 0;
}

void Forget() {
  line = Line{};
  received.clear();
}
}  // namespace

void OpenLink() {
  DoorState& d = doorState;
  CloseLink();
  platform::InstallLineSignals();
  signalRaised = false;
  platform::LineSettings settings{.speed = 0, .handshake = 3};
  if (d.useFossil == 1) {
    d.fossilStatus = 0;
    if (!platform::DescriptorUsable(STDIN_FILENO, false) || !platform::DescriptorUsable(STDOUT_FILENO, true)) return;
    d.fossilStatus = FOSSIL_PRESENT;
    line.input = STDIN_FILENO;
    line.output = STDOUT_FILENO;
    // Standard input and output are the caller's line, not the sysop's terminal: a view
    // drawn there would reach the caller, and the caller's bytes are not the sysop's keys.
    if (platform::ViewActive()) platform::StopConsole();
    if (platform::LocalKeyboardDescriptor() == STDIN_FILENO) platform::UseKeyboardDescriptor(-1);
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
  }
  line.prepared = platform::PrepareLine(line.input, settings);
  line.open = true;
}

void CloseLink() {
  if (!line.open) return;
  if (line.prepared) platform::RestoreLine(line.input);
  if (line.ownsDevice) platform::CloseSerialDevice(line.input);
  Forget();
}

void OpenCallerLink() {
  DoorState& d = doorState;
  OpenLink();
  if (d.useFossil == 1 && d.fossilStatus != FOSSIL_PRESENT) {
    DoorClearScreen(0);
    DoorShowText({.text = "Fossil driver not initialized!", .foreground = 12, .background = 0, .blink = 1,
                  .row = 10, .column = 1, .newLineAfter = 1, .centre = 1});
    WaitSeconds(5);
    DoorShutdown("Y");
  }
}

void AttachLink(int fd) {
  Forget();
  platform::InstallLineSignals();
  line.input = line.output = fd;
  line.open = true;
  signalRaised = false;
  signalArmed = true;
}

void DetachLink() {
  Forget();
  signalArmed = false;
  signalRaised = false;
  platform::ClearHangup();
}

int LinkDescriptor() { return line.open && !line.lost ? line.input : -1; }

void SendText(std::string_view bytes) {
  if (!line.open) return;
  if (CarrierDown()) {
    signalRaised = true;
    return;
  }
  if (platform::WriteAll(line.output, EncodeForCaller(bytes)) == platform::IoResult::CLOSED) {
    line.lost = true;
    signalRaised = true;
  }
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

void PurgeInput() {
  received.clear();
  for (int i = 0; i < PURGE_CHUNKS && Receive(); ++i) received.clear();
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
  if (d.localDisplay == -1) {
    DoorClearScreen(0);
    LocalWrite("Carrier lost ...", platform::MakeAttribute(12, 0), 10, 20);
    LocalWrite(" Loading " + d.bbsName, platform::MakeAttribute(11, 0));
    platform::RefreshView();
  }
  DoorShutdown("N");
}

}  // namespace gatehouse
