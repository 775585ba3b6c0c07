// Keys as the PC reports them, decoded from the bytes a terminal sends.
#pragma once

#include <cstdint>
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

// How the caller's terminal writes letters above ASCII: code page 437 bytes, UTF-8, or (for
// a question asked before the terminal is known) UTF-8 where a sequence is whole and a
// code-page letter where a byte stands alone.
enum class CallerText : uint8_t { CP437, UTF8, EITHER };

// The caller's side of the keyboard: the bytes of the caller's terminal, one at a time, into
// the keys the line input takes. Only ever a character key, Backspace or ENTER: the caller
// has no extended keys, so no byte from the caller can make a sysop key. Backspace is BS or
// DEL (terminals send either); escape sequences (CSI and SS3 with their parameters, the linux
// console's function keys) are dropped whole, however the bytes are split; an ESC on its own
// is dropped. Accented letters of the door's code page (platform::TextCodePage) come through
// as their code-page byte, from UTF-8 too; every other byte above 127 is dropped. The state is a
// handful of bytes whatever the caller sends.
class CallerKeyDecoder {
 public:
  // The key the byte completes: 32-126 or an accented code-page letter, 8 for Backspace, 13
  // for ENTER; 0 when it completes none.
  unsigned char Take(unsigned char byte, CallerText text);
  // True when the last key came as a UTF-8 sequence.
  bool LastKeyWasUtf8() const { return lastWasUtf8_; }

 private:
  enum class State : uint8_t { TEXT, ESCAPE, CSI_START, SEQUENCE, LINUX_KEY, UTF8 };
  unsigned char FromText(unsigned char byte, CallerText text);
  State state_ = State::TEXT;
  int continuations_ = 0;  // UTF-8 bytes still to come
  char32_t codePoint_ = 0;
  bool lastWasUtf8_ = false;
};

// The letter of the door's code page that a Unicode character is, or 0.
unsigned char CodePageLetter(char32_t c);

}  // namespace gatehouse::platform
