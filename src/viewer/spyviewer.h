// `tilehunt --spy [NODE]`: the sysop's viewer on a node's running door instead of a door.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::viewer {

// The key that leaves a node's screen on the viewer: Ctrl-], which no door key uses. It is
// never sent to the door.
constexpr std::string_view SPY_DETACH_KEY = "\x1d";

// The sysop's viewer. Without a node it attaches to the only live node, or lists the live
// ones when there are several or none. With a node it shows that node's screen on this
// terminal (through the same view as the local console) and sends the keys typed here to
// its door, until SPY_DETACH_KEY or the door ends. What to tell the sysop afterwards is
// left in `message`; the result is the exit status.
int RunSpyViewer(const std::string& directory, std::optional<int> node, std::string& message);

// The program: arguments as after the program's name ("--spy" and an optional node
// number). Writes what RunSpyViewer left to tell, or the usage, and returns the exit status.
int RunViewerProgram(const std::vector<std::string>& arguments);

}  // namespace gatehouse::viewer
