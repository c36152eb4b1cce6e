// Printing one page of the job, as pagination laid it out, in a pass: the
// whole page, or one of the four layers of a page with marks.
#include <string>
#include <string_view>

#include "common/TextFile.h"
#include "control/ControlProcess.h"
#include "control/PrintJob.h"
#include "document/Paging.h"
#include "printinterp/PrintReportLine.h"

namespace kex {
namespace {

bool IsMarkerOrEnd(const std::string& line) {
  const std::string upper = Upper(line);
  return upper == "[HEADER]" || upper == "[DATA]" || upper == "[FOOTER]" || upper == "END_OF_FILE";
}

// Header and footer lines go on paper in every pass; the COMMON line and the
// page's own lines only in the passes that print the page's body.
class PassPrinter : public PageLinePrinter {
 public:
  PassPrinter(PrintContext& ctx, int pass) : ctx_(ctx), pass_(pass) {}
  void Line(PagePart) override {
    if (!IsMarkerOrEnd(ctx_.Layout.CurrentLine)) PrintReportLine(ctx_, pass_);
  }
  bool RunsPageLines() const override {
    return pass_ == kPassWholePage || pass_ == kPassBackground || pass_ == kPassText;
  }

 private:
  PrintContext& ctx_;
  int pass_;
};

}  // namespace

void PrintPage(PrintJob& job, PrintContext& ctx, int32_t page, int pass) {
  ctx.Printer = &job.Process.Printer.Page();
  Surface& printer = *ctx.Printer;
  job.Interp.Pages.CurrentPage = page;
  if (pass == kPassMarkers || pass == kPassNotes) PrintPageAnnotations(ctx, pass);
  printer.ScaleTop = job.Report.TopMargin;
  printer.CurrentY = 0;
  PassPrinter lines(ctx, pass);
  PrintLaidOutPage(job, page, printer, lines);
  if (pass == kPassWholePage || pass == kPassNotes) job.Process.Printer.NewPage();
}

}  // namespace kex
