#include "dropfiles/readers.h"

#include "core/banner.h"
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
