// A pty pair standing in for COM1: the door opens the slave through GATEHOUSE_COM1, the
// test plays the modem on the master.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace gatehouse::testing {

struct PtyLine {
  int master = -1;
  int slave = -1;  // the test's own view of the line, for reading its settings
  std::string path;

  // speed: the line's speed as the BBS left it; hupcl: whether it was set to hang up on close.
  explicit PtyLine(speed_t speed = B19200, bool hupcl = true) {
    termios t{};
    cfmakeraw(&t);
    t.c_cflag |= CS8 | CREAD;
    if (hupcl) t.c_cflag |= HUPCL;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    char name[128];
    if (openpty(&master, &slave, name, &t, nullptr) != 0) return;
    path = name;
    fcntl(master, F_SETFL, O_NONBLOCK);
    setenv("GATEHOUSE_COM1", path.c_str(), 1);
  }
  ~PtyLine() {
    HangUp();
    if (slave >= 0) close(slave);
    unsetenv("GATEHOUSE_COM1");
  }
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  termios Settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // What the door sent, as far as it has arrived.
  std::string Received() const {
    std::string bytes;
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    return bytes;
  }
  void Send(const std::string& bytes) const {
    ssize_t written = write(master, bytes.data(), bytes.size());
    (void)written;
  }
  // The modem side goes away: the slave is hung up.
  void HangUp() {
    if (master >= 0) close(master);
    master = -1;
  }
};

}  // namespace gatehouse::testing
