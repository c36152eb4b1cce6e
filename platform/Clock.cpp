/*
 * Turns a broken-down local time into English, day-first text that does not depend on the process
 * locale, and fills such a time from the machine's clock.
 */
#include "platform/Clock.h"

#include <cstdio>
#include <ctime>

namespace kex {

const char* const kEnglishMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
const char* const kEnglishDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};

namespace {
std::string Padded(int v, int width) {
  char b[16];
  // The width is only a minimum: 5 at width 2 gives "05", while 12026 at width 4 keeps its five
  // digits.
  std::snprintf(b, sizeof b, "%0*d", width, v);
  return b;
}
std::string TwoDigits(int v) { return Padded(v, 2); }
template <size_t N>
const char* NameOf(const char* const (&names)[N], int index) {
  // A month of 0 arrives here as -1 and gives an empty name instead of a read outside the table.
  return index >= 0 && static_cast<size_t>(index) < N ? names[index] : "";
}
}  // namespace

std::string DateTimeForms::ShortDate(const LocalDateTime& t) const {
  return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + Padded(t.year, 4);
}

std::string DateTimeForms::LongDate(const LocalDateTime& t) const {
  return std::string(NameOf(kEnglishDayNames, t.weekday)) + ", " + std::to_string(t.day) + " " +
         NameOf(kEnglishMonthNames, t.month - 1) + " " + Padded(t.year, 4);
}

std::string DateTimeForms::LongTime(const LocalDateTime& t) const {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

LocalDateTime SystemClock::Now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // tm counts years from 1900 and months from 0, so 126 and 2 become 2026 and 3; tm_wday already
  // has Sunday as 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday};
}

}  // namespace kex
