#pragma once
// The clock and the regional date and time formats, injectable for tests.
#include <string>

namespace kex {

struct LocalDateTime {
  int year = 2000, month = 1, day = 1;  // month and day from 1
  int hour = 0, minute = 0, second = 0;
  int weekday = 0;  // 0 Sunday .. 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDateTime Now() = 0;
  // The system's short date and time formats.
  virtual std::string ShortDate(const LocalDateTime& t) = 0;
  virtual std::string LongTime(const LocalDateTime& t) = 0;
};

// The machine's clock; short date as dd/mm/yyyy and time as hh:mm:ss unless
// the locale says otherwise (C library strftime %x and %X).
class SystemClock : public Clock {
 public:
  LocalDateTime Now() override;
  std::string ShortDate(const LocalDateTime& t) override;
  std::string LongTime(const LocalDateTime& t) override;
};

// A clock that stands still at a given moment; formats as SystemClock in the C locale.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalDateTime t) : now(t) {}
  LocalDateTime Now() override { return now; }
  std::string ShortDate(const LocalDateTime& t) override;
  std::string LongTime(const LocalDateTime& t) override;
  LocalDateTime now;
};

}  // namespace kex
