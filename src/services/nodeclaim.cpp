/*
 * Takes the first node whose lock can be had and hands it, lock still held, to the program named
 * on the command line. RunClaimNode settles its arguments before it touches a lock, so a usage
 * error never occupies a node. The lock's descriptor is left open on success, since closing it
 * would free the node while the door runs. With no node to be had, the program is not started, and
 * the caller gets a line of text or the parent an exit status.
 */
#include "services/nodeclaim.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/callerline.h"
#include "platform/clock.h"
#include "platform/descriptor.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace gatehouse {

namespace {
constexpr int NODE_LIMIT = 9999;
constexpr const char* USAGE = "Usage: tilehunt --claim-node COUNT [--busy LINE] PROGRAM [ARGUMENT...]\n";
constexpr double DRAIN_SECONDS = 1;

// The caller reads the whole line before the connection closes.
void TellBusy(const std::string& line) {
  std::string bytes = line + "\r\n";
  size_t written = 0;
  (void)platform::WriteAvailable(platform::STANDARD_OUTPUT, bytes, written);
  // The deadline is fixed once, so a caller who keeps sending is drained for about a second in
  // all, not a second for each read.
  double deadline = platform::MonotonicSeconds() + DRAIN_SECONDS;
  for (double left = DRAIN_SECONDS; left > 0; left = deadline - platform::MonotonicSeconds()) {
    if (!platform::WaitForInputOrTimeout({platform::STANDARD_INPUT}, left)) break;
    char sink[512];
    size_t count = 0;
    if (platform::PeerGone(platform::ReadAvailable(platform::STANDARD_INPUT, sink, sizeof sink, count))) break;
  }
}
}  // namespace

// A lock that fails for whatever reason is passed over like a held one. With nodes 1 and 2 held
// and a count of 3, the claim is node 3; a count of 2 gives number 0.
Claim ClaimFirstFree(int count, const std::function<std::string(int)>& lockPath) {
  for (int n = 1; n <= count; ++n) {
    int fd = -1;
    if (platform::TryHoldLock(lockPath(n), fd) == 0) return {n, fd};
  }
  return {};
}

std::string NodeLockPath(int node) { return "node" + std::to_string(node) + "/lock"; }

int RunClaimNode(const std::vector<std::string>& arguments) {
  int count = 0;
  const std::string countText = arguments.size() > 1 ? arguments[1] : "";
  auto [end, error] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
  size_t program = 2;
  std::optional<std::string> busy;
  if (arguments.size() > 3 && arguments[2] == "--busy") {
    busy = arguments[3];
    program = 4;
  }
  // The end check refuses text such as "4x", whose leading digits alone would parse. An absent
  // count is an empty text, which from_chars reports as an error.
  if (arguments.size() <= program || error != std::errc{} || end != countText.data() + countText.size() || count < 1 ||
      count > NODE_LIMIT) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  // A lambda, not the function itself: a function pointer held by std::function links the
  // runtime's type descriptions of every fundamental type, which each node relocates at start.
  Claim claim = ClaimFirstFree(count, [](int node) { return NodeLockPath(node); });
  if (claim.number == 0) {
    if (!busy) return ALL_NODES_BUSY;
    TellBusy(*busy);
    return 0;
  }
  platform::SetEnvironment("PCBNODE", std::to_string(claim.number));
  std::vector<std::string> command(arguments.begin() + static_cast<long>(program), arguments.end());
  // The program takes over this process, so what follows is reached only when it could not be
  // started.
  int failure = platform::RunProgram(command[0], command);
  std::fprintf(stderr, "Cannot run %s: %s\n", command[0].c_str(), std::strerror(failure));
  return 2;
}

}  // namespace gatehouse
