#pragma once
// What loading and the page loops tell the main window, passed on by the
// report engine: captions and status texts, the address, section and
// template bars, the buttons a report shows or presses, the start panel,
// the report's own viewer commands (queued while the engine works), the
// progress bar while the report is read, and the box of a long download.
#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/LineStore.h"
#include "document/ReportLoader.h"
#include "viewer/DownloadWatch.h"
#include "viewer/WindowServices.h"

namespace kex {

class PageView;
class ReportCommands;
class WindowBars;

class LoadingDisplay : public LoaderUi, public ProgressSink {
 public:
  LoadingDisplay(const WindowServices& services, WindowBars& bars, PageView& view, ReportCommands& commands);

  // The window's own: the options applied, the buttons a report enables.
  std::function<void()> OnApplyViewerOptions;
  std::function<void()> OnEnableReportButtons;

  // LoaderUi
  void ReleaseFreezeButtons() override;
  void ApplyViewerOptions() override;
  void ShowZoom(double zoomFactor) override;
  void SetPdfButtonVisible(bool visible) override;
  void Repaint() override;
  void SetAddressText(const std::string& address) override;
  void SetEditMenu(const std::string& reportAddress, const std::string& templateFile) override;
  void SetTemplateSaveEnabled(bool enabled) override;
  void ShowTemplateBar(const std::vector<std::string>& titles, const std::string& shown) override;
  void HideTemplateBar() override;
  void ShowStartPanel(bool visible) override;
  void SetStatusText(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void SetAutoSaveAllowed(bool allowed) override;
  void SetReloadButtonsVisible(bool visible) override;
  void SetFreezeButtons(bool rows, bool columns) override;
  void EnableReportButtons() override;
  Surface* FirstLookSurface(double width, double height) override;
  void FirstLookDrawn() override;
  ProgressSink* Progress() override;
  bool ShowDownload(const DownloadState& state) override;

  // ReportUi
  void SetPageStatus(const std::string& text) override;
  void RunViewerCommand(const std::string& command) override;
  void PageLimitReached(int32_t maxPages) override;
  void LoadNotice(MessageBoxes& boxes, const std::string& text, const std::string& title) override;

  // SectionBar
  void ClearList() override;
  void AddItem(const std::string& name) override;
  void SetText(const std::string& name) override;
  void Hide() override;

  // What a load has to tell waits until its first page is on screen: a
  // box over a window half way through the load would show a state that
  // never was (a blank page, the last page's number and section).
  void HoldNotices() { holding_ = true; }
  void ShowHeldNotices();

  // ProgressSink
  void Start(const std::string& caption, int64_t maximum) override;
  void Advance(int64_t value) override;
  void Finish() override;

  // A load begins or has ended (ViewerFlags::Loading). While it works the
  // window is given a moment now and then, a few times a second, to answer
  // what the window system asks of it (to be painted, a new size): what
  // the user types or clicks waits for the end of the load.
  void BeginLoad();
  void EndLoad();
  // The window was asked to close while the load ran: a download stops.
  void CloseAsked() { downloads_.StopForClose(); }

 private:
  const WindowServices services_;
  WindowBars& bars_;
  PageView& view_;
  ReportCommands& commands_;
  // Gives the window a moment when the last was long enough ago, or `now`.
  void Yield(bool now = false);
  DownloadWatch downloads_;
  bool holding_ = false;
  struct HeldNotice {
    std::string text, title;
    BoxIcon icon;
  };
  std::vector<HeldNotice> heldNotices_;
  QElapsedTimer yielded_;  // since the window was last given a moment
};

}  // namespace kex
