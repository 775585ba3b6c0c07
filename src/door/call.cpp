/*
 * Starts a fresh call by resetting three modules' state in turn.
 */
#include "door/call.h"

#include "core/doorstate.h"
#include "door/callercharset.h"
#include "door/link.h"

namespace gatehouse {

void ResetCall() {
  ResetDoorState();
  ForgetCallerCharset();
  DetachLink();
}

}  // namespace gatehouse
