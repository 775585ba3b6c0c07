// Every reading of the time goes through here, so that tests can pin it.
#pragma once

#include <cstdint>
#include <string>

namespace gatehouse::platform {

struct LocalTime {
  int year = 1980, month = 1, day = 1;  // month 1-12, day 1-31
  int hour = 0, minute = 0, second = 0;
};

// The time of day and date.
LocalTime Now();

// Seconds since 1970 (UTC), the time files are stamped with.
int64_t EpochSeconds();

// Seconds on a monotonic clock (the tick counter's replacement).
double MonotonicSeconds();

// Milliseconds until the next whole second of the time of day begins (1..1000).
int MillisecondsToNextSecond();

// "hh:mm:ss" and "mm-dd-yyyy", the forms the door's texts are cut from.
std::string TimeText(const LocalTime& t);
std::string DateText(const LocalTime& t);

// Test clock. While pinned, Now() and MonotonicSeconds() stand still except through
// AdvancePinnedClock, and an idle wait advances the pinned clock by one second instead of
// sleeping, so time-based behaviour runs deterministically and fast.
void PinClock(const LocalTime& t);
void AdvancePinnedClock(int seconds);
void UnpinClock();
bool ClockPinned();

}  // namespace gatehouse::platform
