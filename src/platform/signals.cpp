#include "platform/signals.h"

#include <signal.h>

#include <csignal>

namespace gatehouse::platform {

namespace {
volatile std::sig_atomic_t hangup = 0;
volatile std::sig_atomic_t hangups = 0;

void OnHangup(int) {
  hangup = 1;
  hangups = hangups + 1;
}
}  // namespace

void InstallLineSignals() {
  struct sigaction action {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in poll() ends, so the checks run at once
  sigaction(SIGHUP, &action, nullptr);
  // A BBS ending a call sends SIGHUP, and SIGTERM a few seconds later: both are the caller
  // gone, and the drop file is still to be written.
  sigaction(SIGTERM, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool HangupReceived() { return hangup != 0; }
int HangupsSoFar() { return hangups; }
void ClearHangup() { hangup = 0; }

}  // namespace gatehouse::platform
