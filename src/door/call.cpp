#include "door/call.h"

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "door/callercharset.h"
#include "door/output.h"
#include "door/shutdown.h"
#include "door/timelimits.h"
#include "platform/console.h"

namespace gatehouse {

namespace {
// The call's records and link; the door serves one call per process.
DropFileRecord callDropFile;
CallerLink callLink;
}  // namespace

DropFileRecord& CallDropFile() { return callDropFile; }
CallerLink& CallLink() { return callLink; }

void ResetCall() {
  ResetDoorState();
  callDropFile = DropFileRecord{};
  ForgetCallerCharset();
  callLink.Detach();
}

void OpenCallerLink() {
  DoorState& d = doorState;
  OpenLink();
  if (d.useFossil && d.fossilStatus != FOSSIL_PRESENT) {
    DoorClearScreen(0);
    DoorShowText({.text = "Fossil driver not initialized!", .foreground = 12, .background = 0, .blink = true,
                  .row = 10, .column = 1, .newLineAfter = true, .centre = true});
    WaitSeconds(5);
    // A connection back to the BBS that could not be made has logged why itself.
    if (d.connectAddress.empty())
      LogAbnormalEnd(ERR_DEVICE_UNAVAILABLE, 15,
                     "/FD: the caller's connection on standard input and output is not usable "
                     "(closed, a file or /dev/null)");
    DoorShutdown(ShutdownKind::SAY_GOODBYE);
  }
}

void SendText(std::string_view bytes) {
  // A lost line has raised the signal; the next poll point acts on it.
  for (LinkEvent event = callLink.Send(bytes); event == LinkEvent::OUTPUT_STALLED; event = callLink.Flush())
    CheckStalledOutput(callLink.StalledSeconds());
}

void CheckCarrierSignal() {
  if (callLink.SignalPending()) HandleCarrierLoss();
}

void HandleCarrierLoss() {
  DoorState& d = doorState;
  // Handled once: the shutdown it starts must not find the signal again at its own poll points.
  callLink.TakeSignal();
  if (d.localDisplay) {
    DoorClearScreen(0);
    LocalWrite("Carrier lost ...", platform::MakeAttribute(12, 0), 10, 20);
    LocalWrite(" Loading " + d.bbsName, platform::MakeAttribute(11, 0));
    platform::RefreshView();
  }
  DoorShutdown(ShutdownKind::QUIET);
}

}  // namespace gatehouse
