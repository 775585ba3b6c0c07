// The caller's byte stream through the door's whole input side: the telnet session (on or off),
// the caller key decoder (code page or UTF-8) and GetInput on the local text screen, one line
// after the other until the caller has nothing more to send. Every stream must end normally,
// with only the caller's own characters in the lines: no control byte, and never a sysop key
// (which GetInput would answer with ESC, or by changing the call).
//
// Byte 0: bit 0 telnet, bit 1 UTF-8, bit 2 hot key, bit 3 no echo. Byte 1: the line's length
// limit (0: none). The rest is what the caller sends.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "core/doorstate.h"
#include "door/callercharset.h"
#include "door/link.h"
#include "fuzzcommon.h"
#include "platform/console.h"
#include "terminal/input.h"
#include "terminal/sysop.h"

using namespace gatehouse;

namespace {
// A local keyboard that never has a key: the caller is the only one typing.
int SilentKeyboard() {
  static int fds[2] = {-1, -1};
  if (fds[0] < 0 && pipe(fds) != 0) fuzz::Finding("no pipe for the keyboard");
  return fds[0];
}

void Drain(int fd) {
  char buffer[65536];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

bool CallersOwn(const std::string& line) {
  if (line == "-1") return true;  // the line's time limit ran out
  for (char c : line)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  fuzz::EnterScratchDir();
  fuzz::FreshDoor();
  platform::LocalScreen().Reset();
  StartTerminal();
  platform::UseKeyboardDescriptor(SilentKeyboard());
  DoorState& d = doorState;
  d.localMode = false;
  d.localDisplay = true;
  d.ansiActive = d.ansiGraphics = true;
  d.cursorRow = d.cursorColumn = 1;
  d.crlf = "\r\n";
  d.minutesLeftAtStart = d.minutesLeft = 999;
  d.doorStartMinute = d.logonMinute = 600;
  const int32_t security = d.securityLevel;

  setenv("GATEHOUSE_TELNET", data[0] & 1 ? "on" : "off", 1);
  setenv("GATEHOUSE_CHARSET", data[0] & 2 ? "utf8" : "cp437", 1);
  ForgetCallerCharset();
  ReadCallerCharset();
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) fuzz::Finding("no socket pair");
  int big = 1 << 22;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  if (write(fds[1], data + 2, size - 2) != static_cast<ssize_t>(size - 2)) fuzz::Finding("the stream did not fit");
  AttachLink(fds[0]);

  const GetInputArgs args{.maxLength = static_cast<int16_t>(data[1] % 100),
                          .timeLimit = 1,
                          .hotKey = (data[0] & 4) != 0,
                          .echo = (data[0] & 8) == 0};
  bool ended = !fuzz::EndsWell([&] {
    // Each line takes at least one byte, or ends on its time limit once the stream is dry.
    for (size_t lines = 0; lines <= size && InputWaiting(); ++lines) {
      if (!CallersOwn(GetInput(args))) fuzz::Finding("a line holds a byte the caller cannot type");
      Drain(fds[1]);
    }
  });
  if (ended) fuzz::Finding("the caller's bytes ended the call");
  if (d.chatActive || d.sysopTimeAdjust != 0 || d.securityLevel != security)
    fuzz::Finding("the caller's bytes reached a sysop key");
  DetachLink();
  close(fds[0]);
  close(fds[1]);
  return 0;
}
