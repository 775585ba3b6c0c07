// The command line, and configuration line 1 as the drop-file path, with the environment
// variables it names set.
#include <cstdlib>

#include "core/textcase.h"
#include "door/startup.h"
#include "fuzzcommon.h"

using namespace gatehouse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool environment = [] {
    setenv("IRQ", "7", 1);
    setenv("PCBDRIVE", "C:", 1);
    setenv("PCBDIR", "\\PCB", 1);
    setenv("PCBNODE", "12", 1);
    setenv("WCNODEID", "3", 1);
    return true;
  }();
  (void)environment;
  fuzz::FreshDoor();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::EndsWell([&] { ParseCommandLine(UpperCase(text)); });
  fuzz::EndsWell([&] { DropFilePathFromConfig(text); });
  return 0;
}
