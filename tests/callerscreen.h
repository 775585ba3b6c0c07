// What the caller sees: the bytes sent to the caller fed to a real terminal emulator (pyte),
// so tests compare the caller's screen with the local one without re-parsing with our own code.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gatehouse::testing {

struct CallerScreen {
  int cursorRow = 0, cursorColumn = 0;
  std::vector<std::string> rows;                 // rows[0] is row 1; 80 code-page-437 characters each
  std::vector<std::vector<uint8_t>> attributes;  // PC attribute bytes, same layout
};

// Feeds the bytes to an 80 x 25 emulator; an empty screen (and a test failure) when the
// emulator cannot run.
inline CallerScreen EmulateCallerScreen(std::string_view bytes) {
  CallerScreen screen;
  char name[] = "/tmp/callerscreenXXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create a temporary file";
    return screen;
  }
  bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  std::filesystem::path script = std::filesystem::path(__FILE__).parent_path() / "tools" / "pyte_screen.py";
  std::string command = "/usr/bin/python3 '" + script.string() + "' '" + name + "'";
  std::string output;
  if (written) {
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buf[4096];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
      if (pclose(pipe) != 0) output.clear();
    }
  }
  unlink(name);

  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    lines.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() != 51 || std::sscanf(lines[0].c_str(), "%d %d", &screen.cursorRow, &screen.cursorColumn) != 2) {
    ADD_FAILURE() << "the terminal emulator did not run: " << command;
    return CallerScreen{};
  }
  for (int r = 0; r < 25; ++r) {
    screen.rows.push_back(lines[static_cast<size_t>(1 + r)]);
    std::vector<uint8_t> attrs;
    const std::string& hex = lines[static_cast<size_t>(26 + r)];
    for (size_t c = 0; c + 1 < hex.size(); c += 2)
      attrs.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(c, 2).c_str(), nullptr, 16)));
    screen.attributes.push_back(attrs);
  }
  return screen;
}

}  // namespace gatehouse::testing
