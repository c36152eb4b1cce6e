// Printing one page of the job, as pagination laid it out, in a pass: the
// whole page, or one of the four layers of a page with marks.
#include <string>
#include <string_view>

#include "common/Fields.h"
#include "common/Numbers.h"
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

int IsPageInList(int32_t page, const std::string& list) {
  const int count = CountFields(list, ",");
  for (int n = 1; n <= count; ++n) {
    const std::string item = NthField(list, n, ",");
    if (item.find('-') != std::string::npos) {
      const double lo = NumberFromText(NthField(item, 1, "-"));
      const double hi = NumberFromText(NthField(item, 2, "-"));
      if (lo <= page && page <= hi) return 1;
    } else if (NumberFromText(item) == page && !TrimBlanks(item).empty()) {
      return 1;
    }
  }
  return 0;
}

}  // namespace kex
