// The state of one call that lives beyond a routine: the door record (core/doorstate.h), the
// drop file's own record (dropfiles/droprecord.h), the caller's character set
// (door/callercharset.h) and the caller's link (door/link.h); and what the call does with what
// the link reports: a lost carrier ends the call, output held up too long runs into the time
// limits.
#pragma once

#include <string_view>

#include "door/link.h"
#include "dropfiles/droprecord.h"

namespace gatehouse {

// The drop file of the current call: start-up's reader fills it, shutdown's writer hands it
// back.
DropFileRecord& CallDropFile();
// The link to the caller of the current call.
CallerLink& CallLink();

// A fresh call: the records all zeros and empty texts, the character set unread, the link let
// go without being closed.
void ResetCall();

// Opens the link for a call, as start-up does it: OpenLink, and when the BBS's connection
// does not answer, "Fossil driver not initialized!" and the call ends through DoorShutdown.
void OpenCallerLink();

// Sends bytes to the caller. While the line takes nothing the link waits, never more than a
// second at a time, and the call is checked in between: a lost line (SIGHUP, SIGTERM, carrier
// down) drops the rest and raises the carrier-loss signal; a line held up past the time or
// inactivity limit ends the call through CheckStalledOutput.
void SendText(std::string_view bytes);

// A poll point: when the signal is armed and raised (a failed send, a lost line found by
// InputWaiting, or SIGHUP), runs HandleCarrierLoss.
void CheckCarrierSignal();

// "Carrier lost ..." on the local screen, then the call ends without closing messages.
[[noreturn]] void HandleCarrierLoss();

}  // namespace gatehouse
