#pragma once
// The report engine of the viewer: the loader, the line store, pagination and
// page drawing behind the window's ReportEngine interface. What loading and
// the page loops tell the window (captions, status texts, the section bar,
// the viewer commands the report issues, progress) goes on to the window
// attached with AttachWindow.
#include <memory>
#include <string>
#include <vector>

#include "barcode/SurfaceBarcodeDrawer.h"
#include "convert/ReportConverter.h"
#include "document/ReportLoader.h"
#include "platform/qt/MeasuringSurface.h"
#include "platform/qt/QtChartRenderer.h"
#include "platform/RecordingSurface.h"
#include "platform/net/Downloader.h"
#include "viewer/ReportEngine.h"

namespace kex {

class BusyPointer;
class Clock;
class MessageBoxes;
struct ViewerContext;

class DocumentEngine : public ReportEngine, public LoaderUi {
 public:
  // `conversions` turns listings and data files into reports; null: the
  // engine's own converter.
  DocumentEngine(ViewerContext& context, MessageBoxes& boxes, BusyPointer& busy, Clock& clock,
                 ConversionServices* conversions = nullptr);

  // ReportEngine
  LoadOutcome Load(const std::string& address) override;
  bool HasReport() const override;
  std::string ReportAddress() const override { return loader_.ReportAddress; }
  std::string PictureFolder() const override { return loader_.PictureFolder(); }
  std::string Title() const override;
  std::string ViewerOptions() const override { return loader_.Report.ReportViewerOptions; }
  int32_t PageCount() const override;
  bool PageReady(int32_t page) const override;
  int32_t CurrentPage() const override { return shown_; }
  PageGeometry Geometry() const override;
  ReportPermissions Permissions() const override;
  bool DrawPage(int32_t page, double zoom, Surface& surface) override;
  std::vector<std::string> AddressHistory() const override;
  void AttachWindow(LoaderUi* window) override { window_ = window; }
  void PickTemplate(int index) override { conversionContext_.State.PickedTemplate = index; }
  ReportWindowSettings WindowSettings() const override;
  std::vector<PageLink> PageLinks() const override { return links_; }
  std::optional<PagePlace> FoundPlace() const override { return found_; }
  int32_t FirstPageOfSection(const std::string& name) const override;
  void ClearSections() override;
  std::optional<std::string> ColumnValue(const std::string& name) const override;
  double LineSpacing() const override;
  std::vector<std::pair<std::string, std::string>> Variables() const override;
  bool Find(const std::string& text, bool matchCase, FindMode mode, int32_t startBelow,
            int32_t returnPage, double zoom, Surface& surface) override;

  ReportSession* Session() override { return &session_; }
  // Reports, includes, templates and pictures are all fetched through it.
  Downloader& Net() { return downloader_; }
  ReportLoader* Loader() override { return &loader_; }

  // LoaderUi, passed on to the window.
  void ReleaseFreezeButtons() override;
  void ApplyViewerOptions() override;
  void ShowZoom(double zoomFactor) override;
  void SetPdfButtonVisible(bool visible) override;
  void Repaint() override;
  void SetAddressText(const std::string& address) override;
  void SetEditMenu(const std::string& reportAddress, const std::string& templateFile) override;
  void SetTemplateSaveEnabled(bool enabled) override;
  void ShowStartPanel(bool visible) override;
  void SetStatusText(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void SetAutoSaveAllowed(bool allowed) override;
  void SetReloadButtonsVisible(bool visible) override;
  void SetFreezeButtons(bool rows, bool columns) override;
  void SizePagePicture(double width, double height) override;
  Surface* FirstLookSurface(double width, double height) override;
  void FirstLookDrawn() override;
  void EnableReportButtons() override;
  ProgressSink* Progress() override;
  bool ShowDownload(const DownloadState& state) override;
  // ReportUi
  void SetPageStatus(const std::string& text) override;
  void RepaintPage() override;
  void RunViewerCommand(const std::string& command) override;
  void PageLimitReached(int32_t maxPages) override;
  void LoadNotice(MessageBoxes& boxes, const std::string& text, const std::string& title) override;
  // SectionBar
  void ClearList() override;
  void AddItem(const std::string& name) override;
  void SetText(const std::string& name) override;
  void Hide() override;

 private:
  // Page loops draw on `surface` between these two.
  void BeginDrawing(double zoom, Surface& surface);
  void EndDrawing(Surface& surface);

  ViewerContext& ctx_;
  BusyPointer& busy_;
  LoaderUi* window_ = nullptr;
  // Pages are laid out here before the window draws one; it also keeps the
  // drawing state (font, colours, margins) a page hands on to the next.
  RecordingSurface carried_;
  // Measures the pictures a report names as pagination lays it out, as the
  // printer does.
  std::unique_ptr<Surface> lineMeasure_ = NewMeasuringSurface();
  SurfaceBarcodeDrawer barcodes_;
  Downloader downloader_;
  QtChartRenderer charts_;
  ReportSession session_;
  // Listings and data files become reports here; the template bar they
  // list goes to the window.
  class TemplateBarForward : public ConversionUi {
   public:
    explicit TemplateBarForward(DocumentEngine& e) : e_(e) {}
    void ShowTemplateBar(const TemplateBarList& list) override {
      if (e_.window_) e_.window_->ShowTemplateBar(list.Titles, list.ShownText);
    }
    void HideTemplateBar() override {
      if (e_.window_) e_.window_->HideTemplateBar();
    }
    void SetTemplateSaveEnabled(bool enabled) override {
      if (e_.window_) e_.window_->SetTemplateSaveEnabled(enabled);
    }

   private:
    DocumentEngine& e_;
  };
  TemplateBarForward conversionUi_{*this};
  ConversionContext conversionContext_;
  ReportConverter converter_;
  ReportLoader loader_;
  std::vector<PageLink> links_;
  std::optional<PagePlace> found_;
  int32_t shown_ = 0;
  bool loaded_ = false;
};

}  // namespace kex
