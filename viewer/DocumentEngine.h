#pragma once
// The report engine of the viewer: the loader, the line store, pagination and
// page drawing behind the window's ReportEngine interface.
#include <functional>
#include <memory>
#include <string>

#include "barcode/SurfaceBarcodeDrawer.h"
#include "document/ReportLoader.h"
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
  // `conversions` turns listings and data files into reports; null refuses them.
  DocumentEngine(ViewerContext& context, MessageBoxes& boxes, BusyPointer& busy, Clock& clock,
                 ConversionServices* conversions = nullptr);

  // Viewer commands the report or the page loops issue (EXECUTE= lines,
  // section bar words); none of them was asked for by a click.
  void SetCommandRunner(std::function<void(const std::string&)> runner) { runner_ = std::move(runner); }
  // Page status texts while a report is laid out.
  void SetStatusSink(std::function<void(const std::string&)> sink) { status_ = std::move(sink); }

  // ReportEngine
  LoadOutcome Load(const std::string& address) override;
  bool HasReport() const override;
  std::string ReportAddress() const override { return loader_.ReportAddress; }
  std::string Title() const override;
  std::string ViewerOptions() const override { return loader_.Report.ReportViewerOptions; }
  int32_t PageCount() const override;
  bool PageReady(int32_t page) const override;
  int32_t CurrentPage() const override { return shown_; }
  PageGeometry Geometry() const override;
  ReportPermissions Permissions() const override;
  bool DrawPage(int32_t page, double zoom, Surface& surface) override;
  std::vector<std::string> AddressHistory() const override;

  ReportSession& Session() { return session_; }
  ReportLoader& Loader() { return loader_; }

  // LoaderUi
  void RunViewerCommand(const std::string& command) override;
  void SetPageStatus(const std::string& text) override;
  void SetStatusText(const std::string& text) override;

 private:
  ViewerContext& ctx_;
  std::function<void(const std::string&)> runner_;
  std::function<void(const std::string&)> status_;
  // Pages are laid out here before the window draws one; it also keeps the
  // drawing state (font, colours, margins) a page hands on to the next.
  RecordingSurface carried_;
  SurfaceBarcodeDrawer barcodes_;
  Downloader downloader_;
  ConversionServices refuseConversions_;
  ReportSession session_;
  ReportLoader loader_;
  int32_t shown_ = 0;
  bool loaded_ = false;
};

}  // namespace kex
