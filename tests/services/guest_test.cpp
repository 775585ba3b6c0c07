/*
 * Checks the guest's way into the door: the rules for a typed name, the DOOR.SYS written for a
 * guest, and the question AskGuestName puts to the caller. The question is tested over a socket
 * pair in a single thread: the test types first, the bytes wait in the socket, and what was sent
 * back is read once the call returns. Tests of the idle limit pin the clock.
 */
#include "services/guest.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/doorstate.h"
#include "door/call.h"
#include "dropfiles/family.h"
#include "dropfiles/doorsys.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "tempdir.h"

namespace gatehouse {
namespace {

TEST(GuestName, TrimsRefusesAndDefaults) {
  struct {
    const char* name;
    std::string typed;
    std::optional<std::string> expected;
  } cases[] = {
      {"blanks around trimmed, inside kept", "  Ann  Lee ", "Ann  Lee"},
      {"empty keeps the guest's name", "", "GUEST CALLER"},
      {"blanks only keep it too", "   ", "GUEST CALLER"},
      {"25 characters", std::string(25, 'x'), std::string(25, 'x')},
      {"26 refused", std::string(26, 'x'), std::nullopt},
      {"a control byte refused", "An\x1bn", std::nullopt},
      {"DEL refused", "Ann\x7f", std::nullopt},
      {"code-page letters kept", "J\x81rgen", "J\x81rgen"},
  };
  for (const auto& c : cases) EXPECT_EQ(GuestName(c.typed), c.expected) << c.name;
  // This one takes UTF-8: the two bytes of the u with dots become the single code-page byte 81.
  // The euro sign has no place in the code page and leaves nothing behind, and the blank before it
  // is trimmed.
  EXPECT_EQ(GuestNameFromText("J\xc3\xbcrgen \xe2\x82\xac"), "J\x81rgen");
  EXPECT_EQ(GuestNameFromText("x\x1b[31m"), std::nullopt);
}

TEST(GuestDoorSys, IsADoorSysTheDoorReads) {
  testing::TempDir dir;
  WriteGuestDoorSys(dir.Path("DOOR.SYS"), 7, "J\x81rgen");
  // The door's state is global, so what earlier tests left in it must go before the file is read.
  ResetDoorState();
  CallDropFile().path = dir.Path("DOOR.SYS");
  ReadDropFile(DROP_DOOR_SYS, CallDropFile().path, doorState, CallDropFile());
  EXPECT_EQ(doorState.userName, "J\x81rgen");
  EXPECT_EQ(doorState.nodeNumber, 7);
  EXPECT_EQ(doorState.minutesLeftAtStart, 60);
  EXPECT_TRUE(doorState.ansiGraphics);
}

// The service's question on one end of a socket pair; the test is the caller's terminal.
class AskGuestNameTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
  void TearDown() override {
    close(fds_[0]);
    // The hang-up test closes this end itself and sets it to -1, so that it is not closed twice.
    if (fds_[1] >= 0) close(fds_[1]);
    unsetenv("GATEHOUSE_TELNET");
    unsetenv("GATEHOUSE_CHARSET");
    platform::UnpinClock();
  }
  void Type(std::string_view bytes) { ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Takes what is waiting and stops at an empty socket instead of blocking.
  std::string Seen() {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }
  // Real waits are short; the idle test pins the clock and waits the door's 300 seconds.
  GuestAnswer Ask(std::string& name, double idle = 5) { return AskGuestName(fds_[0], fds_[0], idle, name); }
  int fds_[2] = {-1, -1};
};

TEST_F(AskGuestNameTest, TakesKeysAsTheDoorDoes) {
  struct {
    const char* name;
    const char* charset;
    std::string typed;
    std::string expected;
    // In the first case DEL wipes the x, the two escape sequences add nothing, and BS turns Lee
    // into Le before the o, so the name is Ann  Leo once its last blank is trimmed. Each erasure
    // is echoed as back, blank, back.
    std::string echo;  // what the caller sees after the prompt
  } cases[] = {
      {"DEL and BS erase, sequences type nothing", "", "Annx\x7f\x1b[A\x1bOP  Lee\bo \r", "Ann  Leo",
       "Annx\b \b  Lee\b \bo \r\n"},
      {"UTF-8 letters echoed as typed", "", "J\xc3\xbcrgen\r", "J\x81rgen", "J\xc3\xbcrgen\r\n"},
      {"code-page letters echoed as typed", "cp437", "J\x81rgen\r", "J\x81rgen", "J\x81rgen\r\n"},
      {"past 25 characters a beep", "", std::string(27, 'z') + "\r", std::string(25, 'z'),
       std::string(25, 'z') + "\a\a\r\n"},
      {"ENTER alone keeps the guest's name", "", "  \r", "GUEST CALLER", "  \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("GATEHOUSE_CHARSET", c.charset, 1);
    Type(c.typed);
    std::string name;
    EXPECT_EQ(Ask(name), GuestAnswer::NAMED);
    EXPECT_EQ(name, c.expected);
    std::string seen = Seen();
    size_t prompt = seen.find("): ");
    ASSERT_NE(prompt, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(prompt + 3), c.echo);
  }
}

TEST_F(AskGuestNameTest, SpeaksTelnetWhenAsked) {
  setenv("GATEHOUSE_TELNET", "on", 1);
  // The client's answers and offers, then the name; none of the negotiation is a key.
  const char client[] = "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0" "Bo\r\n";
  // The length is given because the window size holds a zero byte, where a plain C string would
  // end; the 1 leaves out the closing zero.
  Type(std::string_view(client, sizeof client - 1));
  std::string name;
  EXPECT_EQ(Ask(name), GuestAnswer::NAMED);
  EXPECT_EQ(name, "Bo");
  std::string seen = Seen();
  EXPECT_EQ(seen.substr(0, 3), "\xff\xfb\x01") << "asks for character mode first";
}

TEST_F(AskGuestNameTest, EndsOnIdleAndOnHangUp) {
  platform::PinClock({2026, 12, 20, 10, 0, 0});
  std::string name;
  EXPECT_EQ(Ask(name, 300), GuestAnswer::TIMED_OUT);
  EXPECT_NE(Seen().find("Keyboard timeout after 5.0 minutes"), std::string::npos);
  platform::UnpinClock();
  // A name without ENTER does not count: the end of the line gives GONE and not NAMED.
  Type("Ann");
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_EQ(Ask(name), GuestAnswer::GONE);
}

// A guest who types on without reading what comes back: once the line has taken nothing for
// the idle limit, the guest counts as gone instead of holding the service's process.
TEST_F(AskGuestNameTest, EndsWhenTheGuestStopsReading) {
  platform::PinClock({2026, 12, 20, 10, 0, 0});
  // A small send buffer fills soon with beeps that nobody reads, which brings the service to the
  // point where it cannot write.
  int small = 4096;
  setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  std::string keys(1 << 17, 'z');  // each past the 25th answered by a beep
  // The socket may take just part of the 131072 keys without blocking; more than 32768 are enough
  // here.
  ASSERT_GT(send(fds_[1], keys.data(), keys.size(), MSG_DONTWAIT), 1 << 15);
  std::string name;
  double start = platform::MonotonicSeconds();
  EXPECT_EQ(Ask(name, 300), GuestAnswer::GONE);
  // Tells the idle limit apart from a write that failed at once, which would also end in GONE.
  EXPECT_GT(platform::MonotonicSeconds() - start, 300);
}

}  // namespace
}  // namespace gatehouse
