#include "services/nodeclaim.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace gatehouse {

namespace {
constexpr int NODE_LIMIT = 9999;
constexpr const char* USAGE = "Usage: tilehunt --claim-node COUNT PROGRAM [ARGUMENT...]\n";
}  // namespace

Claim ClaimFirstFree(int count, const std::function<std::string(int)>& lockPath) {
  for (int n = 1; n <= count; ++n) {
    int error = 0;
    int fd = platform::TryHoldLock(lockPath(n), error);
    if (fd >= 0) return {n, fd};
  }
  return {};
}

std::string NodeLockPath(int node) { return "node" + std::to_string(node) + "/lock"; }

int RunClaimNode(const std::vector<std::string>& arguments) {
  int count = 0;
  const std::string countText = arguments.size() > 1 ? arguments[1] : "";
  auto [end, error] = std::from_chars(countText.data(), countText.data() + countText.size(), count);
  if (arguments.size() < 3 || error != std::errc{} || end != countText.data() + countText.size() || count < 1 ||
      count > NODE_LIMIT) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  Claim claim = ClaimFirstFree(count, NodeLockPath);
  if (claim.number == 0) return ALL_NODES_BUSY;
  platform::SetEnvironment("PCBNODE", std::to_string(claim.number));
  std::vector<std::string> program(arguments.begin() + 2, arguments.end());
  int failure = platform::RunProgram(program[0], program);
  std::fprintf(stderr, "Cannot run %s: %s\n", program[0].c_str(), std::strerror(failure));
  return 2;
}

}  // namespace gatehouse
