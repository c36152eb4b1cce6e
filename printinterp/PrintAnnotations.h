#pragma once
// The marks written into a report (markers, check marks, notes) printed on
// their page: markers with the second layer, under the text, check marks and
// notes with the fourth, over everything. The drawing belongs to the
// annotation layer, which implements AnnotationPrinter; the print pass only
// calls it at its layers.
#include <cstdint>

#include "printinterp/PrintContext.h"

namespace kex {

class Surface;

// What the annotation printing reads of the page being printed.
struct AnnotationPrintState {
  int32_t CurrentPage = 1;
  double LineSpacing = kDefaultLineSpacing;  // the height of a marker band
};

class AnnotationPrinter {
 public:
  virtual ~AnnotationPrinter() = default;
  // Prints the marks of state.CurrentPage that belong to `pass`: markers in
  // pass 2, check marks and notes in pass 4.
  virtual void PrintPageAnnotations(Surface& printer, int pass,
                                    const AnnotationPrintState& state) = 0;
};

// Prints the page's marks of `pass` through ctx.Annotations; other passes,
// and a context without an annotation printer, print nothing. The printer's
// fore colour, font and position are as they were when it returns.
void PrintPageAnnotations(PrintContext& ctx, int pass);

}  // namespace kex
