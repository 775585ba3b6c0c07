#include "fuzzcommon.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "door/doorstate.h"
#include "door/errortrap.h"
#include "platform/clock.h"

namespace gatehouse::fuzz {

void Finding(std::string_view what) {
  std::fprintf(stderr, "FINDING: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

bool KnownErrorNumber(int16_t number) { return ErrorName(number) != "Undefined error"; }

std::string ScratchFile(std::string_view name, const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::filesystem::path p = std::filesystem::path(base && *base ? base : "/tmp") /
                              ("tilehunt-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  std::filesystem::path file = dir / std::string(name);
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  return file.string();
}

void FreshDoor() {
  ResetDoorState();
  platform::PinClock({2026, 12, 20, 10, 0, 1});
}

}  // namespace gatehouse::fuzz
