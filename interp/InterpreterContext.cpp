#include "interp/InterpreterContext.h"

#include "interp/DisplayCase.h"
#include "platform/Surface.h"

namespace kex {

std::string PageNumbering::PageCountText() const {
  return PageCount ? std::to_string(*PageCount) : std::string("+");
}

const std::string& PageNumbering::CurrentLabel() const {
  static const std::string none;
  if (CurrentPage < 0 || static_cast<size_t>(CurrentPage) >= PageLabels.size()) return none;
  return PageLabels[static_cast<size_t>(CurrentPage)];
}

bool SearchState::Matches(std::string_view text) const {
  if (SearchText.empty()) return false;
  if (MatchCase == 1) return text.find(SearchText) != std::string_view::npos;
  return DisplayUpper(std::string(text)).find(DisplayUpper(SearchText)) != std::string::npos;
}

void PageLinkAreas::Place(const LinkArea& area) {
  // Indexes mostly grow within a page, so the newest area is looked at first.
  for (auto it = Areas.rbegin(); it != Areas.rend(); ++it) {
    if (it->Index == area.Index) {
      *it = area;
      return;
    }
  }
  Areas.push_back(area);
}

const LinkArea* PageLinkAreas::Find(int32_t index) const {
  for (auto it = Areas.rbegin(); it != Areas.rend(); ++it)
    if (it->Index == index) return &*it;
  return nullptr;
}

void InterpreterHost::AddSection(std::string& line) {
  if (!line.empty()) line.erase(0, 1);
}

void ResetLayoutForLoad(InterpreterContext& ctx) {
  LayoutState& layout = ctx.Layout;
  layout.Alignment = 'L';
  layout.TrimFlag = 'Y';
  layout.CommandBlockText.clear();
  layout.Barcode.BarcodeMode = kBarcodeNone;
  layout.Barcode.TextAngle = 0;
  layout.Barcode.BarHeight = 0;
  layout.PrintRegion = 1;
  layout.LinkPending = 0;
  layout.LinkCounter = 0;
  layout.LinkTarget.clear();
  layout.FooterTop = 0;
  ctx.Links.Clear();
  ctx.Page->Font.name = "arial";
  ctx.Page->Font.size = 8;
  ctx.ShowInterpreterErrors = 'Y';
}

void ResetPageLayout(InterpreterContext& ctx) {
  LayoutState& layout = ctx.Layout;
  layout.Alignment = 'L';
  layout.TrimFlag = 'Y';
  layout.FormatMask.clear();
  layout.UpperFlag.clear();
  layout.LowerFlag.clear();
  layout.FirstUpFlag.clear();
  layout.LinkCounter = 0;
  ctx.Links.Clear();
  Surface& page = *ctx.Page;
  page.Font.bold = false;
  page.Font.italic = false;
  page.Font.underline = false;
  page.Font.strikethrough = false;
  page.ForeColor = 0;
  page.DrawWidth = 1;
}

}  // namespace kex
