#include "viewer/DocumentEngine.h"

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/AddressHistory.h"
#include "document/Paging.h"
#include "viewer/ViewerContext.h"

namespace kex {

DocumentEngine::DocumentEngine(ViewerContext& context, MessageBoxes& boxes, BusyPointer& busy,
                               Clock& clock, ConversionServices* conversions)
    : ctx_(context),
      session_(carried_, barcodes_, boxes, context.language, clock, *this),
      loader_(session_, *this, context.folders, context.files.settings, context.options, context.bars,
              downloader_, conversions ? *conversions : refuseConversions_, busy) {
  carried_.record = false;
  session_.Interp.BOXZMZ = context.files.settings.BOXZMZ;
}

LoadOutcome DocumentEngine::Load(const std::string& address) {
  loader_.CurrentReportFile = address;
  loader_.ActivateGuard = 0;
  loader_.SearchRequested = 0;
  loader_.RefreshDownloads = ctx_.RefreshDownloads;
  loader_.ReportReopened = ctx_.flags.ReportReopened;
  session_.Interp.Page = &carried_;
  switch (loader_.Form_activate()) {
    case ActivationOutcome::Loaded:
      loaded_ = true;
      shown_ = 0;
      ctx_.CurrentReportFile = loader_.CurrentReportFile;
      return LoadOutcome::Loaded;
    case ActivationOutcome::NoReport:
      loaded_ = false;
      shown_ = 0;
      return LoadOutcome::NoFile;
    default:
      return LoadOutcome::Refused;
  }
}

bool DocumentEngine::HasReport() const { return loaded_; }

std::string DocumentEngine::Title() const { return loaded_ ? loader_.Report.ReportTitle : std::string(); }

int32_t DocumentEngine::PageCount() const {
  if (!loaded_) return 0;
  return session_.Interp.Pages.PageCount ? *session_.Interp.Pages.PageCount : kPageCountPending;
}

bool DocumentEngine::PageReady(int32_t page) const {
  return loaded_ && page >= 1 && page <= session_.PageCount();
}

PageGeometry DocumentEngine::Geometry() const {
  if (!loaded_) return {};
  const LayoutState& l = session_.Interp.Layout;
  PageGeometry g;
  g.PageLength = l.PageLength;
  g.PageWidth = l.PageWidth;
  g.OpeningZoom = l.ZoomFactor;
  return g;
}

ReportPermissions DocumentEngine::Permissions() const {
  const ReportSettings& r = loader_.Report;
  return {r.PrintAllowed, r.SendAllowed, r.SaveAllowed, r.ExportAllowed};
}

bool DocumentEngine::DrawPage(int32_t page, double zoom, Surface& surface) {
  if (!PageReady(page)) return false;
  InterpreterContext& ctx = session_.Interp;
  // The window hands a fresh picture each time; it takes on the state the
  // page drawn before left, as one page picture would.
  static_cast<Surface&>(surface) = static_cast<const Surface&>(carried_);
  ctx.Page = &surface;
  ctx.Layout.ZoomFactor = zoom;
  ctx.Layout.ShowNonPrinting = static_cast<int16_t>(ctx_.ShowNonPrinting);
  ctx.Pages.CurrentPage = page;
  DrawCurrentPage(session_, 0);
  static_cast<Surface&>(carried_) = static_cast<const Surface&>(surface);
  ctx.Page = &carried_;
  shown_ = page;
  return true;
}

std::vector<std::string> DocumentEngine::AddressHistory() const {
  return LoadAddressHistory(ctx_.folders.DataFolder).value_or(std::vector<std::string>{});
}

void DocumentEngine::RunViewerCommand(const std::string& command) {
  // The window shows the first page itself once the load has returned.
  if (Upper(command) == "ZULCMDFIRSTPAGE") return;
  if (runner_) runner_(command);
}

void DocumentEngine::SetPageStatus(const std::string& text) {
  if (status_) status_(text);
}

void DocumentEngine::SetStatusText(const std::string& text) {
  if (status_) status_(text);
}

}  // namespace kex
