// The sysop's window on a node from another terminal: the door offers its local screen and
// keyboard on a Unix-domain socket, one per node, that only the same user (or root) may
// attach to. The caller never reaches it.
#pragma once

#include <sys/types.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/spyprotocol.h"
#include "platform/textscreen.h"

namespace gatehouse::platform {

// Where the sockets live: GATEHOUSE_SPY_DIR, otherwise "spy" in the door's working directory.
std::string SpyDirectory();
// "<directory>/node<N>.sock".
std::string SpySocketPath(const std::string& directory, int node);

// What is at a socket path. A socket nobody listens on any more (its door was killed) is
// removed on the way and reported as ABSENT.
enum class SpyProbe { ABSENT, LIVE, NOT_A_SOCKET, UNREACHABLE };
SpyProbe ProbeSpySocket(const std::string& path);

class SpyServer {
 public:
  // More viewers than this on one node are turned away.
  static constexpr size_t MAX_VIEWERS = 16;
  // Keys typed on viewers that the door has not read yet; more are dropped, as a full PC
  // keyboard buffer would.
  static constexpr size_t MAX_KEYS = 64;

  SpyServer();
  ~SpyServer();
  SpyServer(const SpyServer&) = delete;
  SpyServer& operator=(const SpyServer&) = delete;

  // Listens on the node's socket, making the directory (owner only) when it is missing.
  // False with the reason when it can not: the directory is unsafe or not ours, another
  // live door holds the node's socket, a system call failed. The door carries on without.
  bool Start(const std::string& directory, int node, std::string& why);
  // Lets every viewer go and removes the socket. Safe to call more than once.
  void Stop();
  bool Listening() const { return listener_ >= 0; }
  const std::string& SocketPath() const { return path_; }

  // One descriptor for the door's poll(): readable when a viewer knocks, types, leaves, or
  // can take what it is owed. Whoever waits on it must call Service (or ReadKey) after the
  // wait. -1 when not listening. With nobody watching only the listening socket is behind it.
  int Descriptor() const { return poller_; }
  // True while the listening socket is left alone for a second (see Accept).
  bool ListenerPaused() const { return listenerPausedAt_ >= 0; }
  // Without waiting: takes in viewers who knock (a peer of another user is dropped at
  // once), reads their keys, lets go of viewers that left, and sends on what a slow viewer
  // could not take before.
  void Service();
  // Sends every viewer the cells that differ from what it has, and the cursor when it
  // moved; a new viewer gets the whole screen. Returns at once when nobody watches or
  // nothing changed. Never blocks: a viewer that can not take an update now gets, once it
  // can, the difference from what it has.
  void Publish(const TextScreen& screen);
  // The next key a viewer typed, in the local keyboard's form ("" when none, a character,
  // or NUL followed by the PC scan code). Services the socket first when none is waiting.
  std::string ReadKey();

  size_t ViewerCount() const { return viewers_.size(); }

 private:
  struct Viewer;

  void Accept();
  void Read(Viewer& viewer);
  void Flush(Viewer& viewer);
  void Watch(Viewer& viewer, bool wantWrite);
  void DropGone();

  int listener_ = -1;
  int poller_ = -1;
  std::string path_;
  dev_t device_ = 0;  // the socket file we made, so Stop never removes another door's
  ino_t inode_ = 0;
  std::vector<std::unique_ptr<Viewer>> viewers_;
  std::deque<std::string> keys_;
  const TextScreen* published_ = nullptr;
  uint64_t publishedGeneration_ = 0;
  bool owed_ = false;  // some viewer has not got the screen as last published
  double listenerPausedAt_ = -1;  // out of descriptors: knocks wait a while
};

}  // namespace gatehouse::platform
