#include "common/ReportPage.h"

#include <algorithm>
#include <cmath>

#include "common/Numbers.h"
#include "common/PaperTable.h"

namespace kex {

namespace {

double ScaledWidth(double width, double widthScale) { return width * (200 - widthScale) / 100; }

// A margin that leaves the page beyond it at least as wide as the smallest
// page, room for the text; NaN is none.
double MarginWithin(double margin, double extent) {
  return margin >= 0 && margin <= extent - kSmallestPageSide ? margin : 0;
}

}  // namespace

ReportPage ReadReportPage(const std::function<std::string(const char* key)>& setting, std::string_view paper,
                          std::string_view defaultPaper, bool landscape, double maxYDefault) {
  ReportPage page;
  // Both spellings of each key: the first wins when it gives a size.
  page.PageLength = NumberFromText(setting("PAGELENGHT"));
  if (page.PageLength == 0) page.PageLength = NumberFromText(setting("PAGELENGTH"));
  page.PageWidth = NumberFromText(setting("PAGEWIDTH"));
  if (page.PageWidth == 0) page.PageWidth = NumberFromText(setting("PAGEWIDHT"));
  ChooseReportPaper(paper, defaultPaper, page.PageWidth, page.PageLength, page.PaperCode);
  if (landscape) std::swap(page.PageWidth, page.PageLength);

  const double foot = std::isfinite(maxYDefault) && maxYDefault >= 0 && maxYDefault < page.PageLength ? maxYDefault : 0;
  const double maxY = NumberFromText(setting("MAXY"));
  page.MaxY = maxY > 0 && maxY <= page.PageLength ? maxY : page.PageLength - foot;

  const double spacing = NumberFromText(setting("SPACING"));
  if (spacing > 0 && std::isfinite(spacing)) page.Spacing = spacing;

  // A width measured against another, so above 0; and the page it scales
  // stays one a window can show.
  const double des = NumberFromText(setting("DES"));
  if (des > 0 && des < 200 && IsPageSide(ScaledWidth(page.PageWidth, des))) page.WidthScale = des;
  return page;
}

double ReportPage::ShownWidth() const { return ScaledWidth(PageWidth, WidthScale); }

double ReportPage::LeftMarginOnPage(double margin) const {
  return MarginWithin(margin, std::min(PageWidth, ShownWidth()));
}

double ReportPage::TopMarginOnPage(double margin) const { return MarginWithin(margin, PageLength); }

}  // namespace kex
