// The process environment the BBS sets for the door.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// The variable's value; "" when it is not set.
std::string EnvironmentValue(std::string_view name);

}  // namespace gatehouse::platform
