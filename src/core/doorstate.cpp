/*
 * Holds the shared call record and resets it by assigning a fresh one.
 */
#include "core/doorstate.h"

namespace gatehouse {

DoorState doorState;

void ResetDoorState() { doorState = DoorState{}; }

}  // namespace gatehouse
