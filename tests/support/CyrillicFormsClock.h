#pragma once
#include <string>

#include "platform/Clock.h"

namespace kextest {

// A clock standing at 5 March 2024, 09:05:03 with regional forms that
// write Cyrillic letters (UTF-8, as the desktop gives them): "5.3.2024",
// "Дата 5.3.2024" and "9 ч 05:03".
class CyrillicFormsClock : public kex::FixedClock {
 public:
  CyrillicFormsClock() : FixedClock(kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2}) {}
  std::string ShortDate(const kex::LocalDateTime& t) const override {
    return std::to_string(t.day) + "." + std::to_string(t.month) + "." + std::to_string(t.year);
  }
  std::string LongDate(const kex::LocalDateTime& t) const override {
    return "\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0 " + ShortDate(t);
  }
  std::string LongTime(const kex::LocalDateTime& t) const override {
    const auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(t.hour) + " \xD1\x87 " + two(t.minute) + ":" + two(t.second);
  }
};

}  // namespace kextest
