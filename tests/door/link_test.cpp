#include "door/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pty.h>
#include <termios.h>

#include <cstdlib>

#include "core/doorstate.h"
#include "door/call.h"
#include "core/errors.h"
#include "core/timeofday.h"
#include "dropfiles/family.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "ptyline.h"
#include "tempdir.h"
#include "terminal/input.h"

namespace gatehouse {
namespace {

class LinkTest : public testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    doorState.bbsName = "Test BBS";
    doorState.dropFileType = 5;  // a family that writes nothing back
  }
  void TearDown() override {
    CloseLink();
    DoorTest::TearDown();
  }
  static std::string Row(int row) { return platform::LocalScreen().RowText(row); }
  // A call read from a DOOR.SYS in dir, to be written back there when it ends.
  static void CallFromDoorSys(const testing::TempDir& dir) {
    dir.Write("DOOR.SYS", "COM1:\r\n19200\r\n");
    doorState.dropFileType = DROP_DOOR_SYS;
    CallDropFile().path = dir.Path("DOOR.SYS");
    doorState.comPortText = "COM1:";
    CallDropFile().doorSys.speedText = "19200";
    doorState.userName = "JOHN SMITH";
  }
  static void ExpectCarrierLostScreen() {
    EXPECT_EQ(Row(10).substr(19, 33), "Carrier lost ... Loading Test BBS");
  }
};

TEST_F(LinkTest, PeerClosingSocketRaisesSignalAndEndsCallWithoutGoodbye) {
  ConnectCaller();
  SendText("hello");
  EXPECT_EQ(CallerBytes(), "hello");
  EXPECT_FALSE(CarrierSignalRaised());
  CheckCarrierSignal();  // nothing raised: the call goes on

  CallerHangsUp();
  SendText("lost");
  EXPECT_TRUE(CarrierSignalRaised());
  EXPECT_TRUE(NoCarrier());
  EXPECT_FALSE(InputWaiting());
  EXPECT_EQ(LinkDescriptor(), -1);

  DisarmCarrierSignal();
  CheckCarrierSignal();  // disarmed (as while the time checks re-open the line): ignored
  ArmCarrierSignal();
  EXPECT_THROW(CheckCarrierSignal(), ProgramEnd);
  ExpectCarrierLostScreen();
  EXPECT_EQ(Row(2).find("Thank you"), std::string::npos);
}

TEST_F(LinkTest, HangupSignalRaisesTheCarrierSignal) {
  ConnectCaller();
  raise(SIGHUP);  // recorded, the process carries on
  EXPECT_TRUE(CarrierSignalRaised());
  EXPECT_TRUE(NoCarrier());
  EXPECT_THROW(CheckCarrierSignal(), ProgramEnd);
  ExpectCarrierLostScreen();
}

TEST_F(LinkTest, TerminateSignalIsTheCallerGoneAndTheDropFileIsWritten) {
  testing::TempDir dir;
  CallFromDoorSys(dir);
  ConnectCaller();
  raise(SIGTERM);  // the BBS ending the call: recorded like SIGHUP, not the end of the process
  EXPECT_TRUE(CarrierSignalRaised());
  EXPECT_THROW(CheckCarrierSignal(), ProgramEnd);
  ExpectCarrierLostScreen();
  EXPECT_EQ(dir.Read("DOOR.SYS").find("COM1:\r\n19200\r\n"), 0u);
  EXPECT_NE(dir.Read("DOOR.SYS").find("\r\nJOHN SMITH\r\n"), std::string::npos) << "written back";
}

TEST_F(LinkTest, InputPollEndsCallWhenCallerHangsUp) {
  ConnectCaller();
  CallerTypes("ab");
  CallerHangsUp();
  EXPECT_THROW(GetInput({.maxLength = 10}), ProgramEnd);
  ExpectCarrierLostScreen();
}

TEST_F(LinkTest, CarrierLostScreenOnlyWithLocalDisplayOn) {
  ConnectCaller();
  doorState.localDisplay = false;
  CallerHangsUp();
  EXPECT_THROW(HandleCarrierLoss(), ProgramEnd);
  EXPECT_EQ(Row(10).find("Carrier"), std::string::npos);
}

TEST_F(LinkTest, ReadsPurgesAndAnswersZeroWhenNothingWaits) {
  ConnectCaller();
  EXPECT_FALSE(InputWaiting());
  EXPECT_EQ(ReadByte(), 0);
  CallerTypes("typed ahead");
  PurgeInput();
  EXPECT_FALSE(InputWaiting());
  CallerTypes("xy");
  EXPECT_EQ(ReadByte(), 'x');
  EXPECT_EQ(ReadByte(), 'y');
  EXPECT_EQ(ReadByte(), 0);
}

TEST_F(LinkTest, NothingHappensWithoutAnOpenLink) {
  CloseLink();  // never opened: nothing to do
  EXPECT_FALSE(NoCarrier());
  EXPECT_FALSE(InputWaiting());
  EXPECT_EQ(ReadByte(), 0);
  SendText("nowhere");
  EXPECT_FALSE(CarrierSignalRaised());
}

TEST_F(LinkTest, ComPortOnPtyKeepsSpeedAndNeverHangsUp) {
  testing::PtyLine pty(B19200, /*hupcl=*/true);
  ASSERT_FALSE(pty.path.empty());
  doorState.comPort = 1;
  doorState.localMode = false;
  OpenCallerLink();

  termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_EQ(cfgetispeed(&t), B19200);
  EXPECT_EQ(t.c_cflag & HUPCL, 0u) << "closing must not drop DTR";
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  EXPECT_NE(t.c_iflag & IXON, 0u);
  EXPECT_NE(t.c_iflag & IXOFF, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

  SendText("to the caller");
  EXPECT_EQ(pty.Received(), "to the caller");
  pty.Send("k");
  EXPECT_TRUE(platform::DescriptorReadable(LinkDescriptor()));
  EXPECT_EQ(ReadByte(), 'k');
  EXPECT_FALSE(NoCarrier());

  // Released and taken again, as the idle refresh does: still no hang-up on the line.
  CloseLink();
  t = pty.Settings();
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(cfgetospeed(&t), B19200);
  OpenCallerLink();
  SendText("again");
  EXPECT_EQ(pty.Received(), "again");

  pty.HangUp();
  EXPECT_TRUE(NoCarrier());
  SendText("gone");
  EXPECT_TRUE(CarrierSignalRaised());
}

TEST_F(LinkTest, ComPortThatCannotBeOpenedIsARunTimeFailure) {
  setenv("GATEHOUSE_COM2", "/nonexistent/tty", 1);
  doorState.comPort = 2;
  try {
    OpenLink();
    ADD_FAILURE() << "opened a missing device";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.errorNumber, ERR_FILE_NOT_FOUND);
  }
  unsetenv("GATEHOUSE_COM2");
}

// Standard input and output stand in for the BBS's connection while the body runs.
template <typename Body>
void WithStandardDescriptors(int in, int out, Body body) {
  int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  if (in >= 0) dup2(in, STDIN_FILENO);
  else close(STDIN_FILENO);
  if (out >= 0) dup2(out, STDOUT_FILENO);
  else close(STDOUT_FILENO);
  body();
  dup2(savedIn, STDIN_FILENO);
  dup2(savedOut, STDOUT_FILENO);
  close(savedIn);
  close(savedOut);
}

TEST_F(LinkTest, BbsConnectionOnStandardDescriptors) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  doorState.useFossil = true;
  doorState.localMode = false;
  int16_t status = 0;
  bool stillThere = false, noCarrierAfterClose = false;
  std::string received;
  WithStandardDescriptors(fds[0], fds[0], [&] {
    OpenCallerLink();
    status = doorState.fossilStatus;
    SendText("via stdout");
    char buf[64];
    ssize_t n = read(fds[1], buf, sizeof buf);
    if (n > 0) received.assign(buf, static_cast<size_t>(n));
    CloseLink();
    // The BBS's connection is never closed by the door.
    stillThere = fcntl(STDIN_FILENO, F_GETFD) != -1 && fcntl(STDOUT_FILENO, F_GETFD) != -1;
    OpenCallerLink();
    close(fds[1]);
    noCarrierAfterClose = NoCarrier();
    CloseLink();
  });
  close(fds[0]);
  EXPECT_EQ(status, FOSSIL_PRESENT);
  EXPECT_EQ(received, "via stdout");
  EXPECT_TRUE(stillThere);
  EXPECT_TRUE(noCarrierAfterClose);
}

TEST_F(LinkTest, ClosedStandardInputMeansNoDriver) {
  doorState.useFossil = true;
  doorState.localMode = false;
  int16_t status = -1;
  bool ended = false;
  int sink[2];
  ASSERT_EQ(pipe(sink), 0);
  WithStandardDescriptors(-1, sink[1], [&] {
    try {
      OpenCallerLink();
    } catch (const ProgramEnd&) {
      ended = true;
    }
    status = doorState.fossilStatus;
  });
  close(sink[0]);
  close(sink[1]);
  EXPECT_TRUE(ended);
  EXPECT_EQ(status, 0);
  bool shown = false;
  for (int row = 1; row <= 23; ++row) shown = shown || Row(row).find("Fossil driver not initialized!") != std::string::npos;
  EXPECT_TRUE(shown);
}

// What the caller's end has received so far, waiting briefly for the first bytes.
std::string Drain(int fd) {
  std::string bytes;
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, bytes.empty() ? 1000 : 50) > 0) {
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

// A TCP connection over the loopback: [0] the door's end, [1] the caller's.
struct TcpPair {
  int fds[2] = {-1, -1};
  TcpPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), length);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    fds[1] = socket(AF_INET, SOCK_STREAM, 0);
    connect(fds[1], reinterpret_cast<sockaddr*>(&address), length);
    fds[0] = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~TcpPair() {
    close(fds[0]);
    close(fds[1]);
  }
};

// IAC WILL ECHO, IAC WILL SGA, IAC DO BINARY, IAC WILL BINARY
const std::string CHARACTER_MODE("\xff\xfb\x01\xff\xfb\x03\xff\xfd\x00\xff\xfb\x00", 12);

// DOOR32.SYS as BBSes really write it, against what the door was really handed: the call is
// local only when nothing is a connection, the handle is used when it is one, standard input
// and output otherwise, and telnet is spoken on a TCP socket or a handle of comm type 2.
TEST_F(LinkTest, Door32HandleJudgedByWhatItIs) {
  testing::TempDir dir;
  TcpPair tcp;
  int stdio[2];  // standard input and output as a socket pair (a BBS's stdio door)
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stdio), 0);
  int null = open("/dev/null", O_RDWR);
  testing::PtyLine serial;
  int unixPair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, unixPair), 0);
  std::string file = dir.Path("node1/door32.sys");
  dir.Write("node1/door32.sys", "");  // so that the path exists

  struct Case {
    const char* what;
    std::string commType, handle;
    int stdinFd;     // what standard input and output are
    bool local;      // the call reads as local
    int linkFd;      // the descriptor the link uses (its peer below)
    int peer;        // where the caller's bytes arrive
    bool telnet;
  };
  const Case cases[] = {
      {"0 and -1, a stdio door", "0", "-1", stdio[0], false, 0, stdio[1], false},
      {"2 and -1, an older stdio door", "2", "-1", stdio[0], false, 0, stdio[1], false},
      {"0 with a real socket", "0", std::to_string(tcp.fds[0]), null, false, tcp.fds[0], tcp.fds[1], true},
      {"2 with a socket", "2", std::to_string(tcp.fds[0]), null, false, tcp.fds[0], tcp.fds[1], true},
      {"2 with a Unix socket", "2", std::to_string(unixPair[0]), null, false, unixPair[0], unixPair[1], true},
      {"1 with a serial line", "1", std::to_string(serial.slave), null, false, serial.slave, serial.master, false},
      {"2 with a closed handle", "2", "250", stdio[0], false, 0, stdio[1], false},
      {"2 with a handle on a file", "2", "3000", stdio[0], false, 0, stdio[1], false},
      {"0 and -1, nothing handed over", "0", "-1", null, true, -1, -1, false},
  };
  int fileFd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(dup2(fileFd, 3000), 0);
  close(fileFd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetDoorState();
    dir.Write("node1/door32.sys", c.commType + "\r\n" + c.handle + "\r\n38400\r\nSome BBS 1.0\r\n17\r\n"
                                  "Sam Caller\r\nsammy\r\n50\r\n42\r\n1\r\n3\r\n");
    CallDropFile().path = dir.Path("NODE1/DOOR32.SYS");  // as start-up upper-cases it
    // Standard output is the caller's line meanwhile: what is seen is checked afterwards.
    int linkFd = -2;
    int16_t status = 0;
    std::string got;
    WithStandardDescriptors(c.stdinFd, c.stdinFd, [&] {
      ReadDropFile(DropFileTypeForPath(CallDropFile().path), CallDropFile().path, doorState, CallDropFile());
      if (doorState.baudRate == "LOCAL") return;
      OpenLink();
      status = doorState.fossilStatus;
      linkFd = LinkDescriptor();
      SendText("A\xff");
      got = Drain(c.peer);
      CloseLink();
      DetachLink();  // a new call: its telnet session starts afresh
    });
    EXPECT_EQ(doorState.baudRate == "LOCAL", c.local);
    EXPECT_EQ(doorState.userName, "Sam Caller");
    EXPECT_EQ(doorState.aliasName, "sammy");
    EXPECT_EQ(doorState.securityLevel, 50);
    EXPECT_EQ(doorState.minutesLeftAtStart, 42);
    EXPECT_EQ(doorState.nodeNumber, 3);
    EXPECT_TRUE(doorState.ansiGraphics);
    if (!c.local) {
      EXPECT_TRUE(doorState.useFossil);
      EXPECT_EQ(doorState.baudRate, "38400");
      EXPECT_EQ(status, FOSSIL_PRESENT);
      EXPECT_EQ(linkFd, c.linkFd);
      EXPECT_EQ(got, c.telnet ? CHARACTER_MODE + "A\xff\xff" : std::string("A\xff"));
    }
    EXPECT_TRUE(WriteDropFile(DROP_DOOR32_SYS, doorState, CallDropFile()));  // read only: nothing to write, no error screen
  }
  close(3000);
  close(null);
  for (int fd : {stdio[0], stdio[1], unixPair[0], unixPair[1]}) close(fd);
}

// Telnet on the line: negotiations are answered and never become keys, IAC IAC is one 0xFF,
// CR NUL and CR LF are one CR, and 0xFF going out is doubled; split anywhere.
TEST_F(LinkTest, TelnetIsTakenOffTheLine) {
  setenv("GATEHOUSE_TELNET", "on", 1);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  AttachLink(fds[0]);
  EXPECT_EQ(Drain(fds[1]), CHARACTER_MODE);
  // IAC DO ECHO, "a", a window size, IAC IAC, "b", CR NUL, "c", CR LF, "d"
  const std::string wire("\xff\xfd\x01" "a" "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0" "\xff\xff" "b\r\x00" "c\r\nd", 22);
  std::string keys;
  for (char byte : wire) {  // one byte at a time: every sequence is split
    ASSERT_EQ(write(fds[1], &byte, 1), 1);
    while (InputWaiting()) keys += static_cast<char>(ReadByte());
  }
  EXPECT_EQ(keys, "a\xff" "b\rc\rd");
  SendText("\xff!");
  EXPECT_EQ(Drain(fds[1]), "\xff\xff!");
  unsetenv("GATEHOUSE_TELNET");
  DetachLink();
  close(fds[0]);
  close(fds[1]);
}

// The BBS's connection as a terminal: raw for the call (no echo, no line discipline, no CR/LF
// mapping), also through the idle close and re-open, and the settings found first are the ones
// that go back at the end.
TEST_F(LinkTest, TerminalConnectionIsRawForTheCall) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);  // cooked, as forkpty leaves it
  termios before{}, during{}, reopened{}, after{};
  tcgetattr(slave, &before);
  doorState.useFossil = true;
  doorState.localMode = false;
  bool keyWithoutEnter = false;
  unsigned char key = 0;
  WithStandardDescriptors(slave, slave, [&] {
    OpenCallerLink();
    tcgetattr(slave, &during);
    CloseLink();
    tcgetattr(slave, &reopened);
    OpenCallerLink();
    if (write(master, "k", 1) == 1) {
      pollfd p{0, POLLIN, 0};
      poll(&p, 1, 1000);
      keyWithoutEnter = InputWaiting();
      key = ReadByte();
    }
    CloseLink();
    platform::RestoreLine(STDIN_FILENO);  // what the end of the program does
    tcgetattr(slave, &after);
  });
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(reopened.c_lflag, during.c_lflag) << "still raw while the link is re-opened";
  EXPECT_TRUE(keyWithoutEnter) << "a single key arrives without Enter";
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(Drain(master), "") << "nothing echoed by the terminal";
  close(master);
  close(slave);
}

// Standard error on the caller's line: diagnostics go to the error log, never to the caller.
// Standard error elsewhere is left alone.
TEST_F(LinkTest, StandardErrorOnTheLineGoesToTheErrorLog) {
  testing::TempDir dir;
  testing::InDirectory here(dir.Path());
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int savedErr = dup(2);
  doorState.useFossil = true;
  doorState.localMode = false;
  for (bool onLine : {true, false}) {
    SCOPED_TRACE(onLine ? "stderr is the line" : "stderr is elsewhere");
    int elsewhere[2];
    ASSERT_EQ(pipe(elsewhere), 0);
    dup2(onLine ? fds[0] : elsewhere[1], 2);
    WithStandardDescriptors(fds[0], fds[0], [&] {
      OpenCallerLink();
      ASSERT_EQ(write(2, "diagnostic\n", 11), 11);
      CloseLink();
    });
    dup2(savedErr, 2);
    close(elsewhere[1]);
    EXPECT_EQ(Drain(fds[1]), "") << "nothing reached the caller";
    char buf[64] = {};
    ssize_t n = read(elsewhere[0], buf, sizeof buf);
    close(elsewhere[0]);
    EXPECT_EQ(dir.Read("GHOUSE.ERR"), "diagnostic\n") << "the line's diagnostic, and only that";
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), onLine ? "" : "diagnostic\n");
  }
  close(savedErr);
  close(fds[0]);
  close(fds[1]);
}

// A GHOUSE.ERR that is another user's link is not the log: the line's diagnostic reaches
// neither the caller nor the file the link aims at.
TEST_F(LinkTest, StandardErrorNeverGoesThroughAPlantedLog) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  testing::TempDir dir;
  testing::InDirectory here(dir.Path());
  dir.Write("elsewhere/target", "untouched\n");
  ASSERT_EQ(symlink(dir.Path("elsewhere/target").c_str(), "GHOUSE.ERR"), 0);
  ASSERT_EQ(lchown("GHOUSE.ERR", 65534, 65534), 0);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  int savedErr = dup(2);
  doorState.useFossil = true;
  doorState.localMode = false;
  dup2(fds[0], 2);
  WithStandardDescriptors(fds[0], fds[0], [&] {
    OpenCallerLink();
    ASSERT_EQ(write(2, "diagnostic\n", 11), 11);
    CloseLink();
  });
  dup2(savedErr, 2);
  close(savedErr);
  EXPECT_EQ(Drain(fds[1]), "") << "nothing reached the caller";
  EXPECT_EQ(dir.Read("elsewhere/target"), "untouched\n");
  close(fds[0]);
  close(fds[1]);
}

// XON/XOFF belongs to a serial port the door drives itself. On the BBS's connection (standard
// input and output with "/FD", or a DOOR32.SYS handle) a pty left with IXON, as a fresh pty is,
// loses it for the call: the caller's 0x13 is a byte like any other and stops nothing.
TEST_F(LinkTest, NoSoftwareFlowControlOnTheBbsConnection) {
  for (bool door32 : {false, true}) {
    SCOPED_TRACE(door32 ? "DOOR32.SYS handle" : "standard input and output");
    ResetDoorState();
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios fresh{}, during{};
    tcgetattr(slave, &fresh);
    ASSERT_NE(fresh.c_iflag & IXON, 0u) << "a fresh pty has IXON";
    doorState.useFossil = true;
    doorState.localMode = false;
    if (door32) {
      doorState.dropFileType = DROP_DOOR32_SYS;
      doorState.bbsConnectionHandle = slave;
    }
    unsigned char key = 0;
    std::string afterStop;
    int sink[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sink), 0);  // standard output when the handle is the line
    WithStandardDescriptors(door32 ? sink[0] : slave, door32 ? sink[0] : slave, [&] {
      OpenCallerLink();
      tcgetattr(slave, &during);
      ASSERT_EQ(write(master, "\x13", 1), 1);
      pollfd p{slave, POLLIN, 0};
      poll(&p, 1, 1000);
      key = ReadByte();
      SendText("still flowing");
      afterStop = Drain(master);
      CloseLink();
      platform::RestoreLine(slave);
    });
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(key, 0x13) << "an ordinary byte from the caller";
    EXPECT_EQ(afterStop, "still flowing");
    for (int fd : {master, slave, sink[0], sink[1]}) close(fd);
  }
}

// A caller's line that takes nothing for a while.
struct HeldUpLine {
  testing::PtyLine pty;   // COM1, the caller holding it with XOFF
  int socket[2] = {-1, -1};  // or a socket whose caller stops reading, with small buffers

  explicit HeldUpLine(bool onSocket) {
    doorState.localMode = false;
    if (!onSocket) {
      doorState.comPort = 1;
      OpenCallerLink();
      ArmCarrierSignal();
      pty.Send("\x13");
      return;
    }
    socketpair(AF_UNIX, SOCK_STREAM, 0, socket);
    int small = 4096;
    setsockopt(socket[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(socket[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    AttachLink(socket[0]);
  }
  ~HeldUpLine() {
    for (int fd : socket)
      if (fd >= 0) close(fd);
  }
  // Lets go (XON, or the caller reads again) and returns what arrives.
  std::string Release() {
    if (socket[1] < 0) {
      pty.Send("\x11");
      return Drain(pty.master);
    }
    return Drain(socket[1]);
  }
};

// A caller who holds the output up runs into the limits of the call like one who stopped
// typing: the inactivity limit (counted from the moment the line stopped taking output) or
// the time left. The call ends with its texts on the local screen only and the drop file
// written back; what was waiting for the caller is dropped.
TEST_F(LinkTest, HeldUpOutputEndsTheCallAtTheLimits) {
  struct Case {
    const char* what;
    bool onSocket;
    int16_t minutesLeft;
    const char* message;
    double atLeast, below;  // seconds from the first send to the end of the call
  };
  // The limit counts from the line's last byte taken. A busy machine's pty can go on taking a
  // few bytes now and then for a while after the send began, and every wait moves the pinned
  // clock on by a second, so the end may come some seconds after 300; never before.
  const Case cases[] = {
      {"XOFF held on COM1", false, 60, "Keyboard timeout after 5.0 minutes . . .", 300, 400},
      {"a socket nobody reads", true, 60, "Keyboard timeout after 5.0 minutes . . .", 300, 400},
      {"XOFF held with 3 minutes left", false, 3, "Sorry, but your time has expired!", 1, 121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::LocalScreen().Reset();
    testing::TempDir dir;
    CallFromDoorSys(dir);
    doorState.programName = "Tilehunt";
    doorState.minutesLeftAtStart = c.minutesLeft;
    doorState.doorStartMinute = MinuteOfDay();
    doorState.inactivitySeconds = 0;
    HeldUpLine line(c.onSocket);
    double start = platform::MonotonicSeconds();
    EXPECT_THROW(SendText(std::string(1 << 20, 'x') + "the end"), ProgramEnd);
    double took = platform::MonotonicSeconds() - start;
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.below);
    std::string screen;
    for (int row = 1; row <= 23; ++row) screen += Row(row) + "\n";
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    EXPECT_NE(screen.find("Thank you for using Tilehunt"), std::string::npos) << "closing texts shown locally";
    EXPECT_NE(dir.Read("DOOR.SYS").find("\r\nJOHN SMITH\r\n"), std::string::npos) << "written back";
    std::string arrived = line.Release();
    EXPECT_EQ(arrived.find("the end"), std::string::npos);
    EXPECT_EQ(arrived.find("Thank you"), std::string::npos);
    EXPECT_EQ(arrived.find(c.message), std::string::npos);
    CloseLink();
    DetachLink();
  }
}

// Runs the body in a child process after the milliseconds (XON from the caller, SIGHUP from
// the BBS) while the test waits in a send.
template <typename Body>
pid_t Later(int milliseconds, Body body) {
  pid_t child = fork();
  if (child == 0) {
    usleep(static_cast<useconds_t>(milliseconds) * 1000);
    body();
    _exit(0);
  }
  return child;
}

// In real time: output held up for a moment goes on when the caller lets go, and SIGHUP
// during the wait ends it at once; after that no send waits on the line again.
TEST_F(LinkTest, HeldUpSendGoesOnWhenReleasedAndStopsAtAHangup) {
  platform::UnpinClock();
  doorState.minutesLeftAtStart = 60;
  doorState.doorStartMinute = MinuteOfDay();
  {
    HeldUpLine line(false);
    pid_t child = Later(300, [&] { line.pty.Send("\x11"); });
    double start = platform::MonotonicSeconds();
    SendText("after XON");
    EXPECT_LT(platform::MonotonicSeconds() - start, 2.0);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Drain(line.pty.master), "after XON");
    EXPECT_FALSE(CarrierSignalRaised());
    CloseLink();
  }
  {
    HeldUpLine line(true);
    pid_t parent = getpid();
    pid_t child = Later(300, [&] { kill(parent, SIGHUP); });
    double start = platform::MonotonicSeconds();
    SendText(std::string(1 << 20, 'x'));
    EXPECT_LT(platform::MonotonicSeconds() - start, 2.0);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(CarrierSignalRaised());
    start = platform::MonotonicSeconds();
    SendText(std::string(1 << 20, 'y'));
    EXPECT_LT(platform::MonotonicSeconds() - start, 0.1) << "a lost line is never waited on";
    DetachLink();
  }
}

}  // namespace
}  // namespace gatehouse
