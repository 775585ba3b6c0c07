#include "door/probe.h"

#include <optional>
#include <string>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errortrap.h"
#include "door/callercharset.h"
#include "door/charset.h"
#include "door/call.h"
#include "door/link.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/wait.h"

namespace gatehouse {

namespace {
constexpr int ATTEMPTS = 2;
constexpr int ANSWER_WAIT = 2;  // wait units
constexpr size_t REPORT_LIMIT = 16;  // "[9999;9999R" and a little room

// The terminal's reply as it comes in. Only its "[" decides; what follows, up to the "R", is
// the cursor's position before the character-set probe moves it.
struct Reply {
  bool bracket = false;
  bool complete = false;
  std::string report;

  void Take(unsigned char b) {
    if (!bracket) {
      bracket = b == '[';
      if (bracket) report = "\x1b[";
      return;
    }
    report += static_cast<char>(b);
    complete = b == 'R' || report.size() >= REPORT_LIMIT;
  }
};

// Waits for the reply up to the answer wait, and no longer than it takes to come: the wait
// ends with its "R" (or once it is too long to be a cursor report).
Reply AwaitReply() {
  Reply reply;
  double deadline = platform::MonotonicSeconds() + ANSWER_WAIT * WAIT_UNIT_SECONDS;
  for (;;) {
    while (!reply.complete && InputWaiting()) reply.Take(ReadByte());
    if (reply.complete) return reply;
    CheckCarrierSignal();
    double left = deadline - platform::MonotonicSeconds();
    if (left <= 0) return reply;
    platform::RefreshView();
    platform::WaitForInputOrTimeout({LinkDescriptor()}, left);
  }
}
}  // namespace

void ProbeTerminal() {
  RunTrapped(doorTrap, [] { AtLocation(4, [] {
    DoorState& d = doorState;
    ReadCallerCharset();
    if (d.localMode) {
      d.ansiActive = true;
      return;
    }
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
      PurgeInput();
      SendText(d.escChar + "[6n");
      CheckCarrierSignal();
      Reply reply = AwaitReply();
      if (reply.bracket) {
        d.ansiActive = true;
        PurgeInput();
        DecideCallerCharset(ParseCursorReport(reply.report));
        return;
      }
      CheckCarrierSignal();
    }
  }); });
}

}  // namespace gatehouse
