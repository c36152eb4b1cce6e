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
  // Twips, turned for a landscape page; each a page side (IsPageSide), the
  // default paper's when the report's are not.
  double PageWidth = 0, PageLength = 0;
  int32_t PaperCode = 0;
  // The bottom of the data area: MAXY when it lies on the page (above 0,
  // not below the page's end), else the page less MAXYDEFAULT, or the
  // whole page when that leaves none.
  double MaxY = 0;
  // SPACING when it moves a line down (above 0), else the default.
  double Spacing = kDefaultReportSpacing;
  // DES, the percent the window's page width is scaled by: a share of a
  // width (above 0) that leaves a page side, else 100.
  double WidthScale = 100;

  // The width of the page in the window, DES applied.
  double ShownWidth() const;
  // The left margin (LM, PLM) or top margin (TM, PTM) the page takes: one
  // that keeps where the report's lines begin on the page, with at least the
  // smallest page side of room beyond it, in the window and on paper; any
  // other counts as none, so page 1 shows its text.
  double LeftMarginOnPage(double margin) const;
  double TopMarginOnPage(double margin) const;
};

// `setting` gives a key's value from the settings block ("" when it has
// none). `paper` is the PAPERSIZE the caller found; the size comes as
// ChooseReportPaper chooses it from that and the page keys.
ReportPage ReadReportPage(const std::function<std::string(const char* key)>& setting, std::string_view paper,
                          std::string_view defaultPaper, bool landscape, double maxYDefault);

}  // namespace kex
