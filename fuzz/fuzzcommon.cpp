/*
 * Gives the fuzz targets their verdicts and a known starting point. The door state, the pinned
 * clock and the current directory are shared by the whole process, so a target sets up what it
 * needs before it runs the code under test. CheckErrorLog comes last, because it also removes the
 * log that would otherwise reach the next input.
 */
#include "fuzzcommon.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/doorstate.h"
#include "core/errortrap.h"
#include "platform/clock.h"

namespace gatehouse::fuzz {

void Finding(std::string_view what) {
  // The precision is needed because a string_view need not end in a null.
  std::fprintf(stderr, "FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

// Relies on ErrorName's exact fallback text; if that wording changes, unknown numbers pass as
// known.
bool KnownErrorNumber(int16_t number) { return ErrorName(number) != "Undefined error"; }

const std::string& ScratchDir() {
  // Built once per process; the process id keeps parallel runs apart.
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path p = std::filesystem::path(base && *base ? base : "/tmp") /
                              ("tilehunt-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return dir;
}

void EnterScratchDir() { std::filesystem::current_path(ScratchDir()); }

void CheckErrorLog() {
  std::filesystem::path log = std::filesystem::path(ScratchDir()) / ERROR_LOG_NAME;
  std::ifstream in(log, std::ios::binary);
  if (!in) return;
  // Each entry is the numbered line and, indented below it, the reason in plain words.
  std::string line;
  bool reasonDue = false;
  while (std::getline(in, line)) {
    if (reasonDue) {
      if (!line.starts_with("    ")) Finding("an error log entry without its reason line");
      reasonDue = false;
      continue;
    }
    size_t at = line.find("ERROR # ");
    if (at == std::string::npos) Finding("an error log line without its number");
    // 8 is the length of "ERROR # ", so "ERROR # 62" yields 62.
    int number = std::atoi(line.c_str() + at + 8);
    if (!KnownErrorNumber(static_cast<int16_t>(number))) Finding("the error trap logged a number outside the table");
    reasonDue = true;
  }
  if (reasonDue) Finding("an error log entry without its reason line");
  in.close();
  std::filesystem::remove(log);
}

std::string ScratchFile(std::string_view name, const uint8_t* data, size_t size) {
  std::filesystem::path file = std::filesystem::path(ScratchDir()) / std::string(name);
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a reader gets the path.
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  return file.string();
}

void FreshDoor() {
  ResetDoorState();
  platform::PinClock({2026, 12, 20, 10, 0, 1});
}

}  // namespace gatehouse::fuzz
