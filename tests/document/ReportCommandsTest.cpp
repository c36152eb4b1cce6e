// What a loaded report's commands ask of the session: viewer commands run
// after the page is shown, pictures beside the report or from the web, and
// charts beside the file shown.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/Folders.h"
#include "common/Paths.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "document/DownloadCache.h"
#include "document/Paging.h"
#include "document/ReportLoader.h"
#include "document/SessionFixture.h"
#include "interp/InterpFixture.h"
#include "net/LoopbackServer.h"
#include "platform/Desktop.h"
#include "platform/net/Downloader.h"

using namespace kex;
using kextest::TempDir;
using kextest::WriteFile;

namespace {

// Records each viewer command with the number of texts printed by then.
class CommandWindow : public LoaderUi {
 public:
  RecordingSurface* surface = nullptr;
  struct Command {
    std::string text;
    size_t printed;
  };
  std::vector<Command> commands;
  void RunViewerCommand(const std::string& c) override {
    if (StartsWithNoCase(c, "ZULCMD")) return;
    commands.push_back({c, surface->PrintedTexts().size()});
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Command& c : commands) t.push_back(c.text);
    return t;
  }
};

struct LoadedReport {
  TempDir dir;
  Folders folders;
  RecordingSurface surface;
  kextest::NoBarcodes barcodes;
  ScriptedMessageBoxes boxes;
  LanguageTable language = kextest::PagingLanguage();
  FixedClock clock{LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  CommandWindow ui;
  ReportSession session{surface, barcodes, boxes, language, clock, ui};
  ViewerSettings settings;
  StartupOptions options;
  BarHeights bars;
  Downloader downloader;
  ConversionServices conversions;
  RecordingBusyPointer busy;
  ReportLoader loader{session, ui, folders, settings, options, bars, downloader, conversions, busy};

  LoadedReport() {
    folders.WorkFolder = dir / "work";
    folders.DataFolder = dir / "data";
    folders.MaxPages = 100;
    CreateWorkFolders(folders, FolderOwner::Viewer, nullptr);
    settings.MaxYDefault = "500";
    ui.surface = &surface;
    session.Loader = &loader;
    session.Paths = &folders;
    session.PictureDownloader = &downloader;
  }
  // Loads the report and shows page 1, as the window does after a load.
  ActivationOutcome Show(const std::string& name, const std::string& body) {
    WriteFile(dir / name, "MAXY=5000\r\n[HEADER]\r\n[DATA]\r\n" + body);
    loader.CurrentReportFile = dir / name;
    loader.ReportAddress = dir / name;
    loader.ActivateGuard = 0;
    const ActivationOutcome outcome = loader.Form_activate();
    if (outcome == ActivationOutcome::Loaded) ShowPage(1);
    return outcome;
  }
  void ShowPage(int32_t page) {
    surface.calls.clear();
    session.Interp.Pages.CurrentPage = page;
    DrawCurrentPage(session, 0);
  }
  std::vector<SurfaceCall> Painted() const { return surface.CallsOf(SurfaceCallKind::PaintPicture); }
};

}  // namespace

TEST(ReportCommands, ViewerCommandsOfAPageRunAfterItIsShown) {
  LoadedReport f;
  f.session.Interp.ExecArmed = 1;
  ASSERT_EQ(f.Show("r.kex", "A{POSTSHOW=first;EXEC=KEXCMDX,ALWAYS}\r\nB{POSTSHOW=second}\r\n"),
            ActivationOutcome::Loaded);
  // The page's EXEC targets first, then its queue in order, once the page
  // with both its lines has been drawn.
  EXPECT_EQ(f.ui.Texts(), (std::vector<std::string>{"KEXCMDX", "first", "second"}));
  for (const auto& c : f.ui.commands) EXPECT_EQ(c.printed, 2u) << c.text;

  // Every display of the page runs them again; a zoom redraw, disarmed,
  // runs no EXEC.
  f.ui.commands.clear();
  f.session.Interp.ExecArmed = 0;
  f.ShowPage(1);
  EXPECT_EQ(f.ui.Texts(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(f.session.Interp.PostShowQueue.Slots[1].empty());
}

TEST(ReportCommands, PicturesBesideTheReportAndFromTheWeb) {
  TempDir site;
  ::mkdir((site / "img").c_str(), 0700);
  WriteFile(site / "img/web.bmp", "BM-from-the-web");
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  const std::string url = server.url("/img/web.bmp");

  LoadedReport f;
  WriteFile(f.dir / "logo.bmp", "BM");
  f.surface.pictures[f.dir / "logo.bmp"] = {1000, 500};
  const std::string cached = WorkSubfolder(f.folders, "Cache") + "/" + CacheFileName(url);
  f.surface.pictures[cached] = {300, 300};
  ASSERT_EQ(f.Show("r.kex", "{PIC=logo.bmp,100,100}\r\n{PIC=" + url + ",100,600}\r\n"),
            ActivationOutcome::Loaded);
  EXPECT_EQ(kextest::ReadFile(cached), "BM-from-the-web");
  std::vector<std::string> drawn;
  for (const SurfaceCall& c : f.Painted()) drawn.push_back(c.text);
  EXPECT_EQ(drawn, (std::vector<std::string>{f.dir / "logo.bmp", cached}));
}

TEST(ReportCommands, WithoutADownloaderWebPicturesAreLeftOut) {
  LoadedReport f;
  f.session.PictureDownloader = nullptr;
  ASSERT_EQ(f.Show("r.kex", "{PIC=http://127.0.0.1:9/img/web.bmp,100,600,300,300}\r\n"),
            ActivationOutcome::Loaded);
  EXPECT_TRUE(f.Painted().empty());
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(ReportCommands, ChartsAreWrittenBesideTheFileShown) {
  LoadedReport f;
  kextest::RecordingCharts charts;
  f.session.Interp.Charts = &charts;
  ASSERT_EQ(f.Show("r.kex", "{GRAPH_TITLE=T;BUILDGRAPH=100,200}\r\n"), ActivationOutcome::Loaded);
  ASSERT_FALSE(charts.calls.empty());
  const std::string file = f.loader.CurrentReportFile + ".00000010010000200.bmp";
  EXPECT_EQ(FolderPart(file), f.folders.WorkFolder + "/");
  for (const auto& call : charts.calls) EXPECT_EQ(call.file, file);
  ASSERT_FALSE(f.Painted().empty());
  EXPECT_EQ(f.Painted().back().text, file);
}
