#pragma once
// The clock and the regional date and time forms, injectable for tests.
#include <string>

namespace kex {

struct LocalDateTime {
  int year = 2000, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

// English names, January first and Sunday first.
extern const char* const kEnglishMonthNames[12];
extern const char* const kEnglishDayNames[7];

// How the user's regional settings write a date and a time, as UTF-8 text.
// These are the forms with no regional settings: 05/03/2026,
// "Thursday, 5 March 2026" and 09:05:03.
class DateTimeForms {
 public:
  virtual ~DateTimeForms() = default;
  virtual std::string ShortDate(const LocalDateTime& t) const;
  virtual std::string LongDate(const LocalDateTime& t) const;
  // With seconds.
  virtual std::string LongTime(const LocalDateTime& t) const;
};

class Clock : public DateTimeForms {
 public:
  virtual LocalDateTime Now() = 0;
};

// The machine's clock.
class SystemClock : public Clock {
 public:
  LocalDateTime Now() override;
};

// A clock that stands still at a given moment.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime t) : now(t) {}
  LocalDateTime Now() override { return now; }
  LocalDateTime now;
};

}  // namespace kex
