#pragma once
// What a page draws past its left or right side, or above its top:
// pagination never measures widths, nor places a line above the page, so
// the page finds it as it is drawn, on the window and on paper alike, and
// notes the line that drew it; and the barcode runs it leaves out or cuts,
// with their lines.
#include <cstdint>
#include <string>
#include <vector>

#include "interp/InterpreterContext.h"
#include "interp/LayoutState.h"
#include "platform/RelaySurface.h"

namespace kex {

// Hands every call on to the page's surface, its drawing state with it, and
// keeps the report's lines that draw past the page's sides.
class SideWatch final : public RelaySurface, public RunWatch {
 public:
  struct Crossed {
    std::string Line;  // as the report holds it
    char Edges = 0;    // PageIndex::FitNote::kLeftEdge | kRightEdge | kTopEdge
    int32_t Record = 0;  // where the walk of the page's lines stood
  };
  struct Barcode {
    BarcodeRunCut Cut;
    std::string Line;
    int32_t Record = 0;
  };

  // `record`: where the walk of the page's lines stands as it draws.
  SideWatch(Surface& page, const LayoutState& layout, const int32_t& record);
  // The page takes the state the drawing left.
  void Finish();
  std::vector<Crossed> TakeCrossed() { return std::move(crossed_); }
  std::vector<Barcode> TakeBarcodes() { return std::move(barcodes_); }
  void BarcodeCut(const BarcodeRunCut& run) override;
  void SymbolDrawing(bool drawing) override { symbol_ = drawing; }

  double ScaleWidth() const override { return page_.ScaleWidth(); }
  double ScaleHeight() const override { return page_.ScaleHeight(); }
  void Cls() override;
  void ClipTo(double left, double top, double right, double bottom) override;
  void Unclip() override;

 private:
  Surface& Target() override { return page_; }
  void Drawn(double x1, double y1, double x2, double y2) override;

  Surface& page_;
  const LayoutState& layout_;
  const int32_t& record_;
  std::vector<Crossed> crossed_;
  std::vector<Barcode> barcodes_;
  bool symbol_ = false;
};

struct PageIndex;
class LineStore;
// Page `page` of the report in `store` drew `crossed`: noted once in the
// page index, however often the page is drawn.
void NoteSidesCrossed(PageIndex& index, const LineStore& store, int32_t page, std::vector<SideWatch::Crossed> crossed);
// Page `page` cut or left out the barcode runs `barcodes`: noted once in
// the page index, however often the page is drawn.
void NoteBarcodesCut(PageIndex& index, const LineStore& store, int32_t page, std::vector<SideWatch::Barcode> barcodes);

}  // namespace kex
