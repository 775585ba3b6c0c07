/*
 * Ends a call in a fixed order: goodbye if asked for, drop file written back, link closed, then
 * ProgramEnd thrown through the error trap. A local test run leaves before all of that. The steps
 * share doorState, and each runs under its own location number.
 */
#include "door/shutdown.h"

#include <algorithm>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/textcase.h"
#include "door/call.h"
#include "door/link.h"
#include "door/output.h"
#include "dropfiles/family.h"
#include "platform/console.h"

namespace gatehouse {

namespace {
constexpr size_t MEASURED_WIDTH = 78;

// The closing lines; between them the carrier-loss signal may end the call at once.
void SayGoodbye() {
  DoorState& d = doorState;
  bool ansi = d.ansiActive;
  DoorNewLines(1);
  CheckCarrierSignal();
  std::string thanks = "Thank you for using ^" + d.programName + "^";
  // Measured without the ^ marks, which are colour codes and not text. With ANSI the pad stays
  // empty because DoorShowText centres the line itself; doing both would shift it.
  std::string pad = ansi ? std::string() : CentringPad("Thank you for using " + d.programName);
  DoorShowText({.text = pad + thanks, .foreground = 14, .background = 0, .newLineAfter = true,
                .centre = ansi, .colourCodes = true});
  CheckCarrierSignal();
  DoorNewLines(1);
  CheckCarrierSignal();
  std::string bbs = TrimBlanks(d.bbsName);
  std::string wait = "Please wait while |" + bbs + "| reloads.";
  pad = ansi ? std::string() : CentringPad("Please wait while " + bbs + " RELOADS.");
  DoorShowText({.text = pad + wait, .foreground = 11, .background = 0, .centre = ansi,
                .colourCodes = true});
  CheckCarrierSignal();
  DoorShowText({.text = " ", .foreground = 15, .background = 0, .newLineAfter = true});
  CheckCarrierSignal();
}

void WriteBack() {
  // A failed write is reported on the local screen only, and the shutdown still goes on to close
  // the link.
  if (WriteDropFile(doorState.dropFileType, doorState, CallDropFile())) return;
  ShowErrorBanner();
  LocalWrite("Error writing System File!!", platform::MakeAttribute(7, 0));
  WaitSeconds(4);
}
}  // namespace

std::string CentringPad(std::string_view measured) {
  size_t length = std::min(measured.size(), MEASURED_WIDTH);
  // A 29-character text gives 25.5 and so 26 blanks; the cut to 78 keeps the pad at 1 or more.
  int16_t pad = RoundToInt16((80.0 - static_cast<double>(length)) / 2.0);
  return std::string(static_cast<size_t>(pad), ' ');
}

void DoorShutdown(ShutdownKind kind) {
  RunTrapped(doorTrap, [&] {
    DoorState& d = doorState;
    AtLocation(1000, [&] {
      // A test run took its values from SetLocalModeValues, not from a drop file, so nothing is
      // written back.
      if (d.localTestRun) {
        LocalWrite("\r\nReturning you to DOS\r\n", platform::MakeAttribute(7, 0));
        platform::RefreshView();
        throw ProgramEnd{};
      }
    });
    if (kind == ShutdownKind::SAY_GOODBYE) AtLocation(1010, SayGoodbye);
    AtLocation(1020, WriteBack);
    AtLocation(1030, [&] {
      // Start-up opens no link for a local call.
      if (!d.localMode) CloseLink();
      platform::RefreshView();
    });
    throw ProgramEnd{};
  });
  throw ProgramEnd{};  // RunTrapped ends the program on every path; this satisfies [[noreturn]]
}

}  // namespace gatehouse
