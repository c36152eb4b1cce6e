#include "viewer/LoadingDisplay.h"

#include <QAction>
#include <QCoreApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <algorithm>

#include "platform/MessageBoxes.h"
#include "platform/net/Downloader.h"
#include "platform/qt/Encoding.h"
#include "viewer/PageView.h"
#include "viewer/ReportCommands.h"
#include "viewer/ViewerContext.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/WindowBars.h"
#include "viewer/Zoom.h"

namespace kex {
namespace {
constexpr int kReportTitle = 140;
constexpr int kPageLimitReached = 487;
// The annotation toolbar's edit button names the template with the report editor.
constexpr const char* kReportEditorWord = "KexEdit ";
// The main toolbar's PDF button and the two buttons of the reload.
constexpr int kPdfButtonPosition = 24;
constexpr std::initializer_list<int> kReloadButtonPositions = {26, 27};
// How often a load lets the window answer the window system.
constexpr int kYieldMs = 50;
}  // namespace

LoadingDisplay::LoadingDisplay(const WindowServices& services, WindowBars& bars, PageView& view,
                               ReportCommands& commands)
    : services_(services),
      bars_(bars),
      view_(view),
      commands_(commands),
      downloads_(&services.window, services.ctx.language) {}

void LoadingDisplay::ReleaseFreezeButtons() { bars_.ReleaseFreezeButtons(); }

void LoadingDisplay::ApplyViewerOptions() {
  if (OnApplyViewerOptions) OnApplyViewerOptions();
}

void LoadingDisplay::ShowZoom(double zoomFactor) {
  services_.ctx.ZoomFactor = NearestZoomStep(zoomFactor);
  bars_.FillZoomBox(services_.ctx.ZoomFactor);
}

void LoadingDisplay::SetPdfButtonVisible(bool visible) {
  if (QAction* a = bars_.Toolbar1Button(kPdfButtonPosition).Action) a->setVisible(visible);
}

void LoadingDisplay::Repaint() { services_.window.repaint(); }

void LoadingDisplay::SetAddressText(const std::string& address) {
  // Credentials inside an address are never shown.
  bars_.comboaddress->setEditText(PathToQt(RedactAddress(address)));
}

void LoadingDisplay::SetEditMenu(const std::string& reportAddress, const std::string& templateFile) {
  const ToolbarSlot& edit = bars_.Toolbar5Button(kEditButtonPosition);
  if (QAction* e = edit.Entry(1)) e->setText(PathToQt(RedactAddress(reportAddress)));
  if (QAction* e = edit.Entry(2)) e->setText(PathToQt(templateFile));
  if (QAction* e = edit.Entry(kReportEditorEntry); e && !templateFile.empty()) {
    e->setText(FromCp1252(kReportEditorWord) + PathToQt(templateFile));
    // What the entry opens, whatever its text holds.
    e->setData(PathToQt(templateFile));
  }
}

void LoadingDisplay::SetTemplateSaveEnabled(bool enabled) {
  const ToolbarSlot& save = bars_.Toolbar1Button(kSaveButtonPosition);
  for (int entry : {2, 3})
    if (QAction* e = save.Entry(entry)) e->setEnabled(enabled);
}

void LoadingDisplay::ShowTemplateBar(const std::vector<std::string>& titles, const std::string& shown) {
  QComboBox* combo = bars_.Combotemplate;
  {
    QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& title : titles) combo->addItem(FromCp1252(title));
    combo->setEditText(FromCp1252(shown));
    combo->setCurrentIndex(combo->findText(FromCp1252(shown)));
  }
  combo->show();
  commands_.FromReport("ZULCMDTEMPLATEBAR=1");
}

void LoadingDisplay::HideTemplateBar() { commands_.FromReport("ZULCMDTEMPLATEBAR=0"); }

void LoadingDisplay::ShowStartPanel(bool visible) {
  if (visible) view_.ShowStartPanel();
  else view_.HideStartPanel();
}

void LoadingDisplay::SetStatusText(const std::string& text) { bars_.SetStatus(text); }
// The report's title, or its file name when it has none.
void LoadingDisplay::SetCaption(const std::string& caption) {
  services_.window.setWindowTitle(FromTextNamingFiles(caption));
}

void LoadingDisplay::SetAutoSaveAllowed(bool allowed) {
  if (QAction* a = bars_.Toolbar5Button(kAutoSavePosition).Action) a->setEnabled(allowed);
}

void LoadingDisplay::SetReloadButtonsVisible(bool visible) {
  for (int p : kReloadButtonPositions)
    if (QAction* a = bars_.Toolbar1Button(p).Action) a->setVisible(visible);
}

void LoadingDisplay::SetFreezeButtons(bool rows, bool columns) { bars_.SetFreezeButtons(rows, columns); }

void LoadingDisplay::EnableReportButtons() {
  if (OnEnableReportButtons) OnEnableReportButtons();
}

Surface* LoadingDisplay::FirstLookSurface(double width, double height) {
  return view_.BeginFirstLook(width, height);
}

// Shown at once, before the load goes on to count the pages.
void LoadingDisplay::FirstLookDrawn() {
  view_.FirstLookDrawn();
  Yield(true);
}

ProgressSink* LoadingDisplay::Progress() { return this; }

bool LoadingDisplay::ShowDownload(const DownloadState& state) {
  // A viewer on its way out stops what it was fetching.
  return downloads_.Watch(state) && !commands_.Ending();
}

// --- the page loops -------------------------------------------------------------

void LoadingDisplay::SetPageStatus(const std::string& text) {
  bars_.SetPageStatus(text);
  Yield();
}
void LoadingDisplay::RunViewerCommand(const std::string& command) { commands_.FromReport(command); }

void LoadingDisplay::PageLimitReached(int32_t maxPages) {
  const LanguageTable& language = services_.ctx.language;
  heldNotices_.push_back({language(kPageLimitReached) + " " + std::to_string(maxPages), language(kReportTitle),
                          BoxIcon::Information});
  if (!holding_) ShowHeldNotices();
}

void LoadingDisplay::LoadNotice(MessageBoxes&, const std::string& text, const std::string& title) {
  heldNotices_.push_back({text, title, BoxIcon::Exclamation});
  if (!holding_) ShowHeldNotices();
}

void LoadingDisplay::ShowHeldNotices() {
  holding_ = false;
  std::vector<HeldNotice> notices;
  notices.swap(heldNotices_);
  for (const HeldNotice& n : notices) services_.boxes.Show(n.text, n.title, n.icon, BoxButtons::Ok);
}

// --- the section bar --------------------------------------------------------------

void LoadingDisplay::ClearList() { bars_.Combosection->clear(); }
void LoadingDisplay::AddItem(const std::string& name) { bars_.Combosection->addItem(FromCp1252(name)); }

void LoadingDisplay::SetText(const std::string& name) {
  QComboBox* combo = bars_.Combosection;
  QSignalBlocker quiet(combo);
  combo->setCurrentIndex(
      name.empty() ? -1 : combo->findText(FromCp1252(name), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void LoadingDisplay::Hide() { bars_.Toolbar3->hide(); }

// --- the progress bar over the status bar while the report is read ------------------

// The bar is the window's; a load gives the window a moment as it moves.
void LoadingDisplay::Start(const std::string& caption, int64_t maximum) { bars_.Start(caption, maximum); }

void LoadingDisplay::Advance(int64_t value) {
  bars_.Advance(value);
  Yield();
}

void LoadingDisplay::Finish() { bars_.Finish(); }

void LoadingDisplay::BeginLoad() {
  ++services_.ctx.flags.Loading;
  // The window as it stands first, its bars and the page area, before the
  // load takes its time.
  Yield(true);
}

void LoadingDisplay::EndLoad() { services_.ctx.flags.Loading = std::max(services_.ctx.flags.Loading - 1, 0); }

void LoadingDisplay::Yield(bool now) {
  if (services_.ctx.flags.Loading == 0) return;
  if (!now && yielded_.isValid() && yielded_.elapsed() < kYieldMs) return;
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  yielded_.start();
}

}  // namespace kex
