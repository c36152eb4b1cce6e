#pragma once
// Display-format masks of the FORMAT / MASK commands: number masks (digit
// places, decimal point, thousands separator, percent, exponent, sections
// for positive;negative;zero;empty), date and time masks, named formats and
// text masks. Weeks start on Sunday; week 1 is the week of 1 January.
//
// What the text is taken for:
// - a number when the whole text is one (blanks around it allowed): an
//   optional sign, digits with "." as decimal point, an optional exponent
//   ("1e3"). "1,234" and "$5" are not numbers.
// - a date when the whole text (blanks around it allowed) is d/m/yyyy (day
//   first, like the system short date) or yyyy-m-d, optionally followed by a
//   blank (or "T" after yyyy-m-d) and a time h:mm or h:mm:ss, or is such a time
//   alone. Dates and numbers convert into each other through the day number
//   counted from 30 December 1899, the time being its fraction: a date under
//   a number mask shows its day number, a number under a date mask the day it
//   stands for.
// - "empty" when it is empty or only blanks: the fourth section of a number
//   or date mask, or the second section of a text mask, shows it as the
//   section stands; without such a section it goes through the rules below.
// - any other text is left as it is by number and date masks (and by the
//   named formats); text masks apply to every text, numbers included, blanks
//   included.
//
// The kind of a section: with "@" or "&" it is a text mask, else with "0" or
// "#" a number mask, else with a date or time token a date mask, else with
// "<", ">" or "!" a text mask; a section of plain characters shows them as
// they stand for numbers and dates and puts a text after them. Characters
// that are no placeholder of the section's kind are shown as written.
//
// Number masks round half away from zero on the number's 15 significant
// digits; a negative number shown with the first section gets a leading "-"
// unless every digit shown is 0. Text masks fill "@" (character or blank) and
// "&" (character or nothing) from the right, or from the left after "!";
// characters beyond the placeholders are never dropped. "<" and ">" turn the
// text (the names of a date mask) into small or capital letters.
//
// The whole-date and whole-time forms (the named Short Date, Long Date,
// Long Time and General Date, and "ddddd", "dddddd", "ttttt", "c") are the
// user's regional ones, written in the run's code page. Other regional texts
// are fixed: "." decimal point, "," thousands, "/" and ":" separators,
// English names, currency "$#,##0.00;($#,##0.00)".
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/CodePage.h"

namespace kex {

// `text` formatted with `mask`; nullopt when the mask cannot be applied
// (the caller then keeps the text as it was): a date outside the years 100
// to 9999, or a number too large to show.
std::optional<std::string> FormatWithMask(std::string_view text, std::string_view mask,
                                          const DateTimeForms& forms = DateTimeForms(),
                                          int codePage = kWesternCodePage);

}  // namespace kex
