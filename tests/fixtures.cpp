/*
 * Puts the door's global state, screen, clock and keyboard into a known condition before a test
 * and closes the descriptors after it. A test begins as a local visit whose keys come from a pipe.
 * ConnectCaller turns it into a remote call over a socket pair, and the caller helpers then read,
 * write or close the far end.
 */
#include "fixtures.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/doorstate.h"
#include "door/call.h"
#include "door/link.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "terminal/sysop.h"

namespace gatehouse::testing {

void DoorTest::SetUp() {
  ResetCall();
  platform::LocalScreen().Reset();
  platform::PinClock({2026, 12, 20, 10, 0, 1});
  StartTerminal();
  DoorState& d = doorState;
  d.localMode = true;
  d.localDisplay = true;
  d.ansiActive = true;
  d.ansiGraphics = true;
  d.cursorRow = 1;
  d.cursorColumn = 1;
  d.crlf = "\r\n";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  keyboardWrite_ = fds[1];
  platform::UseKeyboardDescriptor(fds[0]);
}

void DoorTest::TearDown() {
  DetachLink();
  // Fetched before the next call replaces it with -1, or the pipe's read end could no longer be
  // closed.
  int keyboardRead = platform::LocalKeyboardDescriptor();
  platform::UseKeyboardDescriptor(-1);
  if (keyboardRead >= 0) close(keyboardRead);
  if (keyboardWrite_ >= 0) close(keyboardWrite_);
  if (callerFd_ >= 0) close(callerFd_);
  platform::UnpinClock();
}

void DoorTest::ConnectCaller() {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int size = 1 << 20;
  // Asks for 1 MiB, because a test reads the output only after the door has written it.
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  // Lets CallerBytes stop once the socket is drained; a blocking read would wait for more.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  callerFd_ = fds[1];
  AttachLink(fds[0]);
  doorState.localMode = false;
}

std::string DoorTest::CallerBytes() {
  std::string bytes;
  char buf[4096];
  for (;;) {
    ssize_t n = read(callerFd_, buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

void DoorTest::CallerTypes(std::string_view bytes) {
  ASSERT_EQ(write(callerFd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void DoorTest::CallerHangsUp() {
  if (callerFd_ >= 0) close(callerFd_);
  callerFd_ = -1;
}

void DoorTest::LocalTypes(std::string_view bytes) {
  ASSERT_EQ(write(keyboardWrite_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

}  // namespace gatehouse::testing
