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

// Inactivity and time-left checks; may end the call.
void CheckTimeLimits(int32_t lastKeyTime);

}  // namespace gatehouse
