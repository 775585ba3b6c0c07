#include "door/link.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "door/doorstate.h"
#include "door/errors.h"
#include "fixtures.h"
#include "platform/console.h"
#include "platform/wait.h"
#include "ptyline.h"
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

TEST_F(LinkTest, InputPollEndsCallWhenCallerHangsUp) {
  ConnectCaller();
  CallerTypes("ab");
  CallerHangsUp();
  EXPECT_THROW(GetInput({.maxLength = 10}), ProgramEnd);
  ExpectCarrierLostScreen();
}

TEST_F(LinkTest, CarrierLostScreenOnlyWithLocalDisplayOn) {
  ConnectCaller();
  doorState.localDisplay = 0;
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
  doorState.localMode = 0;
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
  doorState.useFossil = 1;
  doorState.localMode = 0;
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
  doorState.useFossil = 1;
  doorState.localMode = 0;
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

}  // namespace
}  // namespace gatehouse
