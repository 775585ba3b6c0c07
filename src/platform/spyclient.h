// The sysop's end of the spy socket: which nodes have a door running, and one node's screen
// kept up to date from what its door sends, with the sysop's keys sent back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/spyprotocol.h"
#include "platform/textscreen.h"

namespace gatehouse::platform {

// The nodes whose door is running, in ascending order. Sockets left by doors that were
// killed are removed on the way.
std::vector<int> ListSpyNodes(const std::string& directory);

class SpyClient {
 public:
  SpyClient() = default;
  ~SpyClient() { Close(); }
  SpyClient(const SpyClient&) = delete;
  SpyClient& operator=(const SpyClient&) = delete;

  // Attaches to the node's door. False with the reason when there is none, or when what
  // listens there belongs to another user.
  bool Connect(const std::string& directory, int node, std::string& why);
  // Leaves the door and its call as they are.
  void Close();
  bool Connected() const { return fd_ >= 0; }
  // Readable when the door sent something or went away; -1 when not connected.
  int Descriptor() const { return fd_; }

  // Takes in what the door sent, without waiting. False once the door has gone (its call
  // ended) or sent something that is not ours; the connection is closed then.
  bool Receive();
  // The door's screen as far as it has arrived, cursor included; blank until the first update.
  const TextScreen& Screen() const { return screen_; }
  // True when Receive brought the first whole screen or a change since the last call.
  bool TakeChanged();

  // One key in the local keyboard's form (a character, or NUL and a PC scan code). False
  // when it is not one key or the door has gone.
  bool SendKey(std::string_view key);

 private:
  bool Apply(const SpyMessage& m);

  int fd_ = -1;
  SpyDecoder in_;
  TextScreen screen_;
  bool greeted_ = false;
  bool changed_ = false;
};

}  // namespace gatehouse::platform
