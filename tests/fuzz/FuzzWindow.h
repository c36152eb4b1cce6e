#pragma once
// A window for the fuzz targets that load reports: one stays open for the
// whole run and each input is the next report opened in it, as a user opens
// one report after another; the work folder and its folders are made once
// and emptied after each report, so a run costs what the report costs.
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
#include "document/ReportLoader.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/ProcessFiles.h"
#include "platform/net/Downloader.h"

namespace kexfuzz {

// A window that takes what loading tells it and keeps nothing.
class QuietWindow : public kex::LoaderUi {};

// What lives as long as the window: its folders, page, marks and session.
struct FuzzWindow {
  kex::Folders folders;
  std::string report;
  kex::LanguageTable language;
  QuietSurface surface;
  kex::SurfaceBarcodeDrawer barcodes;
  RefusingBoxes boxes;
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  kex::Downloader downloader{kex::DownloadLimits{1, 2, 1 << 20, 1}};
  QuietWindow ui;
  std::unique_ptr<kex::ReportSession> session;
  kex::CanvasView view;
  kex::YellowNoteDefaults notes;
  std::unique_ptr<kex::PageCanvas> canvas;

  // Folders in the scratch folder's `name`; the report is read from its report.kex.
  explicit FuzzWindow(const std::string& name) {
    const std::string root = TheScratch() / name;
    MakeFolder(root);
    folders.ProgramFolder = kex::ProgramFolderOfExecutable();
    folders.DataFolder = root + "/data";
    folders.WorkFolder = root + "/work";
    folders.MaxPages = 200;
    MakeFolder(folders.DataFolder);
    report = root + "/report.kex";
    language = NumberedLanguage();
    language.BuiltInShiftKey = kex::AssembleBuiltInShiftKey();
    MakeWorkFolders();
    session = std::make_unique<kex::ReportSession>(surface, barcodes, boxes, language, clock, ui);
    session->Paths = &folders;
    session->PictureDownloader = &downloader;
    canvas = std::make_unique<kex::PageCanvas>(*session, view, notes, folders.ProgramFolder, folders.WorkFolder);
  }
  void MakeWorkFolders() { kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr); }

  // Loads the report file as the viewer does; `shown(loader)` runs while
  // the report is shown. Then the window lets it go. False when it was not
  // loaded.
  template <class Shown>
  bool Load(Shown&& shown) {
    bool loaded = false;
    {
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
      loaded = loader.Form_activate() == kex::ActivationOutcome::Loaded;
      if (loaded) shown(loader);
      session->Store.Close();
    }
    // Made again only when the report took one of them away.
    if (!EmptyFolder(folders.WorkFolder, kWorkSubfolders)) MakeWorkFolders();
    // Gone with its listing, as the viewer's own removals forget theirs: a
    // long run keeps no entry for each report's unpacked folders.
    kex::ForgetProcessFiles(folders.WorkFolder);
    return loaded;
  }
};

}  // namespace kexfuzz
