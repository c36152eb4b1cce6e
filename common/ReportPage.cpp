#include "common/ReportPage.h"

#include <cmath>

#include "common/Numbers.h"
#include "common/PaperTable.h"

namespace kex {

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

  const double des = NumberFromText(setting("DES"));
  if (des != 0 && des < 200) page.WidthScale = des;
  return page;
}

double MarginOnPage(double margin, double pageExtent) {
  return std::isfinite(margin) && std::fabs(margin) < pageExtent ? margin : 0;
}

}  // namespace kex
