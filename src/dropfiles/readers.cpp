#include "dropfiles/readers.h"

#include "door/banner.h"
#include "platform/files.h"
#include "platform/textscreen.h"

namespace gatehouse {

ErrorTrap readerTrap;
ErrorTrap writerTrap;

void RequireDropFile(std::string_view path, int16_t locationCode) {
  if (platform::FileExists(path)) return;
  ClearLocalScreen();
  LocalBell();
  LocalWrite("Error reading System File!!", platform::MakeAttribute(12, 0), 19, 20);
  WaitForLocalKeyOrSeconds(3);
  throw RuntimeError(ERR_FILE_NOT_FOUND, "File not found", locationCode);
}

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> SplitTextLines(std::string_view bytes, int maxLines) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size() && static_cast<int>(lines.size()) < maxLines) {
    size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(i));
      break;
    }
    lines.emplace_back(bytes.substr(i, end - i));
    i = end + 1;
    if (bytes[end] == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
  }
  return lines;
}

std::vector<std::string> ReadTextLines(std::string_view path, int maxLines) {
  std::string bytes;
  CheckFileResult(platform::ReadWholeFile(path, bytes));
  return SplitTextLines(bytes, maxLines);
}

std::vector<std::string> ReadDropLines(std::string_view path, int maxLines, bool trim) {
  std::vector<std::string> present = ReadTextLines(path, maxLines);
  std::vector<std::string> lines(static_cast<size_t>(std::max(maxLines, 0)) + 1);
  for (size_t n = 0; n < present.size(); ++n) lines[n + 1] = trim ? TrimBlanks(present[n]) : present[n];
  return lines;
}

void WriteDropLines(std::string_view path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  CheckFileResult(platform::ReplaceFile(path, bytes), true);
}

}  // namespace gatehouse
