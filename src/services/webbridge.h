// The web node's server: the page over HTTP and, for each WebSocket, one run of the call
// program (the web node script, which runs the door) on a pair of pipes, the connection's
// frames in and out. One process and one wait serve every caller; the door stays one process
// per call.
#pragma once

#include <string>
#include <vector>

namespace gatehouse::web {

struct BridgeSettings {
  std::string address = "127.0.0.1";
  int port = 8080;
  std::string page;                  // the page's directory
  std::vector<std::string> origins;  // pages elsewhere (a sysop's proxy) that may open calls
  int calls = 64;                    // WebSockets at once, in all
  int callsPerAddress = 8;           // WebSockets at once from one address
  int connectionsPerAddress = 32;    // connections of any kind from one address
  std::vector<std::string> passEnvironment;  // variables the call program gets
  std::vector<std::string> program;  // the call program and its arguments
};

// The heartbeat: a ping to the browser and an empty text message to the page every beat; a
// link from which nothing came for LINK_LOST_MS is lost and its call hung up.
constexpr int HEARTBEAT_MS = 2000;
constexpr int LINK_LOST_MS = 6000;

// Serves until SIGTERM or SIGINT, then hangs up every call and waits for the doors to end.
// Returns the exit status (2 when the page cannot be read or the port not taken).
int RunBridge(const BridgeSettings& settings);

// `tilehunt --web-bridge [--address A] [--port P] --page DIR [--origin LIST] [--calls N]
// [--calls-per-address N] [--pass-env LIST] -- PROGRAM [ARGUMENTS]`.
int RunWebBridge(const std::vector<std::string>& arguments);

}  // namespace gatehouse::web
