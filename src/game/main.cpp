#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/spy.h"
#include "platform/spyviewer.h"

namespace {
// `tilehunt --spy [NODE]`: the sysop's viewer on a running node instead of a door.
int RunViewer(const std::vector<std::string>& arguments) {
  std::optional<int> node;
  if (arguments.size() > 2) {
    std::fputs("Usage: tilehunt --spy [NODE]\n", stderr);
    return 2;
  }
  if (arguments.size() == 2) {
    const std::string& text = arguments[1];
    int value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0) {
      std::fprintf(stderr, "Not a node number: %s\nUsage: tilehunt --spy [NODE]\n", text.c_str());
      return 2;
    }
    node = value;
  }
  std::string message;
  int status = gatehouse::platform::RunSpyViewer(gatehouse::platform::SpyDirectory(), node, message);
  std::fputs(message.c_str(), status == 0 ? stdout : stderr);
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments.front() == "--spy") return RunViewer(arguments);
  return tilehunt::RunDoor(arguments);
}
