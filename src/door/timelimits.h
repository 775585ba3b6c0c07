// The time left of the call, and the time-limit checks of the input poll.
#pragma once

#include <cstdint>
#include <string>

#include "core/timeofday.h"

namespace gatehouse {

// The time-left arithmetic: clockMinute, minutesInDoor, minutesUsed and minutesLeft from
// the clock, counting on past midnight. Run by every status refresh, shown or not.
void ComputeTimeLeft();

// The first step of every input poll: keyboard inactivity and time used up end the call
// through DoorShutdown with a goodbye; while the caller is idle 50-55 or 110-115 seconds a COM
// line the door opened itself is released and opened again. lastKeyTime below 1 is set to now.
void CheckTimeLimits(int32_t& lastKeyTime);
// Whole seconds from now until CheckTimeLimits can next find something to do with the same
// lastKeyTime (the inactivity limit passed, a refresh window, a lastKeyTime still to be
// set, minutesLeft already under 2): at least 1. The time-left check needs no other second
// of its own: minutesLeft changes only when the status refresh or a sysop key recomputes it.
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
