#pragma once
// The interpreter's working state for the line and the page being drawn or
// measured. One record shared by both passes over a line, the page loops, the
// loader and the barcode drawers. The font, colours, pen and drawing position
// are not here: the surface keeps them, as the page picture does.
//
// Units: page twips (1/1440 inch at 100 per cent) unless a field says
// surface units (page twips x ZoomFactor).
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "barcode/BarcodeDrawer.h"

namespace kex {

// Commands a block holds at most; the slots are 1..kMaxBlockCommands.
constexpr int kMaxBlockCommands = 20;
// CurrentY of a page that is full: the page loops start a new page after the line.
constexpr double kPageFullY = 1000000;
constexpr double kDefaultLineSpacing = 200;
// Positions and sizes further than this from the page origin (surface units)
// are refused: far beyond any page, and well inside what a device
// coordinate holds once scaled.
constexpr double kMaxCoordinate = 1e8;

// Whether every coordinate is a place on a page (NaN is none).
inline bool FitsPage(std::initializer_list<double> coordinates) {
  for (double c : coordinates)
    if (!(std::abs(c) <= kMaxCoordinate)) return false;
  return true;
}

// How the draw pass shows the runs that follow: the text attributes of
// LayoutState below, the barcode mode and the printing region.
struct RunLook {
  char Alignment = 'L';
  char TrimFlag = 'Y';
  std::string FormatMask;
  std::string UpperFlag;
  std::string LowerFlag;
  std::string FirstUpFlag;
  int16_t BarcodeMode = kBarcodeNone;
  int16_t PrintRegion = 1;
  bool operator==(const RunLook&) const = default;
};

struct LayoutState {
  // Line and position.
  std::string CurrentLine;  // trimmed, continuation joined, by whoever reads the line store
  double CurrentX = 0;      // surface units; 0 at the start of every drawn line
  double CurrentY = 0;      // page twips, top of the current line; kPageFullY = page full
  // Characters of the block being read, delimiters included. Emptied only
  // when a block closes, so a block left open at the end of a line runs on
  // into the next block either pass closes.
  std::string CommandBlockText;
  std::array<std::string, kMaxBlockCommands + 1> CommandArgs;  // slot 0 unused
  int CommandCount = 0;

  // Page geometry.
  double ZoomFactor = 1;  // 1 = 100 per cent
  double PageLength = 0;
  double PageWidth = 0;
  // The report's margins negated: where its coordinate 0 lies on the page
  // at 100 per cent. Every zoom scales them with the rest of the page.
  double LeftMargin = 0;
  double TopMargin = 0;
  double MaxY = 0;        // bottom of the page's data area
  double FooterTop = 0;
  // The page's edge: no line may reach past it (0: none known, nothing is
  // measured against it).
  double PageFoot = 0;

  // Line spacing: SPACING governs the next line advance only, then the
  // report's spacing is back.
  double LineSpacing = kDefaultLineSpacing;
  double DefaultSpacing = kDefaultLineSpacing;

  // Text attributes of the following runs.
  char Alignment = 'L';      // 'L', 'R' or 'C'; anything else draws as 'L'
  char TrimFlag = 'Y';       // 'Y' draws runs without their outer blanks
  std::string FormatMask;    // empty = none
  std::string UpperFlag;     // "Y" on; "N" or empty off
  std::string LowerFlag;
  std::string FirstUpFlag;

  // Barcode mode, widths, height and the text angle (which turns barcodes only).
  BarcodeFields Barcode;

  // Links.
  int16_t LinkPending = 0;   // 1: the next text run becomes a link
  int32_t LinkCounter = 0;   // link areas placed on the page; index of the newest
  std::string LinkTarget;
  std::string LinkTips = "Y";  // "Y": link areas show their target as a tooltip

  // Print regions and delimiters.
  int16_t PrintRegion = 1;      // 0 inside a non-printing region
  int16_t ShowNonPrinting = 1;  // 1: non-printing regions are drawn too
  char OpenDelimiter = '{';
  char CloseDelimiter = '}';

  // The character set the measure pass reads text in: its own record of the
  // CHARSET commands, as the surface keeps the font's for drawing. Carried
  // from line to line and page to page like the font.
  int MeasureCharset = 0;
  // The CHARSET commands the measure pass carried out, and the character
  // sets they chose: pagination tells find by them what its pages choose.
  uint64_t CharsetChoices = 0;
  std::bitset<256> CharsetsChosen;
  // How runs are shown, as the measure pass records it while find looks
  // for a text: the draw pass keeps it in the fields above, which the
  // measure pass never sets.
  RunLook MeasureLook;

  // Set while a pass runs over a line. The passes share every field above, so
  // nothing may start another pass meanwhile; commands that would (a viewer
  // command turning the page) must wait until the pass has returned.
  bool PassActive = false;
  // The slot of the mark being drawn over the page (0: none is): marks are
  // the user's, drawn outside the passes.
  int32_t MarkDrawn = 0;
  bool operator==(const LayoutState&) const = default;
};

// The look of runs the draw pass keeps in `layout`, and back.
inline RunLook RunLookOf(const LayoutState& layout) {
  return {layout.Alignment, layout.TrimFlag,       layout.FormatMask,           layout.UpperFlag,
          layout.LowerFlag, layout.FirstUpFlag,    layout.Barcode.BarcodeMode, layout.PrintRegion};
}
inline void SetRunLook(LayoutState& layout, const RunLook& look) {
  layout.Alignment = look.Alignment;
  layout.TrimFlag = look.TrimFlag;
  layout.FormatMask = look.FormatMask;
  layout.UpperFlag = look.UpperFlag;
  layout.LowerFlag = look.LowerFlag;
  layout.FirstUpFlag = look.FirstUpFlag;
  layout.Barcode.BarcodeMode = look.BarcodeMode;
  layout.PrintRegion = look.PrintRegion;
}

// Whether content is shown: it stands in a printing region, or non-printing
// regions are shown as well.
inline bool RegionPrints(const LayoutState& layout) {
  return layout.PrintRegion == 1 || layout.ShowNonPrinting == 1;
}

// Keeps PassActive set while a pass runs, also when it ends by an exception.
class PassGuard {
 public:
  explicit PassGuard(LayoutState& layout) : layout_(layout), before_(layout.PassActive) {
    layout_.PassActive = true;
  }
  ~PassGuard() { layout_.PassActive = before_; }
  PassGuard(const PassGuard&) = delete;
  PassGuard& operator=(const PassGuard&) = delete;

 private:
  LayoutState& layout_;
  bool before_;
};

}  // namespace kex
