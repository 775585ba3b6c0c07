#include "door/timelimits.h"

#include <algorithm>
#include <utility>

#include "core/banner.h"
#include "core/doorstate.h"
#include "core/errors.h"
#include "core/errortrap.h"
#include "core/numbers.h"
#include "door/call.h"
#include "door/link.h"
#include "door/output.h"
#include "door/shutdown.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace gatehouse {

TimeLeft ComputeTimeLeft(const DoorState& d, int minuteOfDay) {
  TimeLeft t;
  int minute = minuteOfDay;
  if (d.doorStartMinute > minute) minute += MINUTES_PER_DAY;
  t.clockMinute = static_cast<int16_t>(minute);
  t.minutesInDoor = static_cast<int16_t>(t.clockMinute - d.doorStartMinute);
  t.minutesUsed = MinutesBetween(d.logonMinute, t.clockMinute);
  int left = d.minutesLeftAtStart - d.sysopTimeAdjust - t.minutesInDoor;
  t.minutesLeft = static_cast<int16_t>(left < 1 ? 0 : left);
  return t;
}

void UpdateTimeLeft(DoorState& d) {
  TimeLeft t = ComputeTimeLeft(d, MinuteOfDay());
  d.clockMinute = t.clockMinute;
  d.minutesInDoor = t.minutesInDoor;
  d.minutesUsed = t.minutesUsed;
  d.minutesLeft = t.minutesLeft;
}

std::string InactivityMessage(int16_t limitSeconds) {
  return "Keyboard timeout after " + std::to_string(limitSeconds / 60) + "." +
         std::to_string(limitSeconds % 60 * 100 / 60) + " minutes . . .";
}

namespace {
bool Between(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

// Seconds of idleness, both bounds included, in which the link is let go and taken again.
constexpr std::pair<int32_t, int32_t> REFRESH_WINDOWS[] = {{50, 55}, {110, 115}};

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

// The record takes the time left the call ends with, for the drop file's write-back.
[[noreturn]] void EndExpiredCall() {
  UpdateTimeLeft(doorState);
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
    if (ComputeTimeLeft(d, MinuteOfDay()).minutesLeft < 2) EndExpiredCall();
    platform::LocalScreen().MoveCursor(d.cursorRow, d.cursorColumn);
    bool inWindow = false;
    for (const auto& [from, to] : REFRESH_WINDOWS) inWindow = inWindow || Between(idle, from, to);
    if (inWindow && !d.localMode && LinkCanBeReopened()) RefreshLink();
  }); });
}

int32_t SecondsToNextTimeCheck(int32_t lastKeyTime) {
  const DoorState& d = doorState;
  int16_t left = ComputeTimeLeft(d, MinuteOfDay()).minutesLeft;
  if (lastKeyTime < 1 || left < 2) return 1;
  int32_t idle = SecondsSince(lastKeyTime);
  int32_t limit = d.inactivitySeconds < 60 ? DEFAULT_INACTIVITY_SECONDS : d.inactivitySeconds;
  int32_t ahead = idle <= limit ? limit + 1 - idle : 1;
  // Each turn of the minute takes one off: under 2 from the start of the minute left - 1 on.
  ahead = std::min(ahead, (left - 1) * 60 - SecondsSinceMidnight() % 60);
  if (!d.localMode && LinkCanBeReopened()) {
    for (const auto& [from, to] : REFRESH_WINDOWS) {
      if (idle < from) ahead = std::min(ahead, from - idle);
      else if (idle <= to) ahead = 1;  // looked at every second while inside, as always
    }
  }
  return std::max(ahead, 1);
}

void CheckStalledOutput(double stalledSeconds) {
  RunTrapped(doorTrap, [&] { AtLocation(1110, [&] {
    DoorState& d = doorState;
    KeepInactivityLimit();
    UpdateTimeLeft(d);
    bool idle = stalledSeconds > d.inactivitySeconds;
    if (!idle && d.minutesLeft >= 2) return;
    AbandonOutput();
    if (idle) EndIdleCall();
    EndExpiredCall();
  }); });
}

}  // namespace gatehouse
