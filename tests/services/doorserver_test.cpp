/*
 * Checks how a caller gets into the door server. ParseMembers turns the member list into boards
 * and named errors, ParseRloginHandshake reads the fields a client sends first, and Admit puts the
 * two together with the caller's address and the local port to give a board and a user name, or a
 * refusal. The tests are tables of cases, and those for Admit use the same sample list that the
 * parsing test checks.
 */
#include "services/doorserver.h"

#include <gtest/gtest.h>

#include <string>

#include "services/members.h"
#include "services/rloginhandshake.h"

namespace gatehouse {
namespace {

using namespace std::string_literals;

// The issue's own example, a tunnelled board and a board whose tag starts another's.
const std::string MEMBERS =
    "# tag  from             nodes  minutes  board name\r\n"
    "TH     127.0.0.1/32     4      60       The Test Board\r\n"
    "DEMO   192.0.2.0/24     2      30       Demo BBS\r\n"
    "\n"
    "   # an indented comment\n"
    "THE    10.1.0.0/16,2001:db8::/32  1  15  The  Other   Board  charset=utf8\n"
    "Tun    127.0.0.1        1      45       Far Away BBS port=5531\n";

// For addresses written in the tests themselves: value() throws on text that does not parse, so a
// mistyped case fails loudly.
platform::NetAddress Address(const char* text) { return platform::ParseNetAddress(text).value(); }

TEST(Members, TheFileAsWrittenGivesEveryBoard) {
  MemberList list = ParseMembers(MEMBERS);
  // The message after << is evaluated just when the check fails, and then there is a first error
  // to show.
  EXPECT_TRUE(list.errors.empty()) << list.errors.front();
  // Seven lines give four boards: the heading, the blank line and the indented comment count for
  // nothing.
  ASSERT_EQ(list.members.size(), 4u);
  const Member& th = list.members[0];
  EXPECT_EQ(th.tag, "TH");
  EXPECT_EQ(th.nodes, 4);
  EXPECT_EQ(th.minutes, 60);
  EXPECT_EQ(th.boardName, "The Test Board");
  EXPECT_EQ(th.charset, "cp437");
  EXPECT_EQ(th.port, 0);
  const Member& the = list.members[2];
  // Runs of blanks inside the name are kept, but the blanks before charset= are not part of it.
  EXPECT_EQ(the.boardName, "The  Other   Board");
  EXPECT_EQ(the.charset, "utf8");
  EXPECT_EQ(list.members[3].port, 5531);
  EXPECT_EQ(TotalNodes(list), 8);

  struct Case {
    const char* address;
    size_t member;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", 0, true},      {"127.0.0.2", 0, false},    {"::ffff:127.0.0.1", 0, true},
      {"192.0.2.200", 1, true},    {"192.0.3.1", 1, false},    {"10.1.255.9", 2, true},
      {"10.2.0.1", 2, false},      {"2001:db8:1::5", 2, true}, {"2001:db9::1", 2, false},
      {"::1", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(MemberAllows(list.members[c.member], Address(c.address)), c.allowed);
  }
}

TEST(Members, ABrokenLineIsLeftOutAndNamed) {
  struct Case {
    const char* line;
    const char* why;
  } cases[] = {
      {"TH 127.0.0.1 4 60", "needs a tag"},
      {"T-H 127.0.0.1 4 60 Board", "letters and digits"},
      {"TOOLONGTAG 127.0.0.1 4 60 Board", "letters and digits"},
      {"TH 127.0.0.300 4 60 Board", "from is"},
      {"TH 127.0.0.1/33 4 60 Board", "from is"},
      {"TH 127.0.0.1,,10.0.0.1 4 60 Board", "from is"},
      {"TH 127.0.0.1 0 60 Board", "nodes"},
      {"TH 127.0.0.1 four 60 Board", "nodes"},
      {"TH 127.0.0.1 4 1441 Board", "minutes"},
      {"TH 127.0.0.1 4 60 Board port=70000", "port="},
      {"TH 127.0.0.1 4 60 Board charset=latin1", "charset="},
      {"TH 127.0.0.1 4 60 Bo\x1b[2Jard", "control character"},
      {"th 10.0.0.1 1 5 Same Tag", "already a member's"},
      {"XY 10.0.0.1 1 5 Same Port port=5531", "already TQ's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MemberList list = ParseMembers("TH 127.0.0.1 4 60 First\nTQ ::1 1 5 Tunnel port=5531\n" + std::string(c.line) + "\n");
    EXPECT_EQ(list.members.size(), 2u);
    ASSERT_EQ(list.errors.size(), 1u);
    EXPECT_EQ(list.errors[0].rfind("line 3: ", 0), 0u) << list.errors[0];
    EXPECT_NE(list.errors[0].find(c.why), std::string::npos) << list.errors[0];
  }
}

TEST(RloginHandshake, BoundedAndWithoutControlBytes) {
  // A zero byte, then three fields that each end in a zero: here an empty one, the server user and
  // the terminal. The s suffix keeps the zeros in the string. The first nine bytes stop just
  // before the zero that closes [TH]ann, which makes the case cut short.
  const std::string plink = "\0\0[TH]ann\0xterm/38400\0"s;
  struct Case {
    const char* what;
    std::string bytes;
    HandshakeStatus status;
    const char* serverUser;
  } cases[] = {
      {"a BBS's module", "\0ann\0[TH]ann\0/\0"s, HandshakeStatus::COMPLETE, "[TH]ann"},
      {"plink, and keys after it", plink + "1\r", HandshakeStatus::COMPLETE, "[TH]ann"},
      {"cut short", plink.substr(0, 9), HandshakeStatus::INCOMPLETE, ""},
      {"nothing yet", "", HandshakeStatus::INCOMPLETE, ""},
      {"no zero byte first", "x\0ann\0/\0"s, HandshakeStatus::MALFORMED, ""},
      {"a control byte", "\0\0TH\x1b[2J\0/\0"s, HandshakeStatus::MALFORMED, ""},
      {"a field too long", "\0"s + std::string(RLOGIN_FIELD_LIMIT + 1, 'a'), HandshakeStatus::MALFORMED, ""},
      {"a field at the limit", "\0\0"s + std::string(RLOGIN_FIELD_LIMIT, 'a') + "\0/\0"s, HandshakeStatus::COMPLETE,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RloginHandshake h;
    EXPECT_EQ(ParseRloginHandshake(c.bytes, h), c.status);
    if (c.status != HandshakeStatus::COMPLETE) continue;
    // An empty string here means the user is not compared, as for the field at the limit.
    if (*c.serverUser) {
      EXPECT_EQ(h.serverUser, c.serverUser);
    }
    // The length covers the handshake alone, so that keys sent right behind it are not lost:
    // plink's 22 bytes followed by 1 and CR still give 22.
    EXPECT_EQ(h.length, c.bytes.size() - (c.bytes.ends_with("1\r") ? 2 : 0));
  }
}

TEST(Admit, TheTagOrTheTunnelsPortDecidesTheBoard) {
  MemberList list = ParseMembers(MEMBERS);
  struct Case {
    const char* what;
    const char* serverUser;
    const char* from;
    uint16_t localPort;
    const char* board;  // nullptr: refused
    // The caller's name when a board is expected, otherwise the refusal text. THEbob begins with
    // both TH and THE, and the longer tag wins. On port 5531 the port has already chosen Tun, so
    // [TH] is not read as a tag and stays in the name.
    const char* nameOrLine;
  } cases[] = {
      {"brackets", "[TH]ann", "127.0.0.1", 5513, "TH", "ann"},
      {"no brackets, any case", "thAnn Lee", "127.0.0.1", 5513, "TH", "Ann Lee"},
      {"the longest tag", "THEbob", "10.1.2.3", 5513, "THE", "bob"},
      {"the longest tag in brackets", "[the]bob", "2001:db8::7", 5513, "THE", "bob"},
      {"an unknown tag", "[XX]ann", "127.0.0.1", 5513, nullptr, "This door server does not know your board."},
      {"the wrong address", "DEMOann", "127.0.0.1", 5513, nullptr, "This door server does not know your board."},
      {"a tunnelled board's tag on the server's port", "Tunann", "127.0.0.1", 5513, nullptr,
       "This door server does not know your board."},
      {"the tunnel's port, with its tag", "[TUN]ann", "127.0.0.1", 5531, "Tun", "ann"},
      {"the tunnel's port, another tag is only a name", "[TH]ann", "127.0.0.1", 5531, "Tun", "[TH]ann"},
      {"no name after the tag", "[TH]", "127.0.0.1", 5513, nullptr, "That name cannot be used."},
      {"blanks only", "[TH]   ", "127.0.0.1", 5513, nullptr, "That name cannot be used."},
      {"25 characters", "[TH]abcdefghijklmnopqrstuvwxy", "127.0.0.1", 5513, "TH", "abcdefghijklmnopqrstuvwxy"},
      {"26 characters", "[TH]abcdefghijklmnopqrstuvwxyz", "127.0.0.1", 5513, nullptr, "That name cannot be used."},
      {"UTF-8 becomes the code page", "[TH]J\xc3\xb6rn", "127.0.0.1", 5513, "TH", "J\x94rn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RloginHandshake h;
    h.serverUser = c.serverUser;
    Admission a = Admit(list, h, Address(c.from), c.localPort);
    if (!c.board) {
      EXPECT_EQ(a.member, nullptr);
      EXPECT_EQ(a.refusal, c.nameOrLine);
      // The caller is told the same line for an unknown tag and a wrong address; the reason is
      // kept apart in why.
      EXPECT_FALSE(a.why.empty());
      continue;
    }
    ASSERT_NE(a.member, nullptr) << a.why;
    EXPECT_EQ(a.member->tag, c.board);
    EXPECT_EQ(a.name, c.nameOrLine);
  }
}

}  // namespace
}  // namespace gatehouse
