#pragma once
// The clock with the user's regional date and time forms, from the locale
// the session names (LC_ALL, LC_TIME, LANG). With no locale (C or POSIX) the
// forms are those with no regional settings.
#include "platform/Clock.h"

namespace kex {

class RegionalClock : public Clock {
 public:
  // The time comes from `time`, the machine's clock when none is given.
  explicit RegionalClock(Clock* time = nullptr) : time_(time) {}
  LocalDateTime Now() override { return time_ ? time_->Now() : system_.Now(); }
  // The locale's short date (5.3.26, 3/5/26), long date and time with
  // seconds, without the time zone.
  std::string ShortDate(const LocalDateTime& t) const override;
  std::string LongDate(const LocalDateTime& t) const override;
  std::string LongTime(const LocalDateTime& t) const override;

 private:
  SystemClock system_;
  Clock* time_;
};

}  // namespace kex
