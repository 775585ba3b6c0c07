// The process environment the BBS sets for the door.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// The variable's value; "" when it is not set.
std::string EnvironmentValue(std::string_view name);

// Makes GATEHOUSE_HOME, when it is set, the current directory, so that the door works there
// as if started in it. Gives back its value in home; returns 0 or an errno value.
int EnterDoorHome(std::string& home);

// The version of the system the door runs on, as DOS reported it; every system this door
// runs on now counts as DOS 3.30.
struct DosVersion {
  int major = 3;
  int minor = 30;
};
DosVersion SystemDosVersion();

}  // namespace gatehouse::platform
