// The whole report loader on one report file, as the viewer loads it (with
// its saved marks), then every page drawn, at most 20. One window stays open
// for the whole run and each input is the next report opened in it, as a
// user opens one report after another; the work folder and its folders are
// made once and emptied after each report, so a run costs what the report
// costs.
#include <cstdint>
#include <memory>
#include <string>

#include "annot/PageCanvas.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/SideFiles.h"
#include "common/StartupOptions.h"
#include "common/ViewerSettings.h"
#include "convert/ReportConverter.h"
#include "document/Paging.h"
#include "document/ReportLoader.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/net/Downloader.h"

namespace {

constexpr int32_t kMostPages = 20;

// A window that takes what loading tells it and keeps nothing.
class QuietWindow : public kex::LoaderUi {};

// What lives as long as the window: its folders, page, marks and session.
struct Window {
  kex::Folders folders;
  std::string report;
  kex::LanguageTable language;
  kexfuzz::QuietSurface surface;
  kex::SurfaceBarcodeDrawer barcodes;
  kexfuzz::RefusingBoxes boxes;
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  kex::Downloader downloader{kex::DownloadLimits{1, 2, 1 << 20, 1}};
  QuietWindow ui;
  std::unique_ptr<kex::ReportSession> session;
  kex::CanvasView view;
  kex::YellowNoteDefaults notes;
  std::unique_ptr<kex::PageCanvas> canvas;

  Window() {
    const std::string root = kexfuzz::TheScratch() / "loader";
    kexfuzz::MakeFolder(root);
    folders.ProgramFolder = kex::ProgramFolderOfExecutable();
    folders.DataFolder = root + "/data";
    folders.WorkFolder = root + "/work";
    folders.MaxPages = 200;
    kexfuzz::MakeFolder(folders.DataFolder);
    report = root + "/report.kex";
    language = kexfuzz::NumberedLanguage();
    language.BuiltInShiftKey = kex::AssembleBuiltInShiftKey();
    MakeWorkFolders();
    session = std::make_unique<kex::ReportSession>(surface, barcodes, boxes, language, clock, ui);
    session->Paths = &folders;
    session->PictureDownloader = &downloader;
    canvas = std::make_unique<kex::PageCanvas>(*session, view, notes, folders.ProgramFolder, folders.WorkFolder);
  }
  void MakeWorkFolders() { kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr); }
};

}  // namespace

// The allocator keeps what it freed rather than handing it back every few
// seconds: a report's buffers come and go hundreds of times a second, and
// memory handed back costs a fault on every page when it is taken again.
// Every check stays as it is.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Window w;
  kex::ReportSession& session = *w.session;
  kexfuzz::WriteFile(w.report, std::string_view(reinterpret_cast<const char*>(data), size));
  {
    kex::ViewerSettings settings;
    settings.MaxYDefault = "500";
    kex::StartupOptions options;
    kex::BarHeights bars;
    kex::RecordingBusyPointer busy;
    kex::ConversionUi conversionUi;
    kex::ConversionContext conversionContext{w.folders, w.downloader, w.boxes, w.language,
                                             session.Interp.ShowInterpreterErrors, w.clock, conversionUi};
    conversionContext.PagePicture = &w.surface;
    kex::ReportConverter conversions{conversionContext, settings};
    kex::ReportLoader loader{session, w.ui, w.folders, settings, options, bars, w.downloader, conversions, busy};
    loader.Hour = 9, loader.Minute = 5, loader.Second = 7;

    loader.CurrentReportFile = w.report;
    loader.ReportAddress = w.report;
    if (loader.Form_activate() == kex::ActivationOutcome::Loaded) {
      const int32_t pages = session.PageCount() < kMostPages ? session.PageCount() : kMostPages;
      for (int32_t page = 1; page <= pages; ++page) {
        session.Interp.Pages.CurrentPage = page;
        kex::DrawCurrentPage(session, 0);
      }
    }
    session.Store.Close();
  }
  // Made again only when the report took one of them away.
  if (!kexfuzz::EmptyFolder(w.folders.WorkFolder, kexfuzz::kWorkSubfolders)) w.MakeWorkFolders();
  return 0;
}
