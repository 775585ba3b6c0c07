// Time of day in the units the door counts in: seconds and minutes since midnight, the
// clock's texts, and the caller's logon time.
#pragma once

#include <cstdint>
#include <string>

namespace gatehouse {

inline constexpr int MINUTES_PER_DAY = 1440;

// Seconds since midnight (the unit of lastKeyTime).
int32_t SecondsSinceMidnight();
// Minute of the day, hours * 60 + minutes.
int16_t MinuteOfDay();
// The current time as "hh:mm:ss" and the date as "mm-dd-yyyy".
std::string CurrentTimeText();
std::string CurrentDateText();

struct DoorState;

// Sets the record's logonTimeText and logonMinute from the clock.
void StampLogonNow(DoorState& d);
// The value of the first two characters times 60 plus the value of the last two.
int16_t LogonMinuteFromText(const std::string& text);

// Minutes from one minute of the day to another, counting on past midnight (0 to 1439).
int16_t MinutesBetween(int start, int end);
// Seconds from a time of day (seconds since midnight) to now, counting on past midnight.
int32_t SecondsSince(int32_t start);

}  // namespace gatehouse
