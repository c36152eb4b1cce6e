#pragma once
// The page a report's settings describe, read alike by the viewer's loader
// and the control's print driver. A value the page cannot take gives way to
// its default, so that a report's text always has room on its first page.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kex {

constexpr double kDefaultReportSpacing = 200;  // twips, SPACING when none is given

struct ReportPage {
  double PageWidth = 0, PageLength = 0;  // twips, turned for a landscape page
  int32_t PaperCode = 0;
  // The bottom of the data area: MAXY when it lies on the page (above 0,
  // not below the page's end), else the page less MAXYDEFAULT, or the
  // whole page when that leaves none.
  double MaxY = 0;
  // SPACING when it moves a line down (above 0), else the default.
  double Spacing = kDefaultReportSpacing;
  // DES, the percent the page's width is scaled by, when it leaves a width
  // (below 200), else 100.
  double WidthScale = 100;
};

// `setting` gives a key's value from the settings block ("" when it has
// none). `paper` is the PAPERSIZE the caller found; the size comes as
// ChooseReportPaper chooses it from that and the page keys.
ReportPage ReadReportPage(const std::function<std::string(const char* key)>& setting, std::string_view paper,
                          std::string_view defaultPaper, bool landscape, double maxYDefault);

// A margin (LM, TM, PLM, PTM) the page can take: one as wide as the page,
// or wider, would put nothing on it and counts as none.
double MarginOnPage(double margin, double pageExtent);

}  // namespace kex
