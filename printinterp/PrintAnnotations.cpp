/*
 * Lends the printer to the annotation printer in the marker and note layers.
 */
#include "printinterp/PrintAnnotations.h"

#include "platform/Surface.h"

namespace kex {

void PrintPageAnnotations(PrintContext& ctx, int pass) {
  if (!ctx.Annotations || (pass != kPassMarkers && pass != kPassNotes)) return;
  Surface& printer = *ctx.Printer;
  AnnotationPrintState state;
  state.CurrentPage = ctx.Pages.CurrentPage;
  state.LineSpacing = ctx.Layout.LineSpacing;
  // Just the fore colour, font and position are put back; any other setting the annotation printer
  // changes stays changed for later drawing.
  const int32_t fore = printer.ForeColor;
  const SurfaceFont font = printer.Font;
  const double x = printer.CurrentX, y = printer.CurrentY;
  ctx.Annotations->PrintPageAnnotations(printer, pass, state);
  printer.ForeColor = fore;
  printer.Font = font;
  printer.CurrentX = x;
  printer.CurrentY = y;
}

}  // namespace kex
