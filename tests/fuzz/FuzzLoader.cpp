// The whole report loader on one report file, as the viewer loads it (with
// its saved marks), then every page drawn, at most 20. The work folder is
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
#include "platform/RecordingSurface.h"
#include "platform/net/Downloader.h"

namespace {

constexpr int32_t kMostPages = 20;

struct Place {
  kex::Folders folders;
  std::string report;
  kex::LanguageTable language;

  Place() {
    const std::string root = kexfuzz::TheScratch() / "loader";
    kexfuzz::MakeFolder(root);
    folders.ProgramFolder = kex::ProgramFolderOfExecutable();
    folders.DataFolder = root + "/data";
    folders.WorkFolder = root + "/work";
    folders.MaxPages = 200;
    report = root + "/report.kex";
    for (int n = 0; n < kex::kLanguageEntries; ++n) language.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
    language.BuiltInShiftKey = kex::AssembleBuiltInShiftKey();
    MakeWorkFolders();
  }
  void MakeWorkFolders() { kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr); }
};

// A window that takes what loading tells it and keeps nothing.
class QuietWindow : public kex::LoaderUi {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Place place;
  kexfuzz::WriteFile(place.report, std::string_view(reinterpret_cast<const char*>(data), size));
  {
    kex::RecordingSurface surface;
    kex::SurfaceBarcodeDrawer barcodes;
    kexfuzz::RefusingBoxes boxes;
    kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
    QuietWindow window;
    kex::ReportSession session{surface, barcodes, boxes, place.language, clock, window};
    kex::ViewerSettings settings;
    settings.MaxYDefault = "500";
    kex::StartupOptions options;
    kex::BarHeights bars;
    kex::Downloader downloader{kex::DownloadLimits{1, 2, 1 << 20, 1}};
    kex::RecordingBusyPointer busy;
    kex::ConversionUi conversionUi;
    kex::ConversionContext conversionContext{place.folders, downloader, boxes, place.language,
                                             session.Interp.ShowInterpreterErrors, clock, conversionUi};
    conversionContext.PagePicture = &surface;
    kex::ReportConverter conversions{conversionContext, settings};
    kex::ReportLoader loader{session, window, place.folders, settings, options, bars, downloader, conversions, busy};
    kex::CanvasView view;
    kex::YellowNoteDefaults notes;
    kex::PageCanvas canvas{session, view, notes, place.folders.ProgramFolder, place.folders.WorkFolder};
    session.Paths = &place.folders;
    session.PictureDownloader = &downloader;
    loader.Hour = 9, loader.Minute = 5, loader.Second = 7;

    loader.CurrentReportFile = place.report;
    loader.ReportAddress = place.report;
    if (loader.Form_activate() == kex::ActivationOutcome::Loaded) {
      const int32_t pages = session.PageCount() < kMostPages ? session.PageCount() : kMostPages;
      for (int32_t page = 1; page <= pages; ++page) {
        session.Interp.Pages.CurrentPage = page;
        kex::DrawCurrentPage(session, 0);
        surface.calls.clear();
      }
    }
    session.Store.Close();
  }
  kexfuzz::EmptyFolder(place.folders.WorkFolder);
  place.MakeWorkFolders();
  return 0;
}
