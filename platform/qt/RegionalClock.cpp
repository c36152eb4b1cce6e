/*
 * Writes dates and times in the system locale's forms through Qt. The locale is looked up afresh
 * on each call, and the DateTimeForms text is used instead when there is none or when the fields
 * make no valid date or time, such as month 13.
 */
#include "platform/qt/RegionalClock.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace kex {

namespace {

// The session's locale for dates and times; nullopt for none.
std::optional<QLocale> Regional() {
  QLocale locale = QLocale::system();
  if (locale.language() == QLocale::C) return std::nullopt;
  return locale;
}

// A long time form says the time zone too; a report's time of day has none.
QString WithoutTimeZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    // A quote mark flips the state and is itself kept, so a t in literal text survives: "HH:mm
    // 'et' t" gives "HH:mm 'et'". A doubled quote flips twice and changes nothing.
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && c == u't') continue;
    out += c;
  }
  // Dropping the zone leaves the blank beside it.
  return out.trimmed();
}

}  // namespace

std::string RegionalClock::ShortDate(const LocalDateTime& t) const {
  const QDate date(t.year, t.month, t.day);
  const std::optional<QLocale> locale = Regional();
  if (!locale || !date.isValid()) return DateTimeForms::ShortDate(t);
  return locale->toString(date, QLocale::ShortFormat).toStdString();
}

std::string RegionalClock::LongDate(const LocalDateTime& t) const {
  const QDate date(t.year, t.month, t.day);
  const std::optional<QLocale> locale = Regional();
  if (!locale || !date.isValid()) return DateTimeForms::LongDate(t);
  return locale->toString(date, QLocale::LongFormat).toStdString();
}

std::string RegionalClock::LongTime(const LocalDateTime& t) const {
  const QTime time(t.hour, t.minute, t.second);
  const std::optional<QLocale> locale = Regional();
  if (!locale || !time.isValid()) return DateTimeForms::LongTime(t);
  return locale->toString(time, WithoutTimeZone(locale->timeFormat(QLocale::LongFormat))).toStdString();
}

}  // namespace kex
