// The time left of the call, and the time-limit checks of the input poll.
#pragma once

#include <cstdint>
#include <string>

#include "core/timeofday.h"

namespace gatehouse {

struct DoorState;

// The time-left arithmetic at a minute of the day, counting on past midnight from the door's
// start minute: the clock minute, minutes in the door, minutes used since logon and minutes
// left (never below 0).
struct TimeLeft {
  int16_t clockMinute = 0, minutesInDoor = 0, minutesUsed = 0, minutesLeft = 0;
};
TimeLeft ComputeTimeLeft(const DoorState& d, int minuteOfDay);
// The record's clockMinute, minutesInDoor, minutesUsed and minutesLeft as the clock has them
// now: run by every status refresh, shown or not, and when the time left ends the call.
void UpdateTimeLeft(DoorState& d);

// The first step of every input poll: keyboard inactivity and time used up end the call
// through DoorShutdown with a goodbye; while the caller is idle 50-55 or 110-115 seconds a COM
// line the door opened itself is released and opened again. lastKeyTime below 1 is set to now.
void CheckTimeLimits(int32_t& lastKeyTime);
// Whole seconds from now until CheckTimeLimits can next find something to do with the same
// lastKeyTime (the inactivity limit passed, a refresh window, a lastKeyTime still to be
// set, the turn of the minute that leaves under 2 minutes): at least 1.
int32_t SecondsToNextTimeCheck(int32_t lastKeyTime);

// Seconds without a key that end the call.
constexpr int16_t DEFAULT_INACTIVITY_SECONDS = 300;

// Run while a send waits for a line that takes nothing: once the output has been held up
// longer than the inactivity limit, or the caller's time is used up, the output is abandoned
// and the call ends as those limits end it (the texts on the local screen only).
void CheckStalledOutput(double stalledSeconds);

// The inactivity limit that ends the call, as the caller reads it.
std::string InactivityMessage(int16_t limitSeconds);

}  // namespace gatehouse
