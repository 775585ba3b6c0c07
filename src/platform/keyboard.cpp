#include "platform/keyboard.h"

#include <array>
#include <cstddef>
#include <optional>

#include "platform/cp437.h"

namespace gatehouse::platform {

namespace {
constexpr char ESC = '\x1b';
// Longer sequences than this are nobody's key: swallowed so the buffer cannot grow.
constexpr size_t MAX_SEQUENCE = 32;

// The PC's scan codes of the letter keys, A to Z.
constexpr unsigned char ALT_SCAN[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                        49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// What terminals send for the extended keys, after the ESC. The bytes are held in place, not
// pointed to, so the table needs no relocation when the program loads.
struct Sequence {
  char bytes[5];
  unsigned char scan;
};
constexpr Sequence SEQUENCES[] = {
    // xterm and VT cursor keys, normal and application mode
    {"[A", SCAN_UP},  {"[B", SCAN_DOWN},  {"[C", SCAN_RIGHT},  {"[D", SCAN_LEFT},  {"[H", SCAN_HOME},
    {"OA", SCAN_UP},  {"OB", SCAN_DOWN},  {"OC", SCAN_RIGHT},  {"OD", SCAN_LEFT},  {"OH", SCAN_HOME},
    {"[1~", SCAN_HOME}, {"[7~", SCAN_HOME},
    // function keys: VT220 numbers, VT100 PF1-PF4, linux console
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63},
    {"[17~", 64}, {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68},
    {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},
    {"[[A", 59},  {"[[B", 60},  {"[[C", 61},  {"[[D", 62},  {"[[E", 63},
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsParameter(char c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinal(char c) { return c >= 0x40 && c <= 0x7E; }

// How an escape sequence at the front of the buffer ends: its length with the key it
// makes ("" = drop it), or wait for more bytes.
struct Match {
  bool wait = false;
  size_t length = 0;
  std::string key;
  bool overflow = false;  // too long: the rest up to its final byte goes too
};

Match Known(std::string_view bytes) {
  for (const Sequence& s : SEQUENCES)
    if (std::string_view(s.bytes) == bytes.substr(1)) return {.length = bytes.size(), .key = ExtendedKey(s.scan)};
  return {.length = bytes.size()};
}

// Parameters from `from`, then a final byte: the whole sequence, a wait, or the broken
// front part to drop.
Match ParameterSequence(std::string_view p, size_t from) {
  size_t i = from;
  while (i < p.size() && i < MAX_SEQUENCE && IsParameter(p[i])) ++i;
  if (i == MAX_SEQUENCE) return {.length = i, .overflow = true};
  if (i == p.size()) return {.wait = true};
  if (IsFinal(p[i])) return Known(p.substr(0, i + 1));
  return {.length = i};
}

Match MatchEscape(std::string_view p, bool moreComing) {
  if (p.size() == 1) return moreComing ? Match{.wait = true} : Match{.length = 1, .key = "\x1b"};
  char second = p[1];
  if (second == '[') {
    if (p.size() == 2) return {.wait = true};
    if (p[2] != '[') return ParameterSequence(p, 2);
    if (p.size() == 3) return {.wait = true};
    return IsFinal(p[3]) ? Known(p.substr(0, 4)) : Match{.length = 3};
  }
  if (second == 'O') {
    if (p.size() == 2) return moreComing ? Match{.wait = true} : Match{.length = 2, .key = AltKey('O')};
    if (!IsParameter(p[2]) && !IsFinal(p[2])) return {.length = 2, .key = AltKey('O')};
    return ParameterSequence(p, 2);
  }
  if (IsLetter(second)) return {.length = 2, .key = AltKey(second)};
  // ESC then a control character (ENTER, another ESC ...): the ESC key on its own.
  if (static_cast<unsigned char>(second) < 0x20 || second == 0x7F) return {.length = 1, .key = "\x1b"};
  return {.length = 2};  // ALT with a key the PC reports nothing for
}
// What a caller's byte does outside a sequence. The caller's keys in one table: characters,
// Backspace (BS and DEL), ENTER, the start of an escape sequence; the code-page letters; and
// the leads of UTF-8 sequences with the count of bytes that follow.
enum class CallerByte : uint8_t { DROP, KEY, BACKSPACE, ENTER, ESCAPE, LETTER, UTF8_LEAD1, UTF8_LEAD2, UTF8_LEAD3 };

constexpr std::array<CallerByte, 256> MakeCallerBytes() {
  std::array<CallerByte, 256> t{};
  for (int c = 32; c < 127; ++c) t[c] = CallerByte::KEY;
  t['\b'] = t[0x7F] = CallerByte::BACKSPACE;
  t['\r'] = CallerByte::ENTER;
  t[0x1B] = CallerByte::ESCAPE;
  return t;
}
constexpr std::array<CallerByte, 256> CALLER_BYTES = MakeCallerBytes();

// UTF-8 leads of the sequences that can hold a letter of the code page (and of longer ones,
// taken whole and dropped): two, three and four bytes.
CallerByte Utf8Lead(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return CallerByte::UTF8_LEAD1;
  if (c >= 0xE0 && c <= 0xEF) return CallerByte::UTF8_LEAD2;
  if (c >= 0xF0 && c <= 0xF4) return CallerByte::UTF8_LEAD3;
  return CallerByte::DROP;
}
bool Continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }
}  // namespace

unsigned char CodePageLetter(char32_t c) { return UnicodeLetterToCodePage(c, TextCodePage()).value_or(0); }

unsigned char CallerKeyDecoder::FromText(unsigned char byte, CallerText text) {
  CallerByte kind = CALLER_BYTES[byte];
  // The letters above ASCII are the door's code page's (the caller's terminal shares it).
  if (byte >= 0x80 && IsLetterByte(byte, TextCodePage())) kind = CallerByte::LETTER;
  if (byte >= 0x80 && text != CallerText::CP437) {
    CallerByte lead = Utf8Lead(byte);
    if (lead != CallerByte::DROP) {
      kind = lead;
    } else if (text == CallerText::UTF8) {
      kind = CallerByte::DROP;  // a UTF-8 terminal's letters come as sequences
    }
  }
  switch (kind) {
    case CallerByte::KEY:
    case CallerByte::LETTER:
      return byte;
    case CallerByte::BACKSPACE:
      return 8;
    case CallerByte::ENTER:
      return 13;
    case CallerByte::ESCAPE:
      state_ = State::ESCAPE;
      return 0;
    case CallerByte::UTF8_LEAD1:
    case CallerByte::UTF8_LEAD2:
    case CallerByte::UTF8_LEAD3:
      state_ = State::UTF8;
      continuations_ = static_cast<int>(kind) - static_cast<int>(CallerByte::UTF8_LEAD1) + 1;
      codePoint_ = byte & (0x3F >> continuations_);
      return 0;
    case CallerByte::DROP:
      return 0;
  }
  return 0;
}

unsigned char CallerKeyDecoder::Take(unsigned char byte, CallerText text) {
  lastWasUtf8_ = false;
  switch (state_) {
    case State::TEXT:
      break;
    case State::ESCAPE:
      // ESC [ and ESC O open a sequence; ESC before anything else was a lone ESC key, dropped.
      if (byte == '[') {
        state_ = State::CSI_START;
        return 0;
      }
      if (byte == 'O') {
        state_ = State::SEQUENCE;
        return 0;
      }
      state_ = State::TEXT;
      break;
    case State::CSI_START:
      // ESC [ [ and one letter: the linux console's F1-F5.
      if (byte == '[') {
        state_ = State::LINUX_KEY;
        return 0;
      }
      [[fallthrough]];
    case State::SEQUENCE:
      state_ = State::SEQUENCE;
      if (IsParameter(static_cast<char>(byte))) return 0;
      state_ = State::TEXT;
      if (IsFinal(static_cast<char>(byte))) return 0;
      break;  // a broken sequence: its front is dropped, this byte counts on its own
    case State::LINUX_KEY:
      state_ = State::TEXT;
      if (IsFinal(static_cast<char>(byte))) return 0;
      break;
    case State::UTF8:
      if (!Continuation(byte)) {
        state_ = State::TEXT;  // the sequence broke off; this byte counts on its own
        break;
      }
      codePoint_ = codePoint_ << 6 | (byte & 0x3F);
      if (--continuations_ > 0) return 0;
      state_ = State::TEXT;
      if (unsigned char letter = CodePageLetter(codePoint_)) {
        lastWasUtf8_ = true;
        return letter;
      }
      return 0;
  }
  return FromText(byte, text);
}

std::string ExtendedKey(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

std::string AltKey(char letter) {
  if (!IsLetter(letter)) return {};
  int index = (letter >= 'a' ? letter - 'a' : letter - 'A');
  return ExtendedKey(ALT_SCAN[index]);
}

void KeyDecoder::Feed(std::string_view bytes) { pending_.append(bytes); }

std::string KeyDecoder::Next(bool moreComing) {
  while (!pending_.empty()) {
    char c = pending_[0];
    if (discarding_) {
      discarding_ = IsParameter(c);
      if (discarding_ || IsFinal(c)) {
        pending_.erase(0, 1);
        continue;
      }
    }
    bool lineFeedOfPair = c == '\n' && afterCarriageReturn_;
    afterCarriageReturn_ = false;
    if (lineFeedOfPair) {
      pending_.erase(0, 1);
      continue;
    }
    if (c == ESC) {
      Match m = MatchEscape(pending_, moreComing);
      if (m.wait) return {};
      pending_.erase(0, m.length);
      discarding_ = m.overflow;
      if (m.key.empty()) continue;
      return m.key;
    }
    if (c == '\0') {
      if (pending_.size() < 2) return {};
      std::string key = pending_.substr(0, 2);
      pending_.erase(0, 2);
      return key;
    }
    pending_.erase(0, 1);
    if (c == '\r' || c == '\n') {
      afterCarriageReturn_ = c == '\r';
      return "\r";
    }
    if (c == '\b' || c == 0x7F) return "\b";
    return std::string(1, c);
  }
  return {};
}

}  // namespace gatehouse::platform
