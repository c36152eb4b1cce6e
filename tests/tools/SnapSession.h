#pragma once
// A whole report engine without a window: folders in a private temporary
// place, the real loader, pagination and page drawing onto a Qt page image,
// with the report's marks as the window draws them (its notes painted into
// the picture, where the window lays note boxes over it).
// Used by kexsnap and the load benchmarks.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "annot/PageCanvas.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/SideFiles.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "convert/ReportConverter.h"
#include "document/Paging.h"
#include "document/ReportLoader.h"
#include "platform/Clock.h"
#include "platform/qt/RegionalClock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/net/Downloader.h"
#include "platform/qt/QtChartRenderer.h"
#include "platform/qt/QtSurface.h"

namespace kextest {

class SnapSession : public kex::LoaderUi {
 public:
  explicit SnapSession(const std::string& programFolder) {
    char tmpl[] = "/tmp/kexsnap-XXXXXX";
    // Without a folder of its own there is nothing it may remove later.
    if (!::mkdtemp(tmpl)) {
      std::perror("kexsnap: cannot make a work folder in /tmp");
      std::exit(1);
    }
    root_ = tmpl;
    folders.ProgramFolder = programFolder;
    folders.DataFolder = root_ + "/data";
    folders.WorkFolder = root_ + "/work";
    kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr);
    languageLoaded = kex::LoadLanguageFile(programFolder, language);
    language.BuiltInShiftKey = kex::AssembleBuiltInShiftKey();
    settings.MaxYDefault = "500";
    // The folders go with the session: an address history kept there would
    // never be read.
    options.NoHistory = 1;
    // Wired as the window wires its report: charts, pictures and the
    // report's own folder.
    session.Interp.BOXZMZ = settings.BOXZMZ;
    session.Interp.PICZMZ = settings.PICZMZ;
    session.Interp.Charts = &charts;
    session.Loader = &loader;
    session.Paths = &folders;
    session.PictureDownloader = &downloader;
    canvas = std::make_unique<kex::PageCanvas>(session, canvasView, noteDefaults, programFolder, folders.WorkFolder);
    canvas->PaintNotes = true;
  }
  ~SnapSession() override {
    session.Store.Close();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Loads a report as the viewer does; page 1 is drawn.
  kex::ActivationOutcome Load(const std::string& address) {
    loader.CurrentReportFile = address;
    loader.ReportAddress = address;
    return loader.Form_activate();
  }

  // Draws page `page` at `zoom` onto a fresh page image; false for a page
  // that does not exist.
  bool DrawPage(int32_t page, double zoom) {
    if (page < 1 || page > session.PageCount()) return false;
    auto& layout = session.Interp.Layout;
    // The load has just drawn this page at this zoom, as the window shows it.
    if (shownByLoad_ && page == session.Interp.Pages.CurrentPage && zoom == layout.ZoomFactor &&
        surface_->HasImage()) {
      shownByLoad_ = false;
      return true;
    }
    shownByLoad_ = false;
    if (zoom != layout.ZoomFactor || !surface_->HasImage()) {
      layout.ZoomFactor = zoom;
      SizePagePicture(layout.PageWidth * zoom, layout.PageLength * zoom);
    }
    session.Interp.Pages.CurrentPage = page;
    kex::DrawCurrentPage(session, 0);
    return true;
  }

  const QImage& Image() const { return surface_->Image(); }
  // The page drawn last, its painting ended: Qt copies a picture that is
  // still being painted on before it writes it. The next page drawn is drawn
  // on a new picture.
  QImage TakeImage() {
    shownByLoad_ = false;
    return surface_->TakeImage();
  }

  // LoaderUi
  void SizePagePicture(double width, double height) override {
    auto next = std::make_unique<kex::QtSurface>(width > 15 ? width : 15, height > 15 ? height : 15);
    // The page picture keeps its drawing state when it is laid out anew.
    static_cast<kex::Surface&>(*next) = static_cast<kex::Surface&>(*session.Interp.Page);
    surface_ = std::move(next);
    session.Interp.Page = surface_.get();
    shownByLoad_ = false;
  }
  void SetPageStatus(const std::string& text) override { statuses.push_back(text); }
  void RunViewerCommand(const std::string& command) override {
    if (kex::Upper(command) == "ZULCMDFIRSTPAGE" && session.PageCount() > 0) {
      session.Interp.Pages.CurrentPage = 1;
      kex::DrawCurrentPage(session, 0);
      shownByLoad_ = true;
    }
  }

  kex::Folders folders;
  kex::LanguageTable language;
  bool languageLoaded = false;
  kex::ViewerSettings settings;
  kex::StartupOptions options;
  kex::BarHeights bars;
  // The window's boxes, on standard error, each kept in `told` too.
  struct TellingBoxes : kex::StderrMessageBoxes {
    using kex::StderrMessageBoxes::Show;
    kex::BoxAnswer Show(const std::string& text, const std::string& title, kex::BoxIcon icon,
                        kex::BoxButtons buttons) override {
      told.push_back(text);
      return kex::StderrMessageBoxes::Show(text, title, icon, buttons);
    }
    std::vector<std::string> told;
  };
  TellingBoxes boxes;
  // Each page status the window showed, in order.
  std::vector<std::string> statuses;
  kex::RegionalClock clock;
  kex::NoEventPump pump;
  kex::RecordingBusyPointer busy;
  kex::Downloader downloader;
  kex::SurfaceBarcodeDrawer barcodes;
  kex::QtChartRenderer charts;

 private:
  std::string root_;
  bool shownByLoad_ = false;
  std::unique_ptr<kex::QtSurface> surface_ = std::make_unique<kex::QtSurface>(15, 15);

 public:
  kex::ReportSession session{*surface_, barcodes, boxes, language, clock, *this};
  kex::ConversionUi conversionUi;
  kex::ConversionContext conversionContext{folders, downloader, boxes, language,
                                           session.Interp.ShowInterpreterErrors, clock, conversionUi};
  kex::ReportConverter conversions{conversionContext, settings};
  kex::ReportLoader loader{session, *this, folders, settings, options, bars, downloader, conversions, busy};
  kex::CanvasView canvasView;
  kex::YellowNoteDefaults noteDefaults;
  // Goes before the session it hooks itself into.
  std::unique_ptr<kex::PageCanvas> canvas;
};

}  // namespace kextest
