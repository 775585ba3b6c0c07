#include "platform/serial.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>

namespace gatehouse::platform {

namespace {
std::map<int, termios> found;  // the settings of each prepared line as we found them
bool restoreAtExitRegistered = false;

int SetAttributes(int fd, const termios& t);

// However the program ends (an error trap leaves the link open), a line we made raw is put
// back: a caller's pty left without echo would greet the next program with a dead screen.
void RestoreAllLines() {
  for (auto& [fd, t] : found) {
    termios back = t;
    back.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    SetAttributes(fd, back);
  }
  found.clear();
}

speed_t SpeedConstant(long speed) {
  switch (speed) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

int SetAttributes(int fd, const termios& t) {
  int r;
  do r = tcsetattr(fd, TCSANOW, &t);
  while (r < 0 && errno == EINTR);
  return r;
}
}  // namespace

std::string SerialDevicePath(int port) {
  std::string name = "GATEHOUSE_COM" + std::to_string(port);
  const char* value = std::getenv(name.c_str());
  if (value != nullptr && *value != '\0') return value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

int OpenSerialDevice(const std::string& path, int& fd) {
  do fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd < 0 ? errno : 0;
}

int PrepareLine(int fd, const LineSettings& settings) {
  termios t{};
  if (tcgetattr(fd, &t) < 0) return errno;
  found.try_emplace(fd, t);  // prepared again (the idle re-open): what we found first is what goes back
  if (!restoreAtExitRegistered) restoreAtExitRegistered = std::atexit(RestoreAllLines) == 0;
  speed_t in = cfgetispeed(&t), out = cfgetospeed(&t);
  cfmakeraw(&t);
  t.c_cflag |= CREAD | CS8;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (settings.handshake & HANDSHAKE_RTS_CTS) t.c_cflag |= CRTSCTS;
  if (settings.handshake & HANDSHAKE_XON_XOFF) t.c_iflag |= IXON | IXOFF;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  speed_t wanted = SpeedConstant(settings.speed);
  if (wanted != B0) in = out = wanted;
  cfsetispeed(&t, in);
  cfsetospeed(&t, out);
  return SetAttributes(fd, t) == 0 ? 0 : errno;
}

void RestoreLine(int fd) {
  auto it = found.find(fd);
  if (it == found.end()) return;
  termios t = it->second;
  t.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  SetAttributes(fd, t);
  found.erase(it);
}

void DiscardPendingOutput(int fd) {
  if (fd >= 0 && isatty(fd)) tcflush(fd, TCOFLUSH);
}

void CloseSerialDevice(int fd) {
  if (fd < 0) return;
  found.erase(fd);
  close(fd);  // never retried: after EINTR the descriptor is already gone on Linux
}

Carrier CarrierDetect(int fd) {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) < 0) return Carrier::UNKNOWN;
  return (lines & TIOCM_CD) ? Carrier::UP : Carrier::DOWN;
}

bool DescriptorUsable(int fd, bool forWriting) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  int mode = flags & O_ACCMODE;
  return forWriting ? (mode == O_WRONLY || mode == O_RDWR) : (mode == O_RDONLY || mode == O_RDWR);
}

}  // namespace gatehouse::platform
