#include <string>
#include <vector>

#include "game/game.h"
#include "viewer/spyviewer.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments.front() == "--spy") return gatehouse::viewer::RunViewerProgram(arguments);
  if (!arguments.empty() && arguments.front() == "--guest") return tilehunt::RunGuestProgram(arguments);
  return tilehunt::RunDoor(arguments);
}
