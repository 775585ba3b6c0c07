// The configuration file through the whole start-up. The first byte picks the drop file that
// line 1 names (a local DOOR.SYS, a local GTUSER.BBS whose port and node come from lines 5
// and 6, or none at all); the rest of the input is lines 2 onwards. Drop files of local calls
// keep the serial ports out of it.
#include <string>

#include "core/doorstate.h"
#include "door/startup.h"
#include "fuzzcommon.h"

using namespace gatehouse;

namespace {

const char LOCAL_DOOR_SYS[] =
    "COM0:\r\n0\r\n8\r\n1\r\n19200\r\nY\r\nN\r\nN\r\nN\r\nMARY SMITH\r\nSpringfield\r\n555\r\n555\r\nPW\r\n20\r\n"
    "42\r\n12/19/93\r\n2700\r\n45\r\nGR\r\n24\r\nN\r\n1\r\n1\r\n12/31/94\r\n17\r\nZ\r\n12\r\n34\r\n120\r\n2048\r\n"
    "01/15/60\r\n";
const char LOCAL_GTUSER[] = "A MARY SMITH x LOCAL ANSI 12-19-93 60 45 X 09:50\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::EnterScratchDir();
  fuzz::FreshDoor();
  fuzz::ScratchFile("DOOR.SYS", reinterpret_cast<const uint8_t*>(LOCAL_DOOR_SYS), sizeof LOCAL_DOOR_SYS - 1);
  fuzz::ScratchFile("GTUSER.BBS", reinterpret_cast<const uint8_t*>(LOCAL_GTUSER), sizeof LOCAL_GTUSER - 1);
  const char* names[] = {"DOOR.SYS", "GTUSER.BBS", "MISSING.SYS"};
  std::string config = fuzz::ScratchDir() + "/" + names[data[0] % 3] + "\r\n";
  config.append(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string path = fuzz::ScratchFile("DOOR.CFG", reinterpret_cast<const uint8_t*>(config.data()), config.size());
  fuzz::EndsWell([&] { DoorStartUp({path}); });
  fuzz::CheckErrorLog();
  return 0;
}
