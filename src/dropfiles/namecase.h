// Capitalising names the way callers expect them: "JOHN SMITH" becomes "John Smith".
#pragma once

#include <string>
#include <string_view>

namespace gatehouse {

std::string CapitaliseName(std::string_view name);

}  // namespace gatehouse
