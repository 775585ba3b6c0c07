// Signals that concern the caller's line.
#pragma once

namespace gatehouse::platform {

// SIGHUP (the line hung up) and SIGTERM (the BBS ending the call) are recorded instead of ending the process, and SIGPIPE is
// ignored so that a write to a closed socket fails with EPIPE. Safe to call more than once.
void InstallLineSignals();
// True once SIGHUP or SIGTERM has arrived since the last ClearHangup.
bool HangupReceived();
// How many SIGHUP and SIGTERM have arrived in all; ClearHangup leaves it.
int HangupsSoFar();
void ClearHangup();

}  // namespace gatehouse::platform
