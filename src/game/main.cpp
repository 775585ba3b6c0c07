#include <string>
#include <vector>

#include "game/game.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tilehunt::RunDoor(arguments);
}
