// Marks saved and opened again: a report is loaded as the viewer loads it,
// written back with its marks as the viewer saves it, and the written copy
// loaded and written once more. The second copy must be the first byte for
// byte: a mark read but not cleared from the text, a line that means more
// once saved, or a mark lost on the way would change it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "annot/AnnotatedReport.h"
#include "annot/PageCanvas.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/SideFiles.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "convert/ReportConverter.h"
#include "document/ReportLoader.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/net/Downloader.h"

namespace {

class QuietWindow : public kex::LoaderUi {};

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
    const std::string root = kexfuzz::TheScratch() / "marks";
    kexfuzz::MakeFolder(root);
    folders.ProgramFolder = kex::ProgramFolderOfExecutable();
    folders.DataFolder = root + "/data";
    folders.WorkFolder = root + "/work";
    folders.MaxPages = 200;
    kexfuzz::MakeFolder(folders.DataFolder);
    report = root + "/report.kex";
    language = kexfuzz::NumberedLanguage();
    language.BuiltInShiftKey = kex::AssembleBuiltInShiftKey();
    kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr);
    session = std::make_unique<kex::ReportSession>(surface, barcodes, boxes, language, clock, ui);
    session->Paths = &folders;
    session->PictureDownloader = &downloader;
    canvas = std::make_unique<kex::PageCanvas>(*session, view, notes, folders.ProgramFolder, folders.WorkFolder);
  }

  // Loads the report file and writes its copy with its marks; false when
  // the report is not loaded.
  bool LoadAndSave(std::string& saved) {
    kex::ViewerSettings settings;
    settings.MaxYDefault = "500";
    kex::StartupOptions options;
    kex::BarHeights bars;
    kex::RecordingBusyPointer busy;
    kex::ConversionUi conversionUi;
    kex::ConversionContext conversionContext{folders, downloader, boxes, language,
                                             session->Interp.ShowInterpreterErrors, clock, conversionUi};
    conversionContext.PagePicture = &surface;
    kex::ReportConverter conversions{conversionContext, settings};
    kex::ReportLoader loader{*session, ui, folders, settings, options, bars, downloader, conversions, busy};
    loader.Hour = 9, loader.Minute = 5, loader.Second = 7;
    loader.CurrentReportFile = report;
    loader.ReportAddress = report;
    const bool loaded = loader.Form_activate() == kex::ActivationOutcome::Loaded;
    if (loaded) {
      const kex::AnnotatedCopyResult copy = kex::WriteAnnotatedCopy(*session, loader.CurrentReportFile, canvas->Table);
      if (!copy.ok || !kex::ReadWholeFile(copy.path, saved)) {
        std::fprintf(stderr, "the copy with its marks was not written: %s\n", copy.error.c_str());
        std::abort();
      }
    }
    session->Store.Close();
    kexfuzz::EmptyFolder(folders.WorkFolder, kexfuzz::kWorkSubfolders);
    return loaded;
  }
};

}  // namespace

extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Window w;
  kexfuzz::WriteFile(w.report, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string first, second;
  if (!w.LoadAndSave(first)) return 0;
  // Saved over the report, as the viewer saves at exit.
  kexfuzz::WriteFile(w.report, first);
  if (!w.LoadAndSave(second)) {
    std::fprintf(stderr, "the saved report does not open again\n");
    std::abort();
  }
  if (second != first) {
    std::fprintf(stderr, "the second save differs from the first:\n--- first\n");
    std::fwrite(first.data(), 1, first.size(), stderr);
    std::fprintf(stderr, "\n--- second\n");
    std::fwrite(second.data(), 1, second.size(), stderr);
    std::fprintf(stderr, "\n");
    std::abort();
  }
  return 0;
}
