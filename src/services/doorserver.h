// The door server: callers of many boards, each board reaching it over RLogin, the caller
// already named by the board. Every connection becomes one door call in a node of its own,
// started the way a BBS starts one: a DOOR.SYS and a configuration file in the node's
// directory, the connection on standard input and output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "services/members.h"
#include "services/rloginhandshake.h"

namespace gatehouse {

constexpr uint16_t DOOR_SERVER_PORT = 5513;
constexpr double HANDSHAKE_SECONDS = 10;

constexpr std::string_view UNKNOWN_BOARD_LINE = "This door server does not know your board.";
constexpr std::string_view BOARD_BUSY_LINE = "All of your board's lines are busy. Please call again later.";
constexpr std::string_view NAME_REFUSED_LINE = "That name cannot be used.";

// What becomes of one connection once its handshake is in.
struct Admission {
  const Member* member = nullptr;  // nullptr: refused
  std::string name;                // the caller's, in the code page
  std::string_view refusal;        // the line the caller is sent when refused
  std::string why;                 // for the log
};

// Which board a connection is from and who the caller is: the connection's local port when it
// is a tunnelled member's (the board's own tag at the start of the server user is then
// dropped, if it is there), otherwise the tag at the start of the server user; the peer's
// address must be in the board's from; the name after the tag follows the guest name rule
// (1 to 25 characters, no control characters), and may not be empty.
Admission Admit(const MemberList& members, const RloginHandshake& handshake, const platform::NetAddress& peer,
                uint16_t localPort);

// `tilehunt --door-server DIR [--port 5513] [--address 127.0.0.1]`: listens there and on each
// tunnelled member's loopback port, and serves every connection in a process of its own.
int RunDoorServer(const std::vector<std::string>& arguments);
// `tilehunt --door-call DIR`: one connection on standard input and output, as a systemd
// socket (Accept=yes) or inetd hands it over.
int RunDoorCall(const std::vector<std::string>& arguments);

}  // namespace gatehouse
