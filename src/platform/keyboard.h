// Keys as the PC reports them, decoded from the bytes a terminal sends.
#pragma once

#include <string>
#include <string_view>

namespace gatehouse::platform {

// PC scan codes of the extended keys the door knows.
constexpr unsigned char SCAN_HOME = 71, SCAN_UP = 72, SCAN_LEFT = 75, SCAN_RIGHT = 77,
                        SCAN_DOWN = 80, SCAN_F1 = 59;  // F1..F10 are 59..68

// The PC's key string for an extended key: NUL followed by the scan code.
std::string ExtendedKey(unsigned char scan);
// ALT with a letter (either case) as the PC reports it; "" for anything else.
std::string AltKey(char letter);

// Decodes bytes from a terminal (or a script) into PC key strings, one key at a time:
// printable characters as themselves, CR, LF and a CR LF pair as one "\r", BS and DEL as
// "\b", ESC as "\x1b", the usual xterm, VT and linux-console sequences for arrows, HOME and
// F1-F10 and ESC+letter for ALT as NUL plus scan code. Unknown escape sequences are dropped
// whole; a NUL in the input passes on with the byte after it, so a script can type any key.
class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  // The next whole key, or "" when none is complete. An ESC (or ESC O) at the end of the
  // bytes fed is the ESC key (or ALT-O) unless moreComing says further bytes are already on
  // their way; then it waits for them. An unfinished CSI sequence always waits.
  std::string Next(bool moreComing = false);

 private:
  std::string pending_;
  bool afterCarriageReturn_ = false;
  bool discarding_ = false;  // inside an overlong sequence, until its final byte
};

}  // namespace gatehouse::platform
