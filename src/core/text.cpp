#include "core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/errortrap.h"
#include "platform/files.h"

namespace gatehouse {

std::string TrimLeadingBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string{} : std::string(text.substr(first));
}

std::string TrimTrailingBlanks(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string{} : std::string(text.substr(0, last + 1));
}

std::string TrimBlanks(std::string_view text) { return TrimTrailingBlanks(TrimLeadingBlanks(text)); }

namespace {
// Written without branches, so that a long name is looked at many bytes at a time.
bool IsControlByte(unsigned char c) { return (c < 32) | (c == 127); }
}  // namespace

std::string ControlBytesBlanked(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = IsControlByte(static_cast<unsigned char>(c)) ? ' ' : c;
  return out;
}

bool HasControlBytes(std::string_view text) {
  // Eight bytes at a time: a word holds a byte below 32 when subtracting 32 from every byte
  // borrows into a byte whose top bit was clear, and a 127 when the word XOR 127s holds a 0.
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t TOPS = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    uint64_t del = word ^ (ONES * 127);
    if ((((word - ONES * 32) & ~word) | ((del - ONES) & ~del)) & TOPS) return true;
  }
  for (; i < text.size(); ++i)
    if (IsControlByte(static_cast<unsigned char>(text[i]))) return true;
  return false;
}

std::vector<std::string_view> SplitTextLineViews(std::string_view bytes, int maxLines) {
  std::vector<std::string_view> lines;
  // The next CR and the next LF, each found again only once the line has passed it, so a
  // file without one of them is still read in one pass.
  auto next = [&](char c, size_t from) {
    size_t at = bytes.find(c, from);
    return at == std::string_view::npos ? bytes.size() : at;
  };
  size_t cr = next('\r', 0), lf = next('\n', 0);
  size_t i = 0;
  while (i < bytes.size() && static_cast<int>(lines.size()) < maxLines) {
    if (cr < i) cr = next('\r', i);
    if (lf < i) lf = next('\n', i);
    size_t end = std::min(cr, lf);
    lines.push_back(bytes.substr(i, end - i));
    if (end == bytes.size()) break;
    i = end + 1;
    if (bytes[end] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return lines;
}

std::string_view LineEndOf(std::string_view bytes) {
  size_t end = bytes.find_first_of("\r\n");
  if (end == std::string_view::npos) return "\r\n";
  if (bytes[end] == '\n') return "\n";
  return end + 1 < bytes.size() && bytes[end + 1] == '\n' ? "\r\n" : "\r";
}

std::vector<std::string> SplitTextLines(std::string_view bytes, int maxLines) {
  std::vector<std::string_view> views = SplitTextLineViews(bytes, maxLines);
  return {views.begin(), views.end()};
}

std::vector<std::string> ReadTextLines(std::string_view what, std::string_view path, int maxLines) {
  std::string bytes;
  CheckFileResult(platform::ReadWholeFile(path, bytes), what, path);
  return SplitTextLines(bytes, maxLines);
}

}  // namespace gatehouse
