#include "platform/environment.h"

#include <cstdlib>

namespace gatehouse::platform {

std::string EnvironmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string{} : std::string(value);
}

DosVersion SystemDosVersion() { return {}; }

}  // namespace gatehouse::platform
