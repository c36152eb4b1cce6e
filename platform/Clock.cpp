#include "platform/Clock.h"

#include <cstdio>
#include <ctime>

namespace kex {
namespace {
std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}
std::string DefaultShortDate(const LocalDateTime& t) {
  return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + std::to_string(t.year);
}
std::string DefaultLongTime(const LocalDateTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}
}  // namespace

LocalDateTime SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

std::string SystemClock::ShortDate(const LocalDateTime& t) { return DefaultShortDate(t); }
std::string SystemClock::LongTime(const LocalDateTime& t) { return DefaultLongTime(t); }
std::string FixedClock::ShortDate(const LocalDateTime& t) { return DefaultShortDate(t); }
std::string FixedClock::LongTime(const LocalDateTime& t) { return DefaultLongTime(t); }

}  // namespace kex
