#pragma once
// The page a report's settings describe, read alike by the viewer's loader
// and the control's print driver. A value the page cannot take gives way to
// its default, so that a report's text always has room on its first page,
// and every line pagination places lies on a page the window and the paper
// show.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

constexpr double kDefaultReportSpacing = 200;  // twips, SPACING when none is given

struct ReportPage {
  // Twips, turned for a landscape page; each a page side (IsPageSide), the
  // default paper's when the report's are not.
  double PageWidth = 0, PageLength = 0;
  int32_t PaperCode = 0;
  // SPACING when it moves a line down (above 0), else the default.
  double Spacing = kDefaultReportSpacing;
  // DES as written, a share of a width above 0 and below 200, else 100.
  // Kept for what reports and the converter write; it scales no page: the
  // window measures text as paper does, and its page is the paper's.
  double WidthScale = 100;
  // Margins in twips. A margin is taken when it keeps where the report's
  // lines begin on the page, with at least the smallest page side of room
  // beyond it; any other counts as none. LM and TM serve the window and the
  // paper, so they fit the page; PLM
  // and PTM serve the paper alone, in place of LM and TM, and fit the paper:
  // one the paper cannot take leaves LM or TM in force there.
  double LeftMargin = 0, TopMargin = 0;
  double PaperLeftMargin = 0, PaperTopMargin = 0;
  // The bottom of the data area, counted from where lines begin: MAXY when
  // a line placed there stands whole on the page below the larger top
  // margin of the window and the paper, else that page less MAXYDEFAULT, or
  // less one line where MAXYDEFAULT leaves less. One value for both sides,
  // so both break the report into the same pages and show every line.
  double MaxY = 0;
  // The page's edge counted from where lines begin, below the larger top
  // margin of the window and the paper: no line may reach past it.
  double Foot = 0;
  // The settings the report gives that the page cannot take, as KEY=value.
  // A number setting that holds no number is one.
  std::vector<std::string> Refused;
  // A page side the report gives without the other, as KEY=value: the
  // default paper took its place.
  std::vector<std::string> Alone;
};

// `setting` gives a key's value from the settings block ("" when it has
// none). `paper` is the PAPERSIZE the caller found; the size comes as
// ChooseReportPaper chooses it from that and the page keys.
ReportPage ReadReportPage(const std::function<std::string(const char* key)>& setting, std::string_view paper,
                          std::string_view defaultPaper, bool landscape, double maxYDefault);

// Whether a margin keeps where lines begin on a page `extent` twips across,
// with the smallest page side of room beyond it.
bool MarginFits(double margin, double extent);

}  // namespace kex
