/*
 * Turns a text run into what is drawn: the mask first, then the case filters, then the field
 * codes, each step working on the result of the one before. The codes come last, so the page
 * labels, dates and times they bring in keep their own letters. The font's character set gives the
 * code page in which the bytes of the run are read throughout.
 */
#include "interp/RunFilters.h"

#include <cstdio>

#include "interp/FormatMask.h"
#include "common/TextFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Surface.h"

namespace kex {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Position of `code` (lower-case ASCII) in `text` from `from` on, letters
// compared without regard to case; only at the start of a character, so
// the second byte of a two-byte character never begins a code.
size_t FindCode(const std::string& text, std::string_view code, size_t from, int codePage) {
  if (code.size() > text.size()) return std::string::npos;
  // Steps by whole characters but compares bytes. In "@@@page" the try at 0 fails on the third "@"
  // and the one at 1 matches, which leaves one "@" before the value.
  for (size_t i = from; i + code.size() <= text.size(); i += CharacterLength(text, i, codePage)) {
    if (text[i] != '@') continue;
    size_t k = 0;
    while (k < code.size() && LowerAscii(text[i + k]) == code[k]) ++k;
    if (k == code.size()) return i;
  }
  return std::string::npos;
}

std::string TwoDigits(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

struct CodeName {
  FieldCode code;
  std::string_view text;
};
// Keep a code ahead of its prefixes: were "@@pag" replaced first, "@@page" on page 7 would come
// out as "7e".
constexpr CodeName kFieldCodes[] = {
    {FieldCode::OfPag, "@@ofpag"},   {FieldCode::PagAuxR, "@@pagaux_r"},
    {FieldCode::PagAux, "@@pagaux"}, {FieldCode::Page, "@@page"},
    {FieldCode::Pag, "@@pag"},       {FieldCode::Date, "@@date"},
    {FieldCode::Day, "@@day"},       {FieldCode::Month, "@@month"},
    {FieldCode::Year, "@@year"},     {FieldCode::Time, "@@time"},
    {FieldCode::Hour, "@@hour"},     {FieldCode::Minute, "@@minute"},
    {FieldCode::Second, "@@second"},
};

// Page codes return from the first switch, so the clock is read only for dates and times. Hours,
// minutes and seconds are padded to two digits, days and months are not: 9 gives "09" as an hour
// and "9" as a day.
std::string FieldValue(FieldCode code, const PageNumbering& pages, Clock& clock, int codePage) {
  switch (code) {
    case FieldCode::OfPag: {
      const std::optional<int32_t> count = pages.PrintedPageCount();
      return count ? std::to_string(*count) : pages.PageCountText();
    }
    case FieldCode::PagAuxR:
      return std::to_string(static_cast<int64_t>(pages.CurrentPage) + pages.RangePageOffset);
    case FieldCode::PagAux:
      return std::to_string(static_cast<int64_t>(pages.CurrentPage) + pages.PageOffset);
    case FieldCode::Page: return pages.CurrentLabel();
    case FieldCode::Pag: return std::to_string(pages.CurrentPage);
    default: break;
  }
  LocalDateTime now = clock.Now();
  switch (code) {
    case FieldCode::Date: return TrimBlanks(Utf8ToCodePage(clock.ShortDate(now), codePage));
    case FieldCode::Day: return std::to_string(now.day);
    case FieldCode::Month: return std::to_string(now.month);
    case FieldCode::Year: return std::to_string(now.year);
    case FieldCode::Time: return TrimBlanks(Utf8ToCodePage(clock.LongTime(now), codePage));
    case FieldCode::Hour: return TwoDigits(now.hour);
    case FieldCode::Minute: return TwoDigits(now.minute);
    case FieldCode::Second: return TwoDigits(now.second);
    default: return {};
  }
}

}  // namespace

void ReplaceFieldCodes(std::string& run, const PageNumbering& pages, Clock& clock, int codePage) {
  for (const CodeName& c : kFieldCodes) {
    size_t at = FindCode(run, c.text, 0, codePage);
    if (at == std::string::npos) continue;
    // Read once per code, so one code shows one moment everywhere in the run.
    const std::string value = FieldValue(c.code, pages, clock, codePage);
    while (at != std::string::npos) {
      run.replace(at, c.text.size(), value);
      // Goes on behind the value put in, so a value holding its own code cannot loop forever.
      // Codes later in the table search the run from its start again, inserted values included.
      at = FindCode(run, c.text, at + value.size(), codePage);
    }
  }
}

std::string ApplyRunFilters(std::string run, const LayoutState& layout, const PageNumbering& pages,
                            Clock& clock, int charset) {
  const int codePage = CodePageOfCharset(charset);
  // An empty run skips the mask, so a mask never makes text out of nothing.
  if (!run.empty()) {
    if (!layout.FormatMask.empty()) {
      if (std::optional<std::string> formatted = FormatWithMask(run, layout.FormatMask, clock, codePage))
        run = std::move(*formatted);
    }
    // These are separate tests, not a choice: with several flags at "Y" each works on the result
    // of the one before, and the last has the final say. Codes changed here, such as "@@page" to
    // "@@PAGE", are still found below.
    if (layout.UpperFlag == "Y") run = UpperInCodePage(std::move(run), codePage);
    if (layout.LowerFlag == "Y") run = LowerInCodePage(std::move(run), codePage);
    if (layout.FirstUpFlag == "Y") run = ProperCaseInCodePage(std::move(run), codePage);
  }
  if (run.find("@@") != std::string::npos) ReplaceFieldCodes(run, pages, clock, codePage);
  return run;
}

std::string ApplyRunFilters(InterpreterContext& ctx, std::string run) {
  return ApplyRunFilters(std::move(run), ctx.Layout, ctx.Pages, *ctx.Time, ctx.Page->Font.charset);
}

}  // namespace kex
