#include "door/shutdown.h"

#include "door/doorstate.h"
#include "door/errors.h"
#include "door/link.h"
#include "platform/console.h"

namespace gatehouse {

void DoorShutdown(std::string_view) {
  if (doorState.commandLine.find("LOCAL") != std::string::npos) {
    platform::ConsoleWrite("\r\nReturning you to DOS\r\n");
    platform::RefreshView();
    throw ProgramEnd{};
  }
  if (doorState.localMode == 0) DetachLink();
  throw ProgramEnd{};
}

}  // namespace gatehouse
