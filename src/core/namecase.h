// Caller names as they stand in the top ten: "JOHN SMITH" becomes "John Smith".
#pragma once

#include <string>

namespace gatehouse {

// Each word gets a capital and lower-case letters after it (A-Z, a-z and the code page's
// accented letters are letters; any other byte ends a word), and a trailing II, III or IV of a name of three or more words
// stays in capitals. Changes the text in place; its length never changes.
void ProperCaseName(std::string& name);

}  // namespace gatehouse
