// The process environment the BBS sets for the door.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// The variable's value; "" when it is not set.
std::string EnvironmentValue(std::string_view name);

// The version of the system the door runs on, as DOS reported it; every system this door
// runs on now counts as DOS 3.30.
struct DosVersion {
  int major = 3;
  int minor = 30;
};
DosVersion SystemDosVersion();

}  // namespace gatehouse::platform
