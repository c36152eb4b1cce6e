#include "document/Find.h"

#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/Paging.h"
#include "document/ReportSession.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

bool FindInReport(ReportSession& s, FindMode mode, int32_t returnPage, BusyPointer& busy) {
  InterpreterContext& ctx = s.Interp;
  PageNumbering& pages = ctx.Pages;
  ctx.Search.SearchHits = 0;
  // The find text is written in the active character set; the pages are
  // read from the character set the page shown left, as drawing them on
  // would.
  if (ctx.Language) ctx.Search.TextCharset = ctx.Language->ActiveCharset;
  if (ctx.Page) ctx.Layout.MeasureCharset = ctx.Page->Font.charset;
  if (mode == FindMode::FindAgain) returnPage = pages.CurrentPage;
  SetBusyPointer(1, busy);
  const int32_t lastIndexed = s.Pages.MaxPages();
  while (true) {
    const int32_t count = pages.PageCount.value_or(lastIndexed);
    if (pages.CurrentPage < count) ++pages.CurrentPage;
    if (pages.CurrentPage < 1) pages.CurrentPage = 1;
    MeasureCurrentPage(s);
    s.Store.ReleaseWalked(s.CurrentRecord);
    if (!pages.PageCount && TrimBlanks(ctx.Layout.CurrentLine) == "END_OF_FILE")
      pages.PageCount = pages.CurrentPage;
    s.Ui->SetPageStatus(s.PageStatusText());
    if (ctx.Search.SearchHits > 0 || pages.CurrentPage >= pages.PageCount.value_or(lastIndexed)) break;
  }
  const bool found = ctx.Search.SearchHits > 0;
  if (!found) {
    const LanguageTable& l = *ctx.Language;
    ctx.Boxes->Show(l(280), l(140), BoxIcon::Exclamation, BoxButtons::Ok);
    pages.CurrentPage = returnPage;
  }
  // The walk reset the page canvas; drawing the page again brings its links back.
  DrawCurrentPage(s, 0);
  SetBusyPointer(0, busy);
  s.Ui->SetPageStatus(s.PageStatusText());
  return found;
}

}  // namespace kex
