#pragma once
// Paper is the window's page moved and scaled as a whole: the one painter
// draws a page onto a PaperSurface exactly as it draws the window's, and the
// surface hands every call on to the printer's page after the print
// transform: the print-only margins move the page (PLM and PTM in place of
// LM and TM), the printer's zoom scales it, and nothing beyond the window's
// page reaches the sheet. What the window shows that the paper's edge then
// cuts (text, pictures, boxes, barcodes, charts, and the marks over the
// page) is kept, to be said.
#include <cstdint>
#include <string>
#include <vector>

#include "interp/LayoutState.h"
#include "platform/RelaySurface.h"

namespace kex {

// The sides of the sheet that cut something.
enum PaperEdge : uint8_t { kPaperLeft = 1, kPaperTop = 2, kPaperRight = 4, kPaperBottom = 8 };

// Where the window's page lands on the sheet. Page coordinates are twips
// from the window's page's top-left corner (not from the report's origin);
// sheet coordinates twips from the sheet's printable corner, before the
// printer's zoom, which scales the sheet's room alike.
struct PaperTransform {
  double ShiftX = 0, ShiftY = 0;          // PLM - LM and PTM - TM, calibration included
  double PageWidth = 0, PageLength = 0;   // the window's page
  double SheetWidth = 0, SheetHeight = 0; // the sheet's room, in page twips at the zoom

  double X(double pageX) const { return pageX + ShiftX; }
  double Y(double pageY) const { return pageY + ShiftY; }
  // The edges of the sheet that cut what the window's page shows of the
  // box between (left, top) and (right, bottom); 0 when it stands whole on
  // the sheet, or the window shows none of it.
  uint8_t Cuts(double left, double top, double right, double bottom) const;
};

// A line of the report, or a mark over the page, whose drawing the sheet
// cuts where the window shows it.
struct PaperCut {
  std::string Line;  // as drawn
  uint8_t Edges = 0;
  int32_t Record = 0;  // where the walk of the page's lines stood
  int32_t Mark = 0;    // the slot of the mark; 0: a line
};

class PaperSurface final : public RelaySurface {
 public:
  // `layout` tells which text is the report's (a line is being drawn) and
  // which line it is; `record` where the walk of the page's lines stands.
  PaperSurface(const LayoutState& layout, const int32_t& record) : layout_(layout), record_(record) {}

  // The transform of the pages to come; the sheet's room is the sheet's.
  void Use(const PaperTransform& transform) {
    transform_ = transform;
    ShiftX = transform.ShiftX;
    ShiftY = transform.ShiftY;
  }
  // The printer's page the next calls go to.
  void Begin(Surface& sheet);
  const PaperTransform& Transform() const { return transform_; }
  // The cuts met since the last call, a line once.
  std::vector<PaperCut> TakeCuts() { return std::move(cuts_); }

  double ScaleWidth() const override;
  double ScaleHeight() const override;
  void Cls() override {}

 private:
  Surface& Target() override;
  void Drawn(double x1, double y1, double x2, double y2) override;

  const LayoutState& layout_;
  const int32_t& record_;
  Surface* sheet_ = nullptr;
  PaperTransform transform_;
  std::vector<PaperCut> cuts_;
};

}  // namespace kex
