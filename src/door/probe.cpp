#include "door/probe.h"

#include <optional>
#include <string>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errortrap.h"
#include "door/callercharset.h"
#include "door/charset.h"
#include "door/link.h"

namespace gatehouse {

namespace {
constexpr int ATTEMPTS = 2;
constexpr int16_t ANSWER_WAIT = 2;
constexpr size_t REPORT_LIMIT = 16;  // "[9999;9999R" and a little room

// The rest of a reply whose "[" was just read, from what has already arrived: the cursor's
// position before the character-set probe moves it.
std::optional<CursorReport> RestOfReport() {
  std::string report = "\x1b[";
  while (report.size() < REPORT_LIMIT && InputWaiting()) {
    report += static_cast<char>(ReadByte());
    if (report.back() == 'R') break;
  }
  return ParseCursorReport(report);
}
}  // namespace

void ProbeTerminal() {
  RunTrapped(doorTrap, [] { AtLocation(4, [] {
    DoorState& d = doorState;
    ReadCallerCharset();
    if (d.localMode == 1) {
      d.ansiActive = -1;
      return;
    }
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
      PurgeInput();
      SendText(d.escChar + "[6n");
      CheckCarrierSignal();
      WaitSeconds(ANSWER_WAIT);
      // Only the "[" of the reply ESC "[" row ";" column "R" decides.
      while (InputWaiting()) {
        if (ReadByte() == '[') {
          d.ansiActive = -1;
          std::optional<CursorReport> cursor = RestOfReport();
          PurgeInput();
          DecideCallerCharset(cursor);
          return;
        }
      }
      CheckCarrierSignal();
    }
  }); });
}

}  // namespace gatehouse
