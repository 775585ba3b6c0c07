// The boards a door server serves: DIR/members.cfg, one board a line, and the rules of a
// board's tag (how it is written, and how a caller's login names it). A league or any other
// service that names boards uses the same rules from here.
//
//   # tag  from             nodes  minutes  board name                [port=NNNN] [charset=X]
//   TH     127.0.0.1/32     4      60       The Test Board
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tcplisten.h"

namespace gatehouse {

constexpr size_t BOARD_TAG_LIMIT = 8;
constexpr int MEMBER_NODES_LIMIT = 999;
constexpr int MEMBER_MINUTES_LIMIT = 1440;
constexpr size_t BOARD_NAME_LIMIT = 60;

struct AddressPrefix {
  platform::NetAddress address;
  int bits = 128;  // of the 16 bytes; an IPv4 prefix counts its 96 mapped bits too
};

struct Member {
  std::string tag;  // as the file writes it; matched without regard to case
  std::vector<AddressPrefix> from;
  int nodes = 0;
  int minutes = 0;
  std::string boardName;
  uint16_t port = 0;  // a tunnelled board's own loopback port; 0: the server's port
  std::string charset = "cp437";
};

struct MemberList {
  std::vector<Member> members;
  std::vector<std::string> errors;  // "line N: why", one for each line not taken
};

// Blank lines and # comments are skipped; a line that breaks a rule is left out and named
// in errors. Tags and tunnel ports are each one board's.
MemberList ParseMembers(std::string_view text);

// A tag: 1 to BOARD_TAG_LIMIT letters and digits.
bool ValidBoardTag(std::string_view tag);
// How much of text a board's tag takes at its start, in any case, with or without square
// brackets ("[TH]ann", "THann", "thann"); 0 when text does not start with it.
size_t BoardTagLength(std::string_view text, std::string_view tag);
// The member whose tag starts text (the longest, where one tag starts another); nullptr when
// none does. Tunnelled members count only when tunnelled is true.
const Member* MemberByTag(const MemberList& list, std::string_view text, bool tunnelled = false);
// A tunnelled member by its port; nullptr when the port is none's.
const Member* MemberByPort(const MemberList& list, uint16_t port);
// Whether the address is in one of the member's from prefixes.
bool MemberAllows(const Member& member, const platform::NetAddress& address);
// Every member's nodes together: the most callers the server has at once.
int TotalNodes(const MemberList& list);

}  // namespace gatehouse
