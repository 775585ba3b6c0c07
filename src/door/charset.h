// The character set of the caller's terminal. The door's byte stream is in its code page (437
// unless the sysop chose 850); a caller whose terminal is UTF-8 gets every character as its
// Unicode form instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gatehouse {

enum class Charset { CP437, UTF8 };

// What GATEHOUSE_CHARSET says: unset or empty means CP437; AUTO asks the terminal.
enum class CharsetSetting { CP437, UTF8, AUTO, INVALID };
CharsetSetting ParseCharsetSetting(const char* value);

// Turns the door's code-page output (platform::TextCodePage) into UTF-8 on its way to the caller. The controls the
// door writes (CR, LF, BS, BEL, FF, TAB and ESC with its sequence) pass unchanged, as does NUL;
// outside a sequence every other byte is text: codes 1-31 and 127-255 become their pictures
// and letters. Inside a sequence the codes below 32 stay controls, as a terminal takes them.
// It remembers a sequence that one call leaves open, so a sequence may span two calls.
class Utf8Encoder {
 public:
  std::string Encode(std::string_view cp437);

 private:
  enum class State { TEXT, ESCAPE, CONTROL_SEQUENCE };
  State state_ = State::TEXT;
};

// A terminal's answer to ESC "[6n": ESC "[" row ";" column "R".
struct CursorReport {
  int row = 0;
  int column = 0;
};
// The first well-formed answer in the bytes read back (typed-ahead keys may surround it).
std::optional<CursorReport> ParseCursorReport(std::string_view reply);

// Sent to find out whether the terminal is UTF-8: one box character in UTF-8, then the
// cursor-position request. A UTF-8 terminal moves one column; a code-page terminal shows
// three characters. Its last byte lies outside 0x80-0x9F, so a Latin-1 terminal does not take
// it for the start of a control string that would swallow the request.
std::string CharsetProbeText();
// The answer: UTF-8 only when the cursor moved exactly one column on the same row.
// A missing answer keeps code page 437, the stream every door terminal understands.
Charset DecideCharset(std::optional<CursorReport> before, std::optional<CursorReport> after);
// Blanks what the probe left on the caller's screen and puts the cursor back where it was.
std::string EraseCharsetProbe(CursorReport before);

}  // namespace gatehouse
