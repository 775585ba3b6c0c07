#include "viewer/spyviewer.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/environment.h"
#include "platform/explain.h"
#include "platform/spy.h"
#include "platform/spyclient.h"
#include "platform/sysopview.h"
#include "platform/wait.h"

namespace gatehouse::viewer {

using platform::SpyClient;

namespace {
std::string Running(const std::vector<int>& nodes) {
  if (nodes.size() == 1) return "A door is running on node " + std::to_string(nodes.front()) + ".";
  std::string text = "Doors are running on nodes";
  for (int n : nodes) text += " " + std::to_string(n);
  return text + ".";
}
}  // namespace

int RunSpyViewer(const std::string& directory, std::optional<int> node, std::string& message) {
  if (!node) {
    std::vector<int> nodes = platform::ListSpyNodes(directory);
    if (nodes.empty()) {
      message = "No door is running (looked in " + directory + ").\n";
      // A directory a door of another user made (a first test run as root, say) hides its
      // doors, and every later door, from this viewer.
      std::string owner = platform::FileOwnerName(directory), viewer = platform::ProcessUserName();
      if (!owner.empty() && owner != viewer && viewer != "root")
        message = "No door can be seen: " + directory + " belongs to " + owner + ", this viewer runs as " + viewer +
                  ". Run the doors and the viewer as one user.\n";
      return 1;
    }
    if (nodes.size() > 1) {
      message = Running(nodes) + " Watch one with --spy NODE.\n";
      return 0;
    }
    node = nodes.front();
  }
  SpyClient client;
  std::string why;
  if (!client.Connect(directory, *node, why)) {
    std::vector<int> nodes = platform::ListSpyNodes(directory);
    message = why + ".\n";
    if (!nodes.empty()) message += Running(nodes) + "\n";
    return 1;
  }
  // The node's cells are bytes of the door's code page: the viewer takes it from the same
  // setting as the door, so that 850's capitals are not drawn as 437's box pieces.
  if (auto page = platform::ParseCodePage(platform::EnvironmentValue("GATEHOUSE_CODEPAGE"))) {
    platform::SetTextCodePage(*page);
  }
  if (!platform::StartSysopView()) {
    message = "Watching a node needs a terminal of at least 80 x 25.\n";
    return 1;
  }
  bool detached = false;
  // Asleep until the door sends, the sysop types or the window changes: an idle viewer costs
  // nothing. The keys come before the drawing, so a new window size is drawn at once.
  while (!detached) {
    platform::WaitForInputOrResize({client.Descriptor(), platform::SysopViewKeyDescriptor()});
    if (!client.Receive()) break;
    bool sent = true;
    for (std::string key = platform::ReadSysopViewKey(); !key.empty() && !detached && sent;
         key = platform::ReadSysopViewKey()) {
      if (key == SPY_DETACH_KEY) detached = true;
      else sent = client.SendKey(key);
    }
    if (!detached) platform::DrawSysopView(client.Screen());
  }
  platform::StopSysopView();
  std::string name = "node " + std::to_string(*node);
  message = detached ? "Left " + name + "; its call goes on.\n" : "The door on " + name + " has ended.\n";
  return 0;
}

int RunViewerProgram(const std::vector<std::string>& arguments) {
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
  // The viewer looks where the doors keep their sockets: in their directory.
  std::string home;
  if (int error = platform::EnterDoorHome(home); error != 0) {
    std::fprintf(stderr, "tilehunt: GATEHOUSE_HOME=%s: %s\n", home.c_str(), std::strerror(error));
    return 2;
  }
  std::string message;
  int status = RunSpyViewer(platform::SpyDirectory(), node, message);
  std::fputs(message.c_str(), status == 0 ? stdout : stderr);
  return status;
}

}  // namespace gatehouse::viewer
