// The node a service's caller gets: the first of the door directory's node<N>/lock files that
// no running call holds. The lock is held by the call's door for as long as it runs (the
// descriptor passes into it), so a node is free again the moment its door ends, however it
// ends. Every service takes its nodes this way: the telnet service, the web node and the door
// server, which limits each board's lines with the same kind of lock.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gatehouse {

struct Claim {
  int number = 0;  // 1 to count; 0 when every one was held
  int fd = -1;     // holds the lock
};

// Tries lockPath(1) ... lockPath(count) in order and keeps the first it can lock.
Claim ClaimFirstFree(int count, const std::function<std::string(int)>& lockPath);
// node<N>/lock, in the door's directory.
std::string NodeLockPath(int node);

// Exit status of `--claim-node` when every node is held.
constexpr int ALL_NODES_BUSY = 75;

// `tilehunt --claim-node COUNT [--busy LINE] PROGRAM [ARGUMENT...]`: claims the first free
// node of 1 to COUNT in the current directory and runs the program in this process, holding
// the node, with PCBNODE set to its number. When every node is held: with --busy, LINE goes to
// the caller on standard output and what the caller still sends is read for a second (so the
// close is a clean one), exit status 0; without it, ALL_NODES_BUSY. 2 for a usage error.
int RunClaimNode(const std::vector<std::string>& arguments);

}  // namespace gatehouse
