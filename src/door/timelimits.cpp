#include "door/timelimits.h"

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "core/numbers.h"
#include "door/link.h"
#include "door/output.h"
#include "door/shutdown.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace gatehouse {

void ComputeTimeLeft() {
  DoorState& d = doorState;
  int minute = MinuteOfDay();
  if (d.doorStartMinute > minute) minute += MINUTES_PER_DAY;
  d.clockMinute = static_cast<int16_t>(minute);
  d.minutesInDoor = static_cast<int16_t>(d.clockMinute - d.doorStartMinute);
  d.minutesUsed = MinutesBetween(d.logonMinute, d.clockMinute);
  int left = d.minutesLeftAtStart - d.sysopTimeAdjust - d.minutesInDoor;
  d.minutesLeft = static_cast<int16_t>(left < 1 ? 0 : left);
}

std::string InactivityMessage(int16_t limitSeconds) {
  return "Keyboard timeout after " + std::to_string(limitSeconds / 60) + "." +
         std::to_string(limitSeconds % 60 * 100 / 60) + " minutes . . .";
}

namespace {
bool Between(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

void KeepInactivityLimit() {
  if (doorState.inactivitySeconds < 60) doorState.inactivitySeconds = DEFAULT_INACTIVITY_SECONDS;
}

[[noreturn]] void EndIdleCall() {
  DoorNewLines(2);
  CheckCarrierSignal();
  DoorShowText({.text = InactivityMessage(doorState.inactivitySeconds), .foreground = 12, .background = 0, .beep = true,
                .newLineAfter = true, .centre = true});
  CheckCarrierSignal();
  WaitSeconds(3);
  DoorShutdown(ShutdownKind::SAY_GOODBYE);
}

[[noreturn]] void EndExpiredCall() {
  DoorNewLines(1);
  CheckCarrierSignal();
  DoorShowText({.text = "Sorry, but your time has expired!", .foreground = 12, .background = 0, .beep = true,
                .newLineAfter = true, .centre = true});
  CheckCarrierSignal();
  DoorShutdown(ShutdownKind::SAY_GOODBYE);
}

// Lets go of the line and takes it again while the caller is idle.
void RefreshLink() {
  DisarmCarrierSignal();
  CloseLink();
  WaitSeconds(2);
  try {
    OpenCallerLink();
  } catch (const RuntimeError&) {
    // The device went away with the call (a pty closed, an adapter pulled): carrier lost.
    HandleCarrierLoss();
  }
  if (NoCarrier()) HandleCarrierLoss();
  ArmCarrierSignal();
}
}  // namespace

void CheckTimeLimits(int32_t& lastKeyTime) {
  RunTrapped(doorTrap, [&] { AtLocation(1100, [&] {
    DoorState& d = doorState;
    CheckCarrierSignal();
    int32_t now = SecondsSinceMidnight();
    if (lastKeyTime < 1) lastKeyTime = now;
    int32_t idle = SecondsSince(lastKeyTime);  // a last key from before midnight counts on
    KeepInactivityLimit();

    if (idle > d.inactivitySeconds) EndIdleCall();
    if (d.minutesLeft < 2) EndExpiredCall();
    platform::LocalScreen().MoveCursor(d.cursorRow, d.cursorColumn);
    if ((Between(idle, 50, 55) || Between(idle, 110, 115)) && d.localMode == 0) RefreshLink();
  }); });
}

void CheckStalledOutput(double stalledSeconds) {
  RunTrapped(doorTrap, [&] { AtLocation(1110, [&] {
    DoorState& d = doorState;
    KeepInactivityLimit();
    ComputeTimeLeft();
    bool idle = stalledSeconds > d.inactivitySeconds;
    if (!idle && d.minutesLeft >= 2) return;
    AbandonOutput();
    if (idle) EndIdleCall();
    EndExpiredCall();
  }); });
}

}  // namespace gatehouse
