/*
 * Loads a report, draws and searches its pages, and answers the window's questions about it from
 * the session and the loader. Load runs the loader with carried_ as the page; DrawPage and Find
 * then borrow the caller's surface between BeginDrawing and EndDrawing, which hand the drawing
 * state from one page to the next through carried_. EndDrawing also gathers the links and the
 * found place in picture units. Loader, session and downloader report back through this same
 * object, which passes their calls to the attached window. loaded_ and shown_ tell whether there
 * is a report and which page was drawn last.
 */
#include "viewer/DocumentEngine.h"

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/AddressHistory.h"
#include "document/Find.h"
#include "document/Paging.h"
#include "viewer/ViewerContext.h"

namespace kex {

// Members are built in the order the header declares them, whatever the order here: session_ comes
// before conversionContext_, which reads its interpreter, and converter_ before loader_, which may
// be given it. Keep that order when adding members.
DocumentEngine::DocumentEngine(ViewerContext& context, MessageBoxes& boxes, BusyPointer& busy,
                               Clock& clock, ConversionServices* conversions)
    : ctx_(context),
      busy_(busy),
      session_(carried_, barcodes_, boxes, context.language, clock, *this),
      conversionContext_(context.folders, downloader_, boxes, context.language,
                         session_.Interp.ShowInterpreterErrors, clock, conversionUi_),
      converter_(conversionContext_, context.files.settings),
      loader_(session_, *this, context.folders, context.files.settings, context.options, context.bars,
              downloader_, conversions ? *conversions : converter_, busy) {
  carried_.record = false;
  conversionContext_.PagePicture = &carried_;
  session_.Interp.BOXZMZ = context.files.settings.BOXZMZ;
  session_.Interp.PICZMZ = context.files.settings.PICZMZ;
  session_.Interp.Charts = &charts_;
  session_.Loader = &loader_;
  session_.Paths = &context.folders;
  session_.PictureDownloader = &downloader_;
  // The session gets a bare pointer; lineMeasure_ keeps the ownership and is declared earlier, so
  // it outlives the session.
  session_.LineMeasure = lineMeasure_.get();
  // Reports, includes, templates and pictures alike: the window watches
  // every transfer and may stop it.
  downloader_.SetProgress([this](const DownloadState& state) {
    // A false answer from the window stops the transfer; with no window attached ShowDownload
    // answers true and the transfer runs on.
    if (!ShowDownload(state)) downloader_.Cancel();
  });
}

LoadOutcome DocumentEngine::Load(const std::string& address) {
  // The address as given is what a reload loads again and what the address
  // bar and the history show; a refused report leaves the one shown before.
  loader_.ReportAddress = address == kNoReportFile ? std::string() : address;
  loader_.CurrentReportFile = address;
  // loader_ lives on from one load to the next, so what the last activation left in these fields
  // is set anew before Form_activate runs.
  loader_.ActivateGuard = 0;
  loader_.SearchRequested = 0;
  loader_.RefreshDownloads = ctx_.RefreshDownloads;
  loader_.ReportReopened = ctx_.flags.ReportReopened;
  loader_.InteractiveLoad = ctx_.flags.ReportReopened;
  session_.Interp.Page = &carried_;
  switch (loader_.Form_activate()) {
    case ActivationOutcome::Loaded:
      loaded_ = true;
      // No page of the new report is drawn yet: 0 stands for none until DrawPage or Find succeeds,
      // and the old page's links no longer apply.
      shown_ = 0;
      links_.clear();
      // Taken back from the loader rather than from address, as the loader holds its own copy of
      // the name and may have changed it.
      ctx_.CurrentReportFile = loader_.CurrentReportFile;
      return LoadOutcome::Loaded;
    case ActivationOutcome::NoReport:
      loaded_ = false;
      shown_ = 0;
      links_.clear();
      return LoadOutcome::NoFile;
    default:
      return LoadOutcome::Refused;
  }
}

bool DocumentEngine::HasReport() const { return loaded_; }

std::string DocumentEngine::Title() const { return loaded_ ? loader_.Report.ReportTitle : std::string(); }

// 0 means no report; kPageCountPending means there is one whose total is not set yet. Callers must
// tell the two apart.
int32_t DocumentEngine::PageCount() const {
  if (!loaded_) return 0;
  return session_.Interp.Pages.PageCount ? *session_.Interp.Pages.PageCount : kPageCountPending;
}

// Pages count from 1. The limit is the session's own count, not the optional total that PageCount
// reports.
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
  // The fit width counts only when there is an excess; otherwise 0 tells the window there is none.
  g.TextFitWidth = loader_.ConvertedTextFit.TextFitExcess != 0 ? loader_.ConvertedTextFit.TextFitWidth : 0;
  return g;
}

ReportPermissions DocumentEngine::Permissions() const {
  const ReportSettings& r = loader_.Report;
  return {r.PrintAllowed, r.SendAllowed, r.SaveAllowed, r.ExportAllowed};
}

ReportWindowSettings DocumentEngine::WindowSettings() const {
  if (!loaded_) return {};
  const ReportSettings& r = loader_.Report;
  ReportWindowSettings w;
  // Negative counts become 0, so -1 frozen rows freezes nothing.
  w.FrozenRows = r.FrozenRows > 0 ? r.FrozenRows : 0;
  w.FrozenColumns = r.FrozenColumns > 0 ? r.FrozenColumns : 0;
  w.LeftMargin = r.LeftMargin;
  w.TopMargin = r.TopMargin;
  w.Copies = r.Copies;
  w.PrintZoom = r.PrintZoom;
  w.PrinterName = r.PrinterName;
  w.MailTo = r.MailTo;
  w.TemplateFile = loader_.CurrentTemplateFile;
  return w;
}

// Only the Surface part is copied from carried_, so font, colours and margins pass over while what
// the derived picture holds besides stays its own. Each call needs a matching EndDrawing.
void DocumentEngine::BeginDrawing(double zoom, Surface& surface) {
  InterpreterContext& ctx = session_.Interp;
  // The window hands a fresh picture each time; it takes on the state the
  // page drawn before left, as one page picture would.
  static_cast<Surface&>(surface) = static_cast<const Surface&>(carried_);
  ctx.Page = &surface;
  ctx.Layout.ZoomFactor = zoom;
  ctx.Layout.ShowNonPrinting = static_cast<int16_t>(ctx_.ShowNonPrinting);
  // EXEC acts only after a click on the main toolbar, until the next zoom.
  ctx.ExecArmed = static_cast<int16_t>(ctx_.flags.ExecEnabled == 1 ? 1 : 0);
}

void DocumentEngine::EndDrawing(Surface& surface) {
  InterpreterContext& ctx = session_.Interp;
  // Link areas in the picture's own units: the surface's origin lies inside
  // the page by the margins.
  links_.clear();
  // With ScaleLeft at 567, an area at 1567 on the page lies at 1000 in the picture.
  links_.reserve(ctx.Links.Areas.size());
  for (const LinkArea& a : ctx.Links.Areas)
    links_.push_back({a.Left - surface.ScaleLeft, a.Top - surface.ScaleTop, a.Width, a.Height,
                      a.Target, a.Tooltip});
  // Cleared first, so a page without a highlight does not keep the place found on an earlier one.
  found_.reset();
  if (const auto& h = ctx.Search.FirstHighlight)
    found_ = PagePlace{h->Left - surface.ScaleLeft, h->Top - surface.ScaleTop, h->Width, h->Height};
  static_cast<Surface&>(carried_) = static_cast<const Surface&>(surface);
  // The surface belongs to the caller and may be gone after the call, so the interpreter must not
  // go on pointing to it.
  ctx.Page = &carried_;
}

bool DocumentEngine::DrawPage(int32_t page, double zoom, Surface& surface) {
  // A page that is not ready leaves the surface, the links and shown_ as they were.
  if (!PageReady(page)) return false;
  BeginDrawing(zoom, surface);
  session_.Interp.Pages.CurrentPage = page;
  DrawCurrentPage(session_, 0);
  EndDrawing(surface);
  shown_ = page;
  return true;
}

std::vector<std::string> DocumentEngine::AddressHistory() const {
  return LoadAddressHistory(ctx_.folders.DataFolder).value_or(std::vector<std::string>{});
}

int32_t DocumentEngine::FirstPageOfSection(const std::string& name) const {
  if (!loaded_) return 0;
  // The kex:: is needed: inside the class the bare name finds this method, not the free function.
  return kex::FirstPageOfSection(session_.Sections, name, session_.Pages.PageStartIndex,
                                 session_.PageCount());
}

std::optional<std::string> DocumentEngine::ColumnValue(const std::string& name) const {
  if (!loaded_) return std::nullopt;
  const auto& slots = session_.Interp.Variables.Slots;
  // Slots are filled from 1, and the first empty name ends the list. The limit is tested before
  // the slot is read. Names must match exactly, "$" or "@" included, and a variable with an empty
  // value still differs from nullopt.
  for (int i = 1; i <= kMaxReportVariables && !slots[static_cast<size_t>(i)].Name.empty(); ++i)
    if (slots[static_cast<size_t>(i)].Name == name) return slots[static_cast<size_t>(i)].Value;
  return std::nullopt;
}

double DocumentEngine::LineSpacing() const { return loaded_ ? session_.Interp.Layout.LineSpacing : 0; }

std::vector<std::pair<std::string, std::string>> DocumentEngine::Variables() const {
  std::vector<std::pair<std::string, std::string>> out;
  if (!loaded_) return out;
  const auto& slots = session_.Interp.Variables.Slots;
  for (int i = 1; i <= kMaxReportVariables && !slots[static_cast<size_t>(i)].Name.empty(); ++i)
    out.emplace_back(slots[static_cast<size_t>(i)].Name, slots[static_cast<size_t>(i)].Value);
  return out;
}

// The engine passes itself as the section bar, so the clearing reaches the window through the
// forwards below.
void DocumentEngine::ClearSections() { session_.Sections.ClearSections(*this); }

bool DocumentEngine::Find(const std::string& text, bool matchCase, FindMode mode, int32_t startBelow,
                          int32_t returnPage, double zoom, Surface& surface) {
  if (!loaded_ || text.empty()) return false;
  InterpreterContext& ctx = session_.Interp;
  ctx.Search.SearchText = text;
  ctx.Search.MatchCase = matchCase ? 1 : 0;
  // The walk ends by drawing the page found, or the page it came back to,
  // once: on the window's picture.
  BeginDrawing(zoom, surface);
  // Finding again goes on from the page last drawn; the other modes start from the number the
  // caller gives.
  ctx.Pages.CurrentPage = mode == FindMode::FindAgain ? shown_ : startBelow;
  const bool found = FindInReport(session_, mode, returnPage, busy_);
  EndDrawing(surface);
  // The walk leaves CurrentPage on the page it drew, found or not; a number outside the ready
  // pages must not become the shown page.
  if (PageReady(ctx.Pages.CurrentPage)) shown_ = ctx.Pages.CurrentPage;
  return found;
}

// --- what loading tells the window ----------------------------------------------

void DocumentEngine::ReleaseFreezeButtons() {
  // window_ is null until AttachWindow is called. Until then forwards without a result do nothing,
  // and those with one answer a default.
  if (window_) window_->ReleaseFreezeButtons();
}
void DocumentEngine::ApplyViewerOptions() {
  if (window_) window_->ApplyViewerOptions();
}
void DocumentEngine::ShowZoom(double zoomFactor) {
  if (window_) window_->ShowZoom(zoomFactor);
}
void DocumentEngine::SetPdfButtonVisible(bool visible) {
  if (window_) window_->SetPdfButtonVisible(visible);
}
void DocumentEngine::Repaint() {
  if (window_) window_->Repaint();
}
void DocumentEngine::SetAddressText(const std::string& address) {
  if (window_) window_->SetAddressText(address);
}
void DocumentEngine::SetEditMenu(const std::string& reportAddress, const std::string& templateFile) {
  if (window_) window_->SetEditMenu(reportAddress, templateFile);
}
void DocumentEngine::SetTemplateSaveEnabled(bool enabled) {
  if (window_) window_->SetTemplateSaveEnabled(enabled);
}
void DocumentEngine::ShowStartPanel(bool visible) {
  if (window_) window_->ShowStartPanel(visible);
}
void DocumentEngine::SetStatusText(const std::string& text) {
  if (window_) window_->SetStatusText(text);
}
void DocumentEngine::SetCaption(const std::string& caption) {
  if (window_) window_->SetCaption(caption);
}
void DocumentEngine::SetAutoSaveAllowed(bool allowed) {
  if (window_) window_->SetAutoSaveAllowed(allowed);
}
void DocumentEngine::SetReloadButtonsVisible(bool visible) {
  if (window_) window_->SetReloadButtonsVisible(visible);
}
void DocumentEngine::SetFreezeButtons(bool rows, bool columns) {
  if (window_) window_->SetFreezeButtons(rows, columns);
}
void DocumentEngine::SizePagePicture(double width, double height) {
  if (window_) window_->SizePagePicture(width, height);
}
Surface* DocumentEngine::FirstLookSurface(double width, double height) {
  // Null tells the caller that there is no surface for a first look.
  return window_ ? window_->FirstLookSurface(width, height) : nullptr;
}
void DocumentEngine::FirstLookDrawn() {
  if (window_) window_->FirstLookDrawn();
}
void DocumentEngine::EnableReportButtons() {
  if (window_) window_->EnableReportButtons();
}
ProgressSink* DocumentEngine::Progress() { return window_ ? window_->Progress() : nullptr; }
bool DocumentEngine::ShowDownload(const DownloadState& state) {
  // True means carry on: false would make the progress callback set in the constructor cancel
  // every download while no window is attached.
  return window_ ? window_->ShowDownload(state) : true;
}

void DocumentEngine::SetPageStatus(const std::string& text) {
  if (window_) window_->SetPageStatus(text);
}
void DocumentEngine::RepaintPage() {
  if (window_) window_->RepaintPage();
}

void DocumentEngine::RunViewerCommand(const std::string& command) {
  // The window shows the first page itself once the load has returned.
  if (Upper(command) == "ZULCMDFIRSTPAGE") return;
  // Upper above makes the first-page command match in any case; all other commands go on as they
  // were written.
  if (window_) window_->RunViewerCommand(command);
}

void DocumentEngine::PageLimitReached(int32_t maxPages) {
  if (window_) window_->PageLimitReached(maxPages);
}

void DocumentEngine::LoadNotice(MessageBoxes& boxes, const std::string& text, const std::string& title) {
  // Without a window the notice is not dropped but takes the base class's way. The LoaderUi:: is
  // needed there, as a plain call would come back to this override without end.
  if (window_) window_->LoadNotice(boxes, text, title);
  else LoaderUi::LoadNotice(boxes, text, title);
}

void DocumentEngine::ClearList() {
  if (window_) window_->ClearList();
}
void DocumentEngine::AddItem(const std::string& name) {
  if (window_) window_->AddItem(name);
}
void DocumentEngine::SetText(const std::string& name) {
  if (window_) window_->SetText(name);
}
void DocumentEngine::Hide() {
  // Called by way of the section bar interface, so it is the bar that is meant, not the window.
  if (window_) window_->Hide();
}

}  // namespace kex
