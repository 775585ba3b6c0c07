#include "platform/clock.h"

#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace gatehouse::platform {

namespace {
bool pinned = false;
std::time_t pinnedTime = 0;  // seconds, interpreted in UTC so no zone can shift it
double pinnedMonotonic = 0;

LocalTime FromTm(const std::tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}
}  // namespace

LocalTime Now() {
  std::tm tm{};
  if (pinned) {
    gmtime_r(&pinnedTime, &tm);
  } else {
    std::time_t t = std::time(nullptr);
    localtime_r(&t, &tm);
  }
  return FromTm(tm);
}

int64_t EpochSeconds() { return pinned ? static_cast<int64_t>(pinnedTime) : static_cast<int64_t>(std::time(nullptr)); }

double MonotonicSeconds() {
  if (pinned) return pinnedMonotonic;
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int MillisecondsToNextSecond() {
  if (pinned) return 0;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  // The division drops the fraction, so the result stays within 1..1000: 999999 microseconds give
  // 1, 0 give 1000.
  return 1000 - static_cast<int>(tv.tv_usec / 1000);
}

std::string TimeText(const LocalTime& t) {
  char buf[16];
  // The remainders bound each field so that the text fits buf: hour 123 prints as 23.
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

std::string DateText(const LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month % 100, t.day % 100, t.year % 10000);
  return buf;
}

void PinClock(const LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Pairs with gmtime_r in Now(); out-of-range fields are carried over, so 24:00:00 reads back as
  // midnight of the next day.
  pinnedTime = timegm(&tm);
  // Each pin restarts the count here, so an interval measured across a pin is meaningless.
  pinnedMonotonic = 1000;
  pinned = true;
}

void AdvancePinnedClock(int seconds) {
  pinnedTime += seconds;
  pinnedMonotonic += seconds;
}

void UnpinClock() { pinned = false; }
bool ClockPinned() { return pinned; }

}  // namespace gatehouse::platform
