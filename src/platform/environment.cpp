/*
 * Looks up environment variables and moves the process to the directory one of them names.
 */
#include "platform/environment.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace gatehouse::platform {

std::string EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string{} : std::string(value);
}

int EnterDoorHome(std::string& home) {
  home = EnvironmentValue("GATEHOUSE_HOME");
  // Unset and empty look alike here: the current directory stays and the result is success.
  if (home.empty()) return 0;
  return chdir(home.c_str()) == 0 ? 0 : errno;
}

DosVersion SystemDosVersion() { return {}; }

}  // namespace gatehouse::platform
