/*
 * Keeps the state that outlives a single line: the prepared searches, the fixed slot tables, the
 * link areas and the layout a page begins with. All searching goes through one cache, which
 * encodes the search text once per code page and starts afresh when the text or the case setting
 * changes. Between pages, TakePageStart captures what the pages so far leave behind, and BeginPage
 * resets the layout and lays that state over it. Loading a report has its own, wider reset.
 */
#include "interp/InterpreterContext.h"

#include "platform/CodePage.h"
#include "platform/Surface.h"

namespace kex {

std::string PageNumbering::PageCountText() const {
  return PageCount ? std::to_string(*PageCount) : std::string("+");
}

const std::string& PageNumbering::CurrentLabel() const {
  // Shared and static, so the reference returned for a page without a label stays valid after the
  // call.
  static const std::string none;
  if (CurrentPage < 0 || static_cast<size_t>(CurrentPage) >= PageLabels.size()) return none;
  return PageLabels[static_cast<size_t>(CurrentPage)];
}

// Works on the mutable cache, so const callers may fill it. The reference returned holds until
// SearchText or MatchCase changes and a later call clears the entries.
const SearchState::Prepared& SearchState::PreparedIn(int codePage) const {
  PreparedSearches& p = prepared_;
  if (p.text != SearchText || p.matchCase != MatchCase) {
    p.byCodePage.clear();
    p.text = SearchText;
    p.typed = DecodeUtf8(SearchText);
    p.folded = p.typed;
    if (MatchCase != 1)
      for (char32_t& c : p.folded) c = CapitalOf(c);
    p.matchCase = MatchCase;
    p.last = 0;
  }
  // The size test covers the call after a clear, when last is 0 but there is no entry 0 yet.
  if (p.last < p.byCodePage.size() && p.byCodePage[p.last].codePage == codePage) return p.byCodePage[p.last];
  for (size_t i = 0; i < p.byCodePage.size(); ++i) {
    if (p.byCodePage[i].codePage != codePage) continue;
    p.last = i;
    return p.byCodePage[i];
  }
  Prepared& made = p.byCodePage.emplace_back();
  p.last = p.byCodePage.size() - 1;
  made.codePage = codePage;
  // One-byte text is found as it is drawn, bytes the code page leaves
  // undefined too; a letter the code page has in one case only is still
  // found in it when the case need not match.
  const bool anyCase = MatchCase != 1;
  // A single-byte code page ends here: with text it gets a search, without text it has neither,
  // and Matches then answers false.
  if (const std::array<unsigned char, 256>* classes = DrawnClasses(codePage, anyCase)) {
    made.text = EncodeAsDrawn(p.typed, codePage, anyCase);
    if (made.text) made.search.emplace(*made.text, classes);
    return made;
  }
  made.text = anyCase ? EncodeCodePageAnyCase(p.typed, codePage) : EncodeCodePageExactly(p.typed, codePage);
  // Set whenever text is and MatchCase is not 1; Matches dereferences it under just these
  // conditions.
  if (made.text && anyCase) made.upper = UpperInCodePage(*made.text, codePage);
  return made;
}

const std::u32string& SearchState::SearchCharacters() const {
  // Called only to bring the cache up to date; folded does not depend on the code page, so any
  // would do.
  PreparedIn(kWesternCodePage);
  return prepared_.folded;
}

const FoldedSearch* SearchState::SingleByteSearch(int codePage) const {
  const Prepared& p = PreparedIn(codePage);
  return p.search ? &*p.search : nullptr;
}

bool SearchState::Matches(std::string_view text, int charset) const {
  if (SearchText.empty()) return false;
  const int codePage = CodePageOfCharset(charset);
  const Prepared& p = PreparedIn(codePage);
  if (p.search) return p.search->In(text) != std::string_view::npos;
  if (!p.text) return false;
  if (MatchCase == 1) return FindInCodePage(text, *p.text, codePage) != std::string_view::npos;
  // The searched text is put into capitals too, since upper holds the capitals of SearchText.
  return FindInCodePage(UpperInCodePage(std::string(text), codePage), *p.upper, codePage) != std::string_view::npos;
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

// Slots fill from 1 upwards without gaps. Recording 255, 128 and 255 again in an empty table
// leaves 255 in slot 1 and 128 in slot 2, with MarkableCount going 1, 2, 1: it is not the number
// of slots in use. In a full table a new colour is dropped and the count becomes 100.
void MarkableColourTable::Record(int32_t colour) {
  for (int i = 1; i <= kSlots; ++i) {
    int32_t& slot = MarkableColours[static_cast<size_t>(i)];
    if (slot == 0) slot = colour;
    // True both for a slot just filled and for one that held the colour before.
    if (slot == colour) {
      MarkableCount = static_cast<int16_t>(i);
      return;
    }
  }
  MarkableCount = kSlots;
}

// Does not look for duplicates; a caller wanting each text once asks Holds first.
bool TextSlotList::Add(const std::string& text) {
  for (int i = 1; i <= kSlots; ++i) {
    std::string& slot = Slots[static_cast<size_t>(i)];
    if (slot.empty()) {
      slot = text;
      return true;
    }
  }
  return false;
}

bool TextSlotList::Holds(const std::string& text) const {
  for (int i = 1; i <= kSlots; ++i) {
    const std::string& slot = Slots[static_cast<size_t>(i)];
    // Free slots are passed over, so an empty text is never held.
    if (!slot.empty() && slot == text) return true;
  }
  return false;
}

void TextSlotList::Clear() {
  for (std::string& slot : Slots) slot.clear();
}

void InterpreterHost::AddSection(std::string& line) {
  // Removes the first character without checking that it is ":".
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
  // What the report shown before queued is not run for this one.
  ctx.PendingExecs.clear();
  ctx.PostShowQueue.Clear();
  ctx.ChartsOnPage = 0;
  ctx.Page->Font.name = "arial";
  // Set without ZoomFactor, unlike in BeginPage.
  ctx.Page->Font.size = 8;
  ctx.ShowInterpreterErrors = 'Y';
}

void ResetPageLayout(InterpreterContext& ctx, Surface& page) {
  LayoutState& layout = ctx.Layout;
  // A block left open on the page before does not run into this one: a page
  // is laid out and drawn alike whichever page was read before it.
  layout.CommandBlockText.clear();
  layout.Alignment = 'L';
  layout.TrimFlag = 'Y';
  layout.FormatMask.clear();
  layout.UpperFlag.clear();
  layout.LowerFlag.clear();
  layout.FirstUpFlag.clear();
  // The measure pass's record of the same, the barcode mode and the
  // printing region aside, which outlast the page.
  RunLook& look = layout.MeasureLook;
  // The values stand in the order of RunLook's fields. The last two are read from look before the
  // assignment replaces it, so they survive.
  look = {'L', 'Y', {}, {}, {}, {}, look.BarcodeMode, look.PrintRegion};
  layout.LinkCounter = 0;
  ctx.Links.Clear();
  ctx.ChartsOnPage = 0;
  page.Font.bold = false;
  page.Font.italic = false;
  page.Font.underline = false;
  page.Font.strikethrough = false;
  page.ForeColor = 0;
  page.DrawWidth = 1;
}

PageStartState TakePageStart(const InterpreterContext& ctx, const Surface& page) {
  const LayoutState& l = ctx.Layout;
  PageStartState start;
  start.LineSpacing = l.LineSpacing;
  start.Charset = l.MeasureCharset;
  start.FontName = page.Font.name;
  // Zoom is divided out so that the state fits any zoom: 16 points at factor 2 is kept as 8, and
  // BeginPage at 1.5 makes it 12. A factor of 0 or less counts as 1 in both places.
  start.FontSize = l.ZoomFactor > 0 ? page.Font.size / l.ZoomFactor : page.Font.size;
  start.PrintRegion = l.PrintRegion;
  start.Barcode = l.Barcode;
  start.LinkPending = l.LinkPending;
  start.LinkTarget = l.LinkTarget;
  start.ChartProperties = ctx.ChartProperties;
  return start;
}

void BeginPage(InterpreterContext& ctx, const PageStartState& start, Surface& page) {
  ResetPageLayout(ctx, page);
  LayoutState& l = ctx.Layout;
  l.LineSpacing = start.LineSpacing;
  l.MeasureCharset = start.Charset;
  l.PrintRegion = start.PrintRegion;
  l.Barcode = start.Barcode;
  // ResetPageLayout keeps these two from the page handled before, so they are replaced here;
  // otherwise the measure record would depend on that page.
  l.MeasureLook.PrintRegion = start.PrintRegion;
  l.MeasureLook.BarcodeMode = start.Barcode.BarcodeMode;
  l.LinkPending = start.LinkPending;
  l.LinkTarget = start.LinkTarget;
  page.Font.name = start.FontName;
  page.Font.size = start.FontSize * (l.ZoomFactor > 0 ? l.ZoomFactor : 1);
  page.Font.charset = start.Charset;
  ctx.ChartProperties = start.ChartProperties;
}

}  // namespace kex
