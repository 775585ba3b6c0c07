#include "door/probe.h"

#include "door/banner.h"
#include "door/doorstate.h"
#include "door/errortrap.h"
#include "door/link.h"

namespace gatehouse {

namespace {
constexpr int ATTEMPTS = 2;
constexpr int16_t ANSWER_WAIT = 2;
}  // namespace

void ProbeTerminal() {
  RunTrapped(doorTrap, [] {
    DoorState& d = doorState;
    if (d.localMode == 1) {
      d.ansiActive = -1;
      return;
    }
    doorTrap.location = 4;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
      PurgeInput();
      SendText(d.escChar + "[6n");
      CheckCarrierSignal();
      WaitSeconds(ANSWER_WAIT);
      // Only the "[" of the reply ESC "[" row ";" column "R" matters.
      while (InputWaiting()) {
        if (ReadByte() == '[') {
          d.ansiActive = -1;
          PurgeInput();
          return;
        }
      }
      CheckCarrierSignal();
    }
  });
}

}  // namespace gatehouse
