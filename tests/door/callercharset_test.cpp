/*
 * Follows the caller's character set from GATEHOUSE_CHARSET to the bytes on the wire. Reading the
 * variable fixes a setting, SendText and GetInput then convert between code page 437 and UTF-8,
 * and with auto ProbeTerminal decides by asking the caller's terminal. The result is kept between
 * reads, so the fixtures forget it before a new value. For the probe, a thread on a socket pair
 * plays the terminal.
 */
#include "door/callercharset.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/doorstate.h"
#include "door/call.h"
#include "door/link.h"
#include "door/probe.h"
#include "fixtures.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "terminal/input.h"

namespace gatehouse {
namespace {

// Null removes the variable, which keeps unset apart from set but empty.
void SetCharsetVariable(const char* value) {
  if (value)
    setenv("GATEHOUSE_CHARSET", value, 1);
  else
    unsetenv("GATEHOUSE_CHARSET");
}

class CallerCharsetTest : public testing::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ForgetCallerCharset();
  }
  // The variable and the remembered charset belong to the whole process; left behind, they would
  // reach the next test.
  void TearDown() override {
    SetCharsetVariable(nullptr);
    ForgetCallerCharset();
    DoorTest::TearDown();
  }
  // Forgetting comes first: ReadCallerCharset keeps a charset it has already read and would ignore
  // the new value.
  void Read(const char* value) {
    ForgetCallerCharset();
    SetCharsetVariable(value);
    ReadCallerCharset();
  }
};

TEST_F(CallerCharsetTest, SettingFromTheEnvironment) {
  struct Case {
    const char* value;
    CharsetSetting setting;
    Charset charset;
    std::string message;  // row 12 of the local screen
  };
  const std::string bad = " is not cp437, utf8 or auto: using cp437";
  // Letter case does not matter but a trailing blank does; of 26 letters the message shows the
  // first 16 and three dots.
  const std::vector<Case> cases = {
      {nullptr, CharsetSetting::CP437, Charset::CP437, ""},
      {"", CharsetSetting::CP437, Charset::CP437, ""},
      {"CP437", CharsetSetting::CP437, Charset::CP437, ""},
      {"utf8", CharsetSetting::UTF8, Charset::UTF8, ""},
      {"UTF-8", CharsetSetting::UTF8, Charset::UTF8, ""},
      // Code page 437 until the caller's terminal has answered.
      {"Auto", CharsetSetting::AUTO, Charset::CP437, ""},
      {"latin1", CharsetSetting::CP437, Charset::CP437, "GATEHOUSE_CHARSET=latin1" + bad},
      {"utf8 ", CharsetSetting::CP437, Charset::CP437, "GATEHOUSE_CHARSET=utf8 " + bad},
      // Controls in the value must not reach the local screen's interpreter; a long value is cut.
      {"a\x1b[2Jb", CharsetSetting::CP437, Charset::CP437, "GATEHOUSE_CHARSET=a?[2Jb" + bad},
      {"abcdefghijklmnopqrstuvwxyz", CharsetSetting::CP437, Charset::CP437,
       "GATEHOUSE_CHARSET=abcdefghijklmnop..." + bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    platform::LocalScreen().Reset();
    Read(c.value);
    EXPECT_EQ(CallerCharsetSetting(), c.setting);
    EXPECT_EQ(CallerCharset(), c.charset);
    // A blank row gives npos, and npos + 1 wraps to 0, so a row without a message compares as the
    // empty text.
    std::string row = platform::LocalScreen().RowText(12);
    EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.message);
  }
}

TEST_F(CallerCharsetTest, ReadOncePerCall) {
  Read("utf8");
  SetCharsetVariable("cp437");
  ReadCallerCharset();
  EXPECT_EQ(CallerCharset(), Charset::UTF8);
}

// The door's stream split where a sequence is open: the encoder keeps it whole across sends.
TEST_F(CallerCharsetTest, SendTextEncodesForTheCaller) {
  // One break falls inside 44, the other between ESC and its bracket. Control sequences and the
  // line end pass unchanged, while 0x10 outside them is a picture character and becomes three
  // bytes in UTF-8.
  const std::vector<std::string> sends = {"\x1b[5;10f\x1b[1;37;4", "4m\xc9\xcd\xbb\x1b", "[0m\x10\xb1\r\n"};
  struct Case {
    const char* value;
    std::string received;
  };
  const std::vector<Case> cases = {
      {nullptr, "\x1b[5;10f\x1b[1;37;44m\xc9\xcd\xbb\x1b[0m\x10\xb1\r\n"},
      {"utf8", "\x1b[5;10f\x1b[1;37;44m\u2554\u2550\u2557\x1b[0m\u25ba\u2592\r\n"},
  };
  ConnectCaller();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    Read(c.value);
    for (const std::string& s : sends) SendText(s);
    EXPECT_EQ(CallerBytes(), c.received);
  }
}

TEST_F(CallerCharsetTest, Utf8CallersLettersAreTypedAsCodePageLetters) {
  Read("utf8");
  ConnectCaller();
  doorState.minutesLeftAtStart = doorState.minutesLeft = 999;
  doorState.doorStartMinute = doorState.logonMinute = 600;
  // "é", "a", "ü" and "€" as a UTF-8 terminal sends them: the letters become their code-page
  // bytes and go back in UTF-8; the euro sign has no letter and is dropped.
  CallerTypes("\xc3\xa9" "a\xc3\xbc\xe2\x82\xac\r");
  EXPECT_EQ(GetInput({}), "\x82" "a\x81");
  std::string sent = CallerBytes();
  EXPECT_NE(sent.find("\xc3\xa9"), std::string::npos) << sent;
  EXPECT_NE(sent.find("\xc3\xbc"), std::string::npos) << sent;
  // 0x82 is é in code page 437 and also the middle byte of the euro sign (E2 82 AC), so its
  // absence shows that neither was echoed raw.
  EXPECT_EQ(sent.find('\x82'), std::string::npos) << sent;
}

// The caller's terminal on the other end of a socket pair, answering each cursor-position
// request with the next prepared reply. The probe waits on the real clock.
class AutoCharsetTest : public CallerCharsetTest {
 protected:
  void SetUp() override {
    CallerCharsetTest::SetUp();
    platform::UnpinClock();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    AttachLink(fds_[0]);
    doorState.localMode = false;
    doorState.ansiActive = false;
    doorState.escChar = "\x1b";
  }
  // The thread still uses fds_[1], so it is joined before the descriptors close, and the link lets
  // go of fds_[0] before that is closed.
  void TearDown() override {
    StopTerminal();
    DetachLink();
    close(fds_[0]);
    close(fds_[1]);
    CallerCharsetTest::TearDown();
  }
  void RunTerminal(std::vector<std::string> replies) {
    terminal_ = std::thread([this, replies] {
      size_t answered = 0;
      char buf[256];
      pollfd p{fds_[1], POLLIN, 0};
      for (;;) {
        // While running, the 50 ms timeout lets the thread notice stop_; once stopped, it polls
        // without waiting and ends when nothing is ready.
        int ready = poll(&p, 1, stop_ ? 0 : 50);
        if (ready <= 0) {
          if (stop_) return;
          continue;
        }
        ssize_t n = read(fds_[1], buf, sizeof buf);
        if (n <= 0) return;
        seen_.append(buf, static_cast<size_t>(n));
        size_t requests = 0;
        // Counts in everything seen so far, since a request can arrive split over two reads;
        // answered keeps a reply from going out twice. With two requests seen and one answered,
        // replies[1] is sent; past the last reply the terminal stays silent.
        for (size_t at = seen_.find("\x1b[6n"); at != std::string::npos; at = seen_.find("\x1b[6n", at + 1))
          ++requests;
        for (; answered < requests && answered < replies.size(); ++answered) {
          ssize_t w = write(fds_[1], replies[answered].data(), replies[answered].size());
          (void)w;
        }
      }
    });
  }
  // Everything the door sent has reached the socket by now: the terminal reads it and ends.
  void StopTerminal() {
    stop_ = true;
    if (terminal_.joinable()) terminal_.join();
  }
  int fds_[2] = {-1, -1};
  std::thread terminal_;
  std::atomic<bool> stop_ = false;
  // Filled by the terminal's thread without a lock: touch it only before RunTerminal or after
  // StopTerminal has joined.
  std::string seen_;
};

TEST_F(AutoCharsetTest, ProbeDecidesAndErasesItsTraces) {
  const std::string ask = "\x1b[6n";
  // The three bytes are one line-drawing character in UTF-8 and three characters in code page 437,
  // so from column 1 the cursor ends in column 2 or 4. The three blanks of erase cover both.
  const std::string probe = "\x1b[1;1f\xe2\x94\xbc\x1b[6n";
  const std::string erase = "\x1b[1;1f   \x1b[1;1f";
  struct Case {
    const char* name;
    const char* value;
    std::vector<std::string> replies;
    bool ansiActive;
    Charset charset;
    std::string seen;
  };
  const std::vector<Case> cases = {
      {"a UTF-8 terminal moves one column; the cursor goes back where it was", "auto",
       {"\x1b[7;33R", "\x1b[1;2R"}, true, Charset::UTF8, ask + probe + erase + "\x1b[7;33f"},
      {"a code-page terminal shows three characters", "auto", {"\x1b[7;33R", "\x1b[1;4R"}, true, Charset::CP437,
       ask + probe + erase + "\x1b[7;33f"},
      {"keys typed before the answer, one of them an R", "auto", {"\x1b[7;33R", "xR\xc3\xa9\x1b[1;2R"}, true,
       Charset::UTF8, ask + probe + erase + "\x1b[7;33f"},
      {"no answer to the second question keeps code page 437", "auto", {"\x1b[7;33R"}, true, Charset::CP437,
       ask + probe + erase + "\x1b[7;33f"},
      {"an unreadable first answer: the cursor stays at the top left", "auto", {"\x1b[R", "\x1b[1;2R"}, true,
       Charset::UTF8, ask + probe + erase},
      {"a terminal without ANSI is not asked", "auto", {}, false, Charset::CP437, ask + ask},
      {"utf8 asks nothing more", "utf8", {"\x1b[7;33R"}, true, Charset::UTF8, ask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetCallerCharset();
    SetCharsetVariable(c.value);
    // ProbeTerminal has to turn this on itself; a true left by the case before would hide a
    // failure.
    doorState.ansiActive = false;
    stop_ = false;
    seen_.clear();
    RunTerminal(c.replies);
    ProbeTerminal();
    StopTerminal();
    EXPECT_EQ(doorState.ansiActive, c.ansiActive);
    EXPECT_EQ(CallerCharset(), c.charset);
    EXPECT_EQ(seen_, c.seen);
    EXPECT_FALSE(InputWaiting());  // the answers and typed-ahead keys are gone
  }
}

}  // namespace
}  // namespace gatehouse
