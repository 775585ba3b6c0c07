#include "door/charset.h"

#include <algorithm>

#include "core/textcase.h"
#include "platform/cp437.h"

namespace gatehouse {

namespace {
constexpr char ESC = 27;
// The box character of the probe: code page 437's 197, U+253C, E2 94 BC in UTF-8.
constexpr uint8_t PROBE_CHARACTER = 197;

bool IsStreamControl(unsigned char c) {
  switch (c) {
    case 0:
    case 7:   // BEL
    case 8:   // BS
    case 9:   // TAB
    case 10:  // LF
    case 12:  // FF
    case 13:  // CR
    case 27:  // ESC
      return true;
    default:
      return false;
  }
}

// Up to four digits and at least 1; advances i past them.
bool TakeNumber(std::string_view text, size_t& i, int& value) {
  size_t start = i;
  value = 0;
  while (i < text.size() && i - start < 4 && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  return i > start && value >= 1;
}
}  // namespace

CharsetSetting ParseCharsetSetting(const char* value) {
  if (value == nullptr || *value == '\0') return CharsetSetting::CP437;
  std::string v = LowerCase(value);
  if (v == "cp437") return CharsetSetting::CP437;
  if (v == "utf8" || v == "utf-8") return CharsetSetting::UTF8;
  if (v == "auto") return CharsetSetting::AUTO;
  return CharsetSetting::INVALID;
}

std::string Utf8Encoder::Encode(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  for (unsigned char c : cp437) {
    if (state_ != State::TEXT) {
      // Inside a sequence a terminal carries out a control (or ignores DEL) and goes on with
      // the sequence, so these stay controls here too. CAN and SUB cancel the sequence.
      if (c < 0x20 || c == 0x7F) {
        if (c == 0x18 || c == 0x1A) state_ = State::TEXT;
        if (c == ESC) state_ = State::ESCAPE;
        out += static_cast<char>(c);
        continue;
      }
      if (state_ == State::ESCAPE) {
        if (c == '[') state_ = State::CONTROL_SEQUENCE;
        else if (c >= 0x30 && c <= 0x7E) state_ = State::TEXT;  // ends a short escape such as ESC ( B
        if (c <= 0x7E) {
          out += static_cast<char>(c);
          continue;
        }
      } else {
        if (c >= 0x40 && c <= 0x7E) state_ = State::TEXT;  // parameters and intermediates lie below
        if (c <= 0x7E) {
          out += static_cast<char>(c);
          continue;
        }
      }
      state_ = State::TEXT;  // a byte above 127 is no part of a sequence: it is text
    }
    if (c == ESC) state_ = State::ESCAPE;
    if (c < 0x80 && (c >= 0x20 || IsStreamControl(c)) && c != 0x7F)
      out += static_cast<char>(c);
    else
      out += platform::CodePageToUtf8(static_cast<uint8_t>(c), platform::TextCodePage());
  }
  return out;
}

std::optional<CursorReport> ParseCursorReport(std::string_view reply) {
  for (size_t start = 0; start + 1 < reply.size(); ++start) {
    if (reply[start] != ESC || reply[start + 1] != '[') continue;
    size_t i = start + 2;
    CursorReport report;
    if (!TakeNumber(reply, i, report.row) || i >= reply.size() || reply[i++] != ';') continue;
    if (!TakeNumber(reply, i, report.column) || i >= reply.size() || reply[i] != 'R') continue;
    return report;
  }
  return std::nullopt;
}

std::string CharsetProbeText() { return platform::Cp437ToUtf8(PROBE_CHARACTER) + "\x1b[6n"; }

Charset DecideCharset(std::optional<CursorReport> before, std::optional<CursorReport> after) {
  if (!before || !after) return Charset::CP437;
  return after->row == before->row && after->column == before->column + 1 ? Charset::UTF8 : Charset::CP437;
}

std::string EraseCharsetProbe(CursorReport before) {
  // Three columns at most were written; at the right edge fewer, so that a blank never wraps.
  int blanks = before.column <= 80 ? std::min(3, 81 - before.column) : 3;
  std::string at = "\x1b[" + std::to_string(before.row) + ";" + std::to_string(before.column) + "f";
  return at + std::string(static_cast<size_t>(blanks), ' ') + at;
}

}  // namespace gatehouse
