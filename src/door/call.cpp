#include "door/call.h"

#include "core/doorstate.h"
#include "door/callercharset.h"
#include "door/link.h"

namespace gatehouse {

namespace {
DropFileRecord callDropFile;
}  // namespace

DropFileRecord& CallDropFile() { return callDropFile; }

void ResetCall() {
  ResetDoorState();
  callDropFile = DropFileRecord{};
  ForgetCallerCharset();
  DetachLink();
}

}  // namespace gatehouse
