#include "platform/telnet.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/descriptor.h"
#include "platform/wait.h"

namespace gatehouse::platform {
namespace {

using namespace std::string_literals;

// Telnet bytes, spelled out so the cases read like a trace.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe";
const std::string BINARY = "\x00"s, ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f", LINEMODE = "\x22";

// A small write on a fresh socket pair goes in one piece.
bool WriteWhole(int fd, std::string_view bytes) {
  size_t written = 0;
  return !PeerGone(WriteAvailable(fd, bytes, written)) && written == bytes.size();
}

std::string Sub(const std::string& option, const std::string& payload) { return IAC + SB + option + payload + IAC + SE; }

// The door's end and the peer's end of a real connection. What the peer sends is read by
// the door as the line would deliver it, fed to the session, and the session's replies go
// back over the connection.
class TelnetLine : public ::testing::Test {
 protected:
  void SetUp() override { Connect(); }
  void TearDown() override { HangUp(); }

  void Connect() {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    door_ = fds[0];
    peer_ = fds[1];
  }
  void HangUp() {
    if (door_ >= 0) close(door_);
    if (peer_ >= 0) close(peer_);
    door_ = peer_ = -1;
  }

  // The peer sends one write; the door reads it and returns the caller's data in it.
  std::string PeerSends(TelnetSession& session, std::string_view bytes) {
    EXPECT_TRUE(WriteWhole(peer_, bytes));
    std::string received = ReadFrom(door_, bytes.size());
    std::string data = session.Feed(received);
    EXPECT_TRUE(WriteWhole(door_, session.TakeReplies()));
    return data;
  }

  // The peer hangs up after sending; the door reads to the end of the line.
  std::string PeerSendsAndHangsUp(TelnetSession& session, std::string_view bytes) {
    EXPECT_TRUE(WriteWhole(peer_, bytes));
    close(peer_);
    peer_ = -1;
    std::string data;
    char buffer[256];
    for (;;) {
      EXPECT_TRUE(WaitForInputOrTimeout({door_}, 5));
      size_t n = 0;
      if (PeerGone(ReadAvailable(door_, buffer, sizeof buffer, n))) return data;
      data += session.Feed({buffer, n});
    }
  }

  // Everything the door sent back to the peer so far.
  std::string PeerReceives() {
    std::string bytes;
    char buffer[256];
    size_t n = 0;
    while (ReadAvailable(peer_, buffer, sizeof buffer, n) == 0) bytes.append(buffer, n);
    return bytes;
  }

  static std::string ReadFrom(int fd, size_t count) {
    std::string bytes;
    char buffer[256];
    while (bytes.size() < count) {
      if (!WaitForInputOrTimeout({fd}, 5)) break;
      size_t n = 0;
      if (PeerGone(ReadAvailable(fd, buffer, sizeof buffer, n))) break;
      bytes.append(buffer, n);
    }
    return bytes;
  }

  int door_ = -1;
  int peer_ = -1;
};

TEST_F(TelnetLine, OnlyTheCallersBytesReachTheDoor) {
  struct Case {
    std::string sent, data;
  } cases[] = {
      {"a" + IAC + IAC + "b", "a\xff" "b"},
      {"x\r"s + '\0' + "y", "x\ry"},
      {"x\r\ny", "x\ry"},
      {"\r\r\n\n", "\r\r\n"},  // only the byte right after a CR goes
      {"\r"s + '\0' + '\0', "\r"s + '\0'},
      {"\n1" + IAC + "\xf1" + "2" + IAC + "\xf6" + "3", "\n123"},  // NOP and AYT are not keys
      {"k" + IAC + WILL + NAWS + Sub(NAWS, "\x00\x50\x00\x18"s) + "!", "k!"},
      {IAC + DO + ECHO + IAC + DONT + LINEMODE + IAC + WONT + ECHO, ""},
  };
  for (const Case& c : cases) {
    TelnetSession session;
    EXPECT_EQ(PeerSends(session, c.sent), c.data) << testing::PrintToString(c.sent);
  }
}

TEST_F(TelnetLine, AnswersLikeACharacterModeServer) {
  TelnetSession session;
  PeerSends(session, IAC + WILL + NAWS + IAC + WILL + TTYPE + IAC + DO + ECHO + IAC + DO + LINEMODE + IAC + WILL +
                         ECHO + IAC + DO + TTYPE + IAC + WILL + LINEMODE);
  EXPECT_EQ(PeerReceives(), IAC + DO + NAWS + IAC + DO + TTYPE + Sub(TTYPE, "\x01") + IAC + WILL + ECHO + IAC + WONT +
                                LINEMODE + IAC + DONT + ECHO + IAC + WONT + TTYPE + IAC + DONT + LINEMODE);

  EXPECT_EQ(PeerSends(session, Sub(NAWS, "\x00\x84\x00\x32"s) + Sub(TTYPE, "\x00"s + "xterm-256color")), "");
  EXPECT_EQ(session.Width(), 132);
  EXPECT_EQ(session.Height(), 50);
  EXPECT_EQ(session.TerminalType(), "xterm-256color");
  // A width of 255 arrives with its 0xFF doubled.
  PeerSends(session, Sub(NAWS, "\x00"s + IAC + IAC + "\x00\x19"s));
  EXPECT_EQ(session.Width(), 255);
  EXPECT_EQ(session.Height(), 25);
  EXPECT_EQ(PeerReceives(), "");  // nothing to answer to a report
}

TEST_F(TelnetLine, CharacterModeIsAskedOnceAndAgreementEndsIt) {
  TelnetSession session;
  session.StartCharacterMode();
  EXPECT_EQ(session.TakeReplies(), IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + BINARY + IAC + WILL + BINARY);
  // The peer agrees: nothing more is said, or both sides would loop.
  PeerSends(session, IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + BINARY + IAC + DO + BINARY);
  EXPECT_EQ(PeerReceives(), "");
  // A second request for what is already agreed sends nothing either.
  session.StartCharacterMode();
  EXPECT_EQ(session.TakeReplies(), "");
}

TEST_F(TelnetLine, SequencesSplitAcrossReadsAtEveryPosition) {
  const std::string stream = "ab" + IAC + WILL + NAWS + Sub(NAWS, "\x00\x50\x00\x18"s) + "c\r" + '\0' + "d" + IAC +
                             IAC + "e\r\n" + IAC + DO + ECHO + Sub(TTYPE, "\x00"s + "ANSI") + "f";
  TelnetSession whole;
  const std::string wholeData = PeerSends(whole, stream);
  const std::string wholeReplies = PeerReceives();
  ASSERT_EQ(wholeData, "abc\rd\xff" "e\rf");
  ASSERT_EQ(wholeReplies, IAC + DO + NAWS + IAC + WILL + ECHO);

  for (size_t split = 1; split < stream.size(); ++split) {
    TelnetSession session;
    std::string data = PeerSends(session, stream.substr(0, split));
    data += PeerSends(session, stream.substr(split));
    EXPECT_EQ(data, wholeData) << "split at " << split;
    EXPECT_EQ(PeerReceives(), wholeReplies) << "split at " << split;
    EXPECT_EQ(session.Width(), 80) << "split at " << split;
    EXPECT_EQ(session.Height(), 24) << "split at " << split;
    EXPECT_EQ(session.TerminalType(), "ANSI") << "split at " << split;
  }
}

TEST_F(TelnetLine, HangUpInsideASequenceLeaksNothing) {
  struct Case {
    std::string tail, data;
  } cases[] = {
      {IAC, ""}, {IAC + SB, ""}, {IAC + SB + NAWS + "\x00\x50"s, ""}, {IAC + WILL, ""},
      {Sub(NAWS, "\x00\x50"s).substr(0, 5) + IAC, ""}, {"\r", "\r"},
  };
  for (const Case& c : cases) {
    HangUp();
    Connect();
    TelnetSession session;
    EXPECT_EQ(PeerSendsAndHangsUp(session, "hi" + c.tail), "hi" + c.data) << testing::PrintToString(c.tail);
    EXPECT_EQ(session.Width(), 0);
  }
}

TEST_F(TelnetLine, OversizedSubnegotiationIsDroppedWhole) {
  TelnetSession session;
  std::string flood = IAC + SB + NAWS + std::string(20000, 'a') + IAC + SE + "ok";
  std::string data;
  for (size_t at = 0; at < flood.size(); at += 4096) data += PeerSends(session, flood.substr(at, 4096));
  EXPECT_EQ(data, "ok");
  EXPECT_EQ(PeerSends(session, "\r\n1"), "\r1");
}

TEST(TelnetOutput, EveryFFIsDoubledAndRepliesGoFirst) {
  TelnetSession session;
  EXPECT_EQ(session.Encode("a\xff" "b\xff\xff\r\n"), "a\xff\xff" "b\xff\xff\xff\xff\r\n");
  EXPECT_EQ(session.Encode(""), "");
  session.Feed(IAC + DO + SGA);  // answered, but not yet taken
  EXPECT_EQ(session.Encode("\x1b[0m"), IAC + WILL + SGA + "\x1b[0m");
  EXPECT_EQ(session.Encode("x"), "x");
}

TEST(TelnetDecision, ByLineUnlessTheSettingSaysOtherwise) {
  struct Case {
    const char* setting;
    DescriptorKind kind;
    bool dropFileSaysTelnet;
    bool wanted;
  } cases[] = {
      {nullptr, DescriptorKind::TCP_SOCKET, false, true},
      {"", DescriptorKind::TCP_SOCKET, false, true},
      {nullptr, DescriptorKind::TERMINAL, false, false},
      {nullptr, DescriptorKind::PIPE, false, false},
      {nullptr, DescriptorKind::UNIX_SOCKET, false, false},
      {nullptr, DescriptorKind::UNIX_SOCKET, true, true},
      {"off", DescriptorKind::TCP_SOCKET, true, false},
      {"OFF", DescriptorKind::TCP_SOCKET, false, false},
      {"on", DescriptorKind::PIPE, false, true},
      {"On", DescriptorKind::TERMINAL, false, true},
      {"yes", DescriptorKind::TCP_SOCKET, false, true},  // not understood: by the line
      {"yes", DescriptorKind::PIPE, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TelnetWanted(ParseTelnetSetting(c.setting), c.kind, c.dropFileSaysTelnet), c.wanted)
        << (c.setting ? c.setting : "(unset)") << " " << static_cast<int>(c.kind);
  EXPECT_EQ(ParseTelnetSetting("yes"), TelnetSetting::INVALID);
}

}  // namespace
}  // namespace gatehouse::platform
