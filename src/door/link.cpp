#include "door/link.h"

#include <deque>

#include "door/shutdown.h"
#include "platform/console.h"
#include "platform/descriptor.h"

namespace gatehouse {

namespace {
int linkFd = -1;
bool carrierLost = false;
std::deque<unsigned char> received;

void Receive() {
  if (linkFd < 0 || carrierLost) return;
  char buf[512];
  size_t n = 0;
  platform::IoResult r = platform::ReadAvailable(linkFd, buf, sizeof buf, n);
  if (r == platform::IoResult::CLOSED) carrierLost = true;
  received.insert(received.end(), buf, buf + n);
}
}  // namespace

void AttachLink(int fd) {
  linkFd = fd;
  carrierLost = false;
  received.clear();
}

void DetachLink() {
  linkFd = -1;
  received.clear();
}

int LinkDescriptor() { return carrierLost ? -1 : linkFd; }

void SendText(std::string_view bytes) {
  if (linkFd < 0 || carrierLost) return;
  if (platform::WriteAll(linkFd, bytes) == platform::IoResult::CLOSED) carrierLost = true;
}

bool InputWaiting() {
  if (received.empty()) Receive();
  return !received.empty();
}

unsigned char ReadByte() {
  if (!InputWaiting()) return 0;
  unsigned char b = received.front();
  received.pop_front();
  return b;
}

void PurgeInput() {
  while (InputWaiting()) received.clear();
}

bool NoCarrier() {
  if (received.empty()) Receive();
  return carrierLost;
}

void HandleCarrierLoss() {
  platform::ConsoleWrite("\r\nCarrier lost ...\r\n");
  DoorShutdown("N");
}

}  // namespace gatehouse
