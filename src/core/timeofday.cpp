/*
 * Derives the door's counts and texts from the local clock, read afresh for each; spans carry no
 * date, so whole days drop out of them.
 */
#include "core/timeofday.h"

#include "core/doorstate.h"
#include "core/numbers.h"
#include "platform/clock.h"

namespace gatehouse {

int32_t SecondsSinceMidnight() {
  platform::LocalTime t = platform::Now();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

int16_t MinuteOfDay() {
  platform::LocalTime t = platform::Now();
  return static_cast<int16_t>(t.hour * 60 + t.minute);
}

std::string CurrentTimeText() { return platform::TimeText(platform::Now()); }
std::string CurrentDateText() { return platform::DateText(platform::Now()); }

int16_t LogonMinuteFromText(const std::string& text) {
  std::string first = text.substr(0, 2);
  std::string last = text.size() >= 2 ? text.substr(text.size() - 2) : text;
  return RoundToInt16(NumberValue(first) * 60 + NumberValue(last));
}

void StampLogonNow(DoorState& d) {
  // The seconds must go first: LogonMinuteFromText takes the last two characters as minutes, so
  // "13:45:20" would give 800 instead of 825.
  d.logonTimeText = CurrentTimeText().substr(0, 5);
  d.logonMinute = LogonMinuteFromText(d.logonTimeText);
}

int16_t MinutesBetween(int start, int end) {
  int minutes = end - start;
  // From 1430 to 10: -1420 + 1440 = 20; equal minutes give 0, not a full day.
  return static_cast<int16_t>(minutes < 0 ? minutes + MINUTES_PER_DAY : minutes);
}

int32_t SecondsSince(int32_t start) {
  constexpr int32_t SECONDS_PER_DAY = MINUTES_PER_DAY * 60;
  int32_t elapsed = SecondsSinceMidnight() - start;
  // With start 86390 and the clock at 5: -86385 + 86400 = 15.
  return elapsed < 0 ? elapsed + SECONDS_PER_DAY : elapsed;
}

}  // namespace gatehouse
