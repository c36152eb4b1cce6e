#include "common/ReportPage.h"

#include <algorithm>
#include <cmath>

#include "common/Numbers.h"
#include "common/PaperTable.h"
#include "common/TextFile.h"

namespace kex {

namespace {

// A setting given that holds no number where one is read: "abc", "-".
bool NoNumber(std::string_view text) { return !TrimBlanks(text).empty() && !LeadingNumberFromText(text); }

}  // namespace

bool MarginFits(double margin, double extent) { return margin >= 0 && margin <= extent - kSmallestPageSide; }

ReportPage ReadReportPage(const std::function<std::string(const char* key)>& setting, std::string_view paper,
                          std::string_view defaultPaper, bool landscape, double maxYDefault) {
  ReportPage page;
  auto refuse = [&](const char* key, const std::string& value) {
    page.Refused.push_back(std::string(key) + "=" + TrimBlanks(value));
  };
  // Both spellings of each key: the first wins when it gives a size; the
  // one the report writes is named.
  auto side = [&](const char*& key, const char* other) {
    const double size = NumberFromText(setting(key));
    if (size != 0 || TrimBlanks(setting(other)).empty()) return size;
    key = other;
    return NumberFromText(setting(key));
  };
  const char* lengthKey = "PAGELENGHT";
  page.PageLength = side(lengthKey, "PAGELENGTH");
  const char* widthKey = "PAGEWIDTH";
  page.PageWidth = side(widthKey, "PAGEWIDHT");
  const double givenWidth = page.PageWidth, givenLength = page.PageLength;
  ChooseReportPaper(paper, defaultPaper, page.PageWidth, page.PageLength, page.PaperCode);
  const bool named = LookUpPaper(paper).has_value();
  if (!named && !TrimBlanks(paper).empty() && Upper(TrimBlanks(paper)) != "(CUSTOM)") refuse("PAPERSIZE", std::string(paper));
  if (!named && (page.PageWidth != givenWidth || page.PageLength != givenLength)) {
    // The default paper stands for sides the report gave that no page has,
    // each told; a good side it replaced with them is not. A good side
    // given without the other is told as such.
    const bool widthGiven = !TrimBlanks(setting(widthKey)).empty(), lengthGiven = !TrimBlanks(setting(lengthKey)).empty();
    const bool widthBad = widthGiven && !IsPageSide(givenWidth), lengthBad = lengthGiven && !IsPageSide(givenLength);
    if (widthBad) refuse(widthKey, setting(widthKey));
    if (lengthBad) refuse(lengthKey, setting(lengthKey));
    if (!widthBad && !lengthBad) {
      if (widthGiven && !lengthGiven) page.Alone.push_back(std::string(widthKey) + "=" + TrimBlanks(setting(widthKey)));
      if (lengthGiven && !widthGiven) page.Alone.push_back(std::string(lengthKey) + "=" + TrimBlanks(setting(lengthKey)));
    }
  }
  if (landscape) std::swap(page.PageWidth, page.PageLength);

  const std::string spacingText = setting("SPACING");
  const double spacing = NumberFromText(spacingText);
  if (spacing > 0 && std::isfinite(spacing)) page.Spacing = spacing;
  else if (!TrimBlanks(spacingText).empty()) refuse("SPACING", spacingText);

  // Read, never used on a page: a value is no more taken than left out.
  const double des = NumberFromText(setting("DES"));
  if (des > 0 && des < 200) page.WidthScale = des;

  // A margin both sides take fits the page; the paper's own fits the paper.
  auto margin = [&](const char* key, double extent, double fallback) {
    const std::string text = setting(key);
    const double value = NumberFromText(text);
    if (MarginFits(value, extent) && !NoNumber(text)) return value;
    if (value != 0 || NoNumber(text)) refuse(key, text);
    return fallback;
  };
  page.LeftMargin = margin("LM", page.PageWidth, 0);
  page.TopMargin = margin("TM", page.PageLength, 0);
  // A print-only margin the paper cannot take leaves the report's own in
  // force, as if the report gave none.
  auto paperMargin = [&](const char* key, double extent, double shared) {
    return TrimBlanks(setting(key)).empty() ? shared : margin(key, extent, shared);
  };
  page.PaperLeftMargin = paperMargin("PLM", page.PageWidth, page.LeftMargin);
  page.PaperTopMargin = paperMargin("PTM", page.PageLength, page.TopMargin);

  // Lines begin below the top margin: the data area ends where a line placed
  // at its bottom still stands whole on the page, on screen and on paper
  // alike (a line as tall as the spacing; at most half the page).
  const double room = page.PageLength - std::max(page.TopMargin, page.PaperTopMargin);
  page.Foot = room;
  const double line = std::min(page.Spacing, room / 2);
  const double foot =
      std::max(std::isfinite(maxYDefault) && maxYDefault > 0 && maxYDefault < room ? maxYDefault : 0, line);
  const std::string maxYText = setting("MAXY");
  const double maxY = NumberFromText(maxYText);
  if (maxY > 0 && maxY <= room - line) {
    page.MaxY = maxY;
  } else {
    page.MaxY = room - foot;
    if (maxY != 0 || NoNumber(maxYText)) refuse("MAXY", maxYText);
  }
  return page;
}

}  // namespace kex
