// Time of day in the units the door counts in, and the time-limit checks of the input poll.
#pragma once

#include <cstdint>
#include <string>

namespace gatehouse {

// Seconds since midnight (the unit of lastKeyTime).
int32_t SecondsSinceMidnight();
// Minute of the day, hours * 60 + minutes.
int16_t MinuteOfDay();
// The current time as "hh:mm:ss" and the date as "mm-dd-yyyy".
std::string CurrentTimeText();
std::string CurrentDateText();

// Sets logonTimeText and logonMinute from the clock.
void StampLogonNow();
// The value of the first two characters times 60 plus the value of the last two.
int16_t LogonMinuteFromText(const std::string& text);

// Minutes from one minute of the day to another, counting on past midnight (0 to 1439).
int16_t MinutesBetween(int start, int end);

// The time-left arithmetic: clockMinute, minutesInDoor, minutesUsed and minutesLeft from
// the clock, counting on past midnight. Run by every status refresh, shown or not.
void ComputeTimeLeft();

// The first step of every input poll: keyboard inactivity and time used up end the call
// through DoorShutdown("Y"); while the caller is idle 50-55 or 110-115 seconds the link is
// released and opened again. lastKeyTime below 1 is set to now.
void CheckTimeLimits(int32_t& lastKeyTime);

// The inactivity limit that ends the call, as the caller reads it.
std::string InactivityMessage(int16_t limitSeconds);

}  // namespace gatehouse
