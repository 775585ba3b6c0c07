// Keys as the PC reports them, decoded from the bytes a terminal sends.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// PC scan codes of the extended keys the door knows.
constexpr unsigned char SCAN_HOME = 71, SCAN_UP = 72, SCAN_LEFT = 75, SCAN_RIGHT = 77,
                        SCAN_DOWN = 80, SCAN_F1 = 59;  // F1..F10 are 59..68

// Decodes bytes from a terminal (or a script) into PC key strings, one key at a time.
// Unknown escape sequences are dropped whole.
class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  // The next whole key, or "" when none is complete. A lone ESC is a key once no more
  // bytes follow it in the same feed.
  std::string Next();

 private:
  std::string pending_;
};

}  // namespace gatehouse::platform
