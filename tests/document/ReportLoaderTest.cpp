#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "common/Folders.h"
#include "common/TextFile.h"
#include "common/StartupOptions.h"
#include "common/ViewerSettings.h"
#include "document/PackContainer.h"
#include "document/DownloadCache.h"
#include "document/Find.h"
#include "document/PackFile.h"
#include "document/ReportLoader.h"
#include "document/SessionFixture.h"
#include "document/TextWindows.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportErrors.h"
#include "net/LoopbackServer.h"
#include "platform/Desktop.h"
#include "platform/InputFile.h"
#include "platform/net/Downloader.h"
#include "support/HostileInput.h"

using namespace kex;
using kextest::TempDir;
using kextest::WriteFile;

namespace {

class LoaderWindow : public LoaderUi {
 public:
  ReportSession* session = nullptr;
  std::vector<std::string> commands, statuses;
  std::string caption, address;
  bool startPanel = false;
  double pageWidth = 0, pageHeight = 0, zoom = 0;
  // Run when the report asks for a viewer command.
  std::function<void(const std::string&)> onCommand;
  void RunViewerCommand(const std::string& c) override {
    commands.push_back(c);
    if (onCommand) onCommand(c);
    if (Upper(c) == "ZULCMDFIRSTPAGE" && session) {
      session->Interp.Pages.CurrentPage = 1;
      DrawCurrentPage(*session, 0);
    }
  }
  void SetStatusText(const std::string& t) override { statuses.push_back(t); }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetAddressText(const std::string& a) override { address = a; }
  void ShowStartPanel(bool v) override { startPanel = v; }
  void SizePagePicture(double w, double h) override {
    pageWidth = w;
    pageHeight = h;
  }
  void ShowZoom(double z) override { zoom = z; }
};

LanguageTable LoaderLanguage() {
  LanguageTable t = kextest::PagingLanguage();
  for (int n : {42, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 145, 146, 147, 271, 450, 451, 452, 453, 454})
    t.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  t.BuiltInShiftKey = AssembleBuiltInShiftKey();
  return t;
}

struct LoaderFixture {
  TempDir dir;
  Folders folders;
  RecordingSurface surface;
  kextest::NoBarcodes barcodes;
  ScriptedMessageBoxes boxes;
  LanguageTable language = LoaderLanguage();
  FixedClock clock{LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  LoaderWindow ui;
  ReportSession session{surface, barcodes, boxes, language, clock, ui};
  ViewerSettings settings;
  StartupOptions options;
  BarHeights bars;
  // Small limits: fixture reports are tiny, and the size cap is tested.
  Downloader downloader{DownloadLimits{5, 20, 1 << 20, 5}};
  ConversionServices conversions;
  RecordingBusyPointer busy;
  ReportLoader loader{session, ui, folders, settings, options, bars, downloader, conversions, busy};

  LoaderFixture() {
    folders.WorkFolder = dir / "work";
    folders.DataFolder = dir / "data";
    folders.MaxPages = 1000;
    CreateWorkFolders(folders, FolderOwner::Viewer, nullptr);
    settings.MaxYDefault = "500";
    ui.session = &session;
    // Wired as the window wires its report, for the pictures it names.
    session.Loader = &loader;
    session.Paths = &folders;
    loader.Hour = 9, loader.Minute = 5, loader.Second = 7;
  }
  std::string Report(const std::string& name, const std::string& text) {
    WriteFile(dir / name, text);
    return dir / name;
  }
  ActivationOutcome Load(const std::string& address) {
    loader.CurrentReportFile = address;
    loader.ReportAddress = address;
    loader.ActivateGuard = 0;
    return loader.Form_activate();
  }
  std::string LastBox() const { return boxes.shown.empty() ? "" : boxes.shown.back().text; }
};

const std::string kSimple =
    "REPORT_TITLE=Sales\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n"
    "$TOTAL = 150\r\n@who=x=y\r\nExecute=KexCmdFirstPage\r\nEXECUTE=\r\n"
    "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\nL1{\\N}\r\nL2{\\N}\r\n";

// Each record of the loaded store, read from the end so that each is found
// afresh, holds what a store written from the copy holds (footers aside:
// pagination names them), and each line reads as there.
void ExpectRecordsOfTheCopy(LoaderFixture& f) {
  LineStore reference;
  ASSERT_TRUE(reference.Open(LineStore::WriteLineStore(f.loader.CurrentReportFile, f.dir.path(), 1, 2, 3).path));
  const LineStore& store = f.session.Store;
  ASSERT_EQ(store.RecordCount(), reference.RecordCount());
  for (int32_t r = reference.RecordCount(); r >= 1; --r) {
    const WorkRecord got = store.Record(r), want = reference.Record(r);
    EXPECT_EQ(TrimBlanks(got.registro), TrimBlanks(want.registro)) << r;
    EXPECT_EQ(got.HeaderStart, want.HeaderStart) << r;
    EXPECT_EQ(got.Continue, want.Continue) << r;
    int32_t a = r, b = r;
    EXPECT_EQ(store.ReadLine(a), reference.ReadLine(b)) << r;
    EXPECT_EQ(a, b);
  }
}

}  // namespace

TEST(ReportLoader, LoadsALocalReport) {
  LoaderFixture f;
  auto outcome = f.Load(f.Report("sales.kex", kSimple));
  ASSERT_EQ(outcome, ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(f.session.PageCount(), 1);
  EXPECT_EQ(f.ui.caption, "Sales");
  EXPECT_EQ(f.session.Interp.Layout.MaxY, 2500);
  EXPECT_EQ(f.ui.pageHeight, 3000);
  const auto& vars = f.session.Interp.Variables.Slots;
  EXPECT_EQ(vars[1].Name, "$TOTAL ");
  EXPECT_EQ(vars[1].Value, " 150");
  EXPECT_EQ(vars[2].Name, "@WHO");
  EXPECT_EQ(vars[2].Value, "X");
  EXPECT_EQ(f.loader.ExecutedCommands, std::vector<std::string>{"KexCmdFirstPage"});
  EXPECT_NE(f.surface.PrintsOf("L2").size(), 0u);  // page 1 drawn by the first-page command
  // The expanded copy and the settings copy are work files.
  EXPECT_EQ(f.loader.CurrentReportFile, f.folders.WorkFolder + "/957.$$1");
  EXPECT_TRUE(kextest::Exists(f.loader.CurrentReportFile + "$"));
  EXPECT_FALSE(f.ui.startPanel);
}

// The loader knows the user's file the report shown was read from, under
// its name and under a link's: a save over it asks whether it is still that
// file. A load refused keeps the file of the report still shown.
TEST(ReportLoader, KnowsTheFileTheReportWasReadFromAndWhetherItChangedSince) {
  LoaderFixture f;
  const std::string file = f.Report("sales.kex", kSimple);
  ASSERT_EQ(::symlink("sales.kex", (f.dir / "link.kex").c_str()), 0);
  ASSERT_EQ(f.Load(file), ActivationOutcome::Loaded);
  ASSERT_TRUE(f.loader.LoadedFile);
  EXPECT_EQ(f.loader.LoadedFile->Path, file);
  EXPECT_EQ(f.loader.FileReadAt(file), IdentityOfFile(file));
  EXPECT_EQ(f.loader.FileReadAt(f.dir / "link.kex"), IdentityOfFile(file));
  EXPECT_EQ(f.loader.FileReadAt("file://" + file), IdentityOfFile(file));
  EXPECT_FALSE(f.loader.FileReadAt(f.Report("other.kex", kSimple)));
  EXPECT_EQ(f.loader.ChangedSinceRead(file), "");
  EXPECT_EQ(f.loader.ChangedSinceRead(f.dir / "other.kex"), "");

  f.boxes.answers = {BoxAnswer::Ok};
  EXPECT_EQ(f.Load(f.Report("empty.kex", "")), ActivationOutcome::Refused);
  EXPECT_EQ(f.loader.LoadedFile->Path, file);

  WriteFile(file, kSimple + "L3{\\N}\r\n");
  const std::string changed = " was changed by another program after it was opened here (its size changed from " +
                              std::to_string(kSimple.size()) + " to " + std::to_string(kSimple.size() + 8) + " bytes).";
  EXPECT_EQ(f.loader.ChangedSinceRead(file), file + changed);
  EXPECT_EQ(f.loader.ChangedSinceRead(f.dir / "link.kex"), f.dir / "link.kex" + changed);
  // One put back with the bytes read is the file read; another renamed
  // over it is known by its name, under any form of it.
  WriteFile(f.dir / "new.kex", kSimple + "L3{\\N}\r\n");
  ASSERT_EQ(::rename((f.dir / "new.kex").c_str(), file.c_str()), 0);
  WriteFile(f.dir / "new.kex", kSimple);
  ASSERT_EQ(::rename((f.dir / "new.kex").c_str(), file.c_str()), 0);
  EXPECT_EQ(f.loader.ChangedSinceRead("file://" + file), "");
  WriteFile(f.dir / "new.kex", kSimple + "L4{\\N}\r\n");
  ASSERT_EQ(::rename((f.dir / "new.kex").c_str(), file.c_str()), 0);
  EXPECT_NE(f.loader.ChangedSinceRead("file://" + file).find("(another file has taken its place)"), std::string::npos);
  ::unlink(file.c_str());
  EXPECT_EQ(f.loader.ChangedSinceRead(file),
            file + " is no longer there as it was opened: another program removed or replaced it.");
}

// What the user's file held is told by the load's own read of it, which
// hashes it as it goes: a report of many read blocks, of lines ended by LF
// alone, or in a pack, is known as it was read; one another program
// rewrites while it loads, once read, is not the file read any more.
TEST(ReportLoader, TheFileReadIsKnownAsTheLoadReadIt) {
  std::string many = kSimple;
  while (many.size() < (size_t(3) << 20)) many += "{S=9}{100}A line of the report that fills many blocks{\\N}\r\n";
  std::string lineFeeds = kSimple;
  for (size_t at = lineFeeds.find("\r\n"); at != std::string::npos; at = lineFeeds.find("\r\n", at)) lineFeeds.erase(at, 1);
  for (const std::string& text : {kSimple, many, lineFeeds}) {
    LoaderFixture f;
    const std::string file = f.Report("sales.kex", text);
    ASSERT_EQ(f.Load(file), ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(f.loader.FileReadAt(file), IdentityOfFile(file)) << text.size();
    EXPECT_EQ(f.loader.ChangedSinceRead(file), "");
  }
  {
    LoaderFixture f;
    WriteFile(f.dir / "packed.kex", kSimple);
    const std::string container = f.dir / "bundle.kpc";
    ASSERT_GE(AddFileToPackContainer(f.dir / "packed.kex", container, "packed", f.language.BuiltInShiftKey), 0);
    ASSERT_TRUE(CreatePackFile(container, f.dir / "bundle.kex"));
    ASSERT_EQ(f.Load(f.dir / "bundle.kex"), ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(f.loader.FileReadAt(f.dir / "bundle.kex"), IdentityOfFile(f.dir / "bundle.kex"));
  }
  // Its settings block runs a command once the report is read: there
  // another program writes the file anew, as long as it was.
  LoaderFixture f;
  const std::string file = f.Report("sales.kex", many);
  f.ui.onCommand = [&](const std::string& command) {
    if (Upper(command) != "KEXCMDFIRSTPAGE") return;
    std::string rewritten = many;
    rewritten[rewritten.size() - 5] = 'X';
    WriteFile(file, rewritten);
  };
  ASSERT_EQ(f.Load(file), ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(f.loader.ChangedSinceRead(file),
            file + " was changed by another program after it was opened here (its content changed).");
}

TEST(ReportLoader, FileAndHomeAddressesOpenTheFileTheyName) {
  LoaderFixture f;
  ::mkdir((f.dir / "home").c_str(), 0700);
  ::mkdir((f.dir / "home/my reports").c_str(), 0700);
  WriteFile(f.dir / "home/my reports/sales.kex", kSimple);
  WriteFile(f.dir / "home/part.txt", "Included{\\N}\r\n");
  WriteFile(f.dir / "home/my reports/by home.txt", "From home{\\N}\r\n");
  WriteFile(f.dir / "home/my reports/by url.txt", "From file url{\\N}\r\n");
  WriteFile(f.dir / "home/inc.kex", "REPORT_TITLE=Inc\r\n[HEADER]\r\n[DATA]\r\n{COPY=part.txt}\r\n"
                                    "{COPY=~/my reports/by home.txt}\r\n{COPY=file://" +
                                        f.dir / "home/my%20reports/by%20url.txt}\r\n");
  kextest::EnvGuard home("HOME", f.dir / "home");
  struct Case {
    std::string address, path;
  } cases[] = {
      {"file://" + f.dir / "home/my%20reports/sales.kex", f.dir / "home/my reports/sales.kex"},
      {"file://localhost" + f.dir / "home/my%20reports/sales", f.dir / "home/my reports/sales"},  // .kex added to load
      {"~/my reports/sales.kex", f.dir / "home/my reports/sales.kex"},
      {"~/inc.kex", f.dir / "home/inc.kex"},  // its includes are found beside it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    f.ui.caption.clear();
    ASSERT_EQ(f.Load(c.address), ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(f.ui.address, c.path);
    EXPECT_FALSE(f.ui.caption.empty());
  }
  const std::string expanded = kextest::ReadFile(f.loader.CurrentReportFile);
  for (const char* text : {"Included", "From home", "From file url"})
    EXPECT_NE(expanded.find(text), std::string::npos) << text << "\n" << expanded;
}

// Each refusal names the file and the cause; the report shown before stays.
TEST(ReportLoader, RefusedReportsKeepWhatWasShown) {
  LoaderFixture f;
  ::mkdir((f.dir / "folder.kex").c_str(), 0700);
  f.Report("locked.kex", kSimple);
  ::chmod((f.dir / "locked.kex").c_str(), 0);
  // Sparse, larger than any include may be: refused for what it holds
  // (its first line, NUL bytes past the limit), not for its size.
  ASSERT_EQ(::truncate(f.Report("huge.kex", "").c_str(), kMaxInputFileBytes + 1), 0);
  struct Case {
    const char* name;
    std::optional<std::string> text;  // nullopt: made above, or missing
    std::string message;              // "@" stands for the report's path
  } cases[] = {
      {"short.kex", "123456789", "<136>\r\r@: holds 9 bytes"},
      {"empty.kex", "", "<136>\r\r@: is empty"},
      {"one.kex", "[HEADER][DATA]", "<138>\r\r@: holds a single line"},
      {"none.kex", "just text\r\nmore text\r\n", "<141>\r\r@"},
      {"nohead.kex", "x\r\n[DATA]\r\nL1\r\n", "<142>\r\r@"},
      {"nodata.kex", "x\r\n[HEADER]\r\nH\r\n", "<143>\r\r@"},
      {"long.kex", "[HEADER]\r\n[DATA]\r\n" + std::string(1001, 'x') + "\r\n", "<145>\r\r@: line 3."},
      {"missing.kex", std::nullopt, "<138>\r\r@: No such file or directory"},
      {"gone/missing.kex", std::nullopt, "<138>\r\r@: No such file or directory"},
      {"folder.kex", std::nullopt, "<138>\r\r@: is a folder, not a file"},
      {"locked.kex", std::nullopt, "<138>\r\r@: Permission denied"},
      {"huge.kex", std::nullopt, "<145>\r\r@: line 1."},
  };
  ASSERT_EQ(f.Load(f.Report("good.kex", kSimple)), ActivationOutcome::Loaded);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The administrator reads what is locked to others.
    if (std::string(c.name) == "locked.kex" && ::geteuid() == 0) continue;
    const std::string path = c.text ? f.Report(c.name, *c.text) : f.dir / c.name;
    EXPECT_EQ(f.Load(path), ActivationOutcome::Refused);
    std::string message = c.message;
    message.replace(message.find('@'), 1, path);
    EXPECT_EQ(f.LastBox(), message);
    EXPECT_EQ(f.boxes.shown.back().title, "<42>");
    EXPECT_TRUE(f.session.Store.IsOpen());  // the report shown before is still there
    EXPECT_EQ(f.session.PageCount(), 1);
    EXPECT_EQ(f.loader.ReportAddress, f.dir / "good.kex");
  }
}

// A refused load leaves the address bar, the history and the loader's file
// names at the report shown; a refused address never enters the history.
TEST(ReportLoader, RefusedAddressesMoveNothing) {
  LoaderFixture f;
  TempDir site;
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  const std::string history = f.folders.DataFolder + "/Kex.hst";
  const std::vector<std::string> refused = {f.Report("short.kex", "123456789"), f.dir / "missing.kex",
                                            f.Report("nodata.kex", "x\r\n[HEADER]\r\nH\r\n"),
                                            server.url("/status/404")};
  // Nothing shown yet: nothing is written and no report is named.
  for (const std::string& address : refused) {
    SCOPED_TRACE(address);
    EXPECT_NE(f.Load(address), ActivationOutcome::Loaded);
    EXPECT_EQ(f.ui.address, "");
    EXPECT_FALSE(kextest::Exists(history));
    EXPECT_EQ(f.loader.CurrentReportFile, ".kex");
    EXPECT_EQ(f.loader.ReportAddress, "");
  }
  const std::string good = f.Report("good.kex", kSimple);
  ASSERT_EQ(f.Load(good), ActivationOutcome::Loaded);
  const std::string shownFile = f.loader.CurrentReportFile;
  for (const std::string& address : refused) {
    SCOPED_TRACE(address);
    EXPECT_EQ(f.Load(address), ActivationOutcome::Refused);
    EXPECT_EQ(f.ui.address, good);
    EXPECT_EQ(kextest::ReadFile(history), good + "\r\n");
    EXPECT_EQ(f.loader.CurrentReportFile, shownFile);
    EXPECT_EQ(f.loader.ReportAddress, good);
  }
}

TEST(ReportLoader, NothingToShowGivesTheStartPanel) {
  LoaderFixture f;
  EXPECT_EQ(f.Load(""), ActivationOutcome::NoReport);
  EXPECT_TRUE(f.boxes.shown.empty());  // the placeholder is no error
  EXPECT_TRUE(f.ui.startPanel);
  EXPECT_EQ(f.ui.caption, "<140>");
  EXPECT_EQ(f.ui.statuses.back(), "<139>");
  EXPECT_EQ(f.loader.CurrentReportFile, ".kex");
}

TEST(ReportLoader, GuardsConsumeTheirFlags) {
  LoaderFixture f;
  f.loader.ActivateGuard = 1;
  EXPECT_EQ(f.loader.Form_activate(), ActivationOutcome::Guarded);
  EXPECT_EQ(f.loader.ActivateGuard, 0);
  f.loader.SearchRequested = 1;
  EXPECT_EQ(f.loader.Form_activate(), ActivationOutcome::Repainted);
  EXPECT_EQ(f.loader.SearchRequested, 0);
}

TEST(ReportLoader, UnconvertedKindsAreRefusedWithAClearMessage) {
  LoaderFixture f;
  EXPECT_EQ(f.Load(f.Report("list.txt", "a\r\nb\r\n")), ActivationOutcome::Refused);
  EXPECT_NE(f.LastBox().find("cannot be converted"), std::string::npos);
  EXPECT_EQ(f.Load(f.dir / "missing.ktp"), ActivationOutcome::Refused);
  EXPECT_EQ(f.LastBox(), "<134>\r\r" + f.dir / "missing.ktp: No such file or directory");
  EXPECT_EQ(f.Load(f.dir / "missing.lst"), ActivationOutcome::Refused);
  EXPECT_EQ(f.LastBox(), "<135>\r\r" + f.dir / "missing.lst: No such file or directory");
}

TEST(ReportLoader, IncludesAreExpandedOnce) {
  LoaderFixture f;
  WriteFile(f.dir / "part.txt", "P1{\\N}\r\n{COPY=nested.txt}");
  f.Report("inc.kex", "[HEADER]\r\n[DATA]\r\n  {copy=part.txt}\r\n{COPY=part.txt}\r\n"
                      "{COPY=missing.txt}\r\n{COPY=part.txt} trailing\r\n");
  ASSERT_EQ(f.Load(f.dir / "inc.kex"), ActivationOutcome::Loaded) << f.LastBox();
  std::string expanded = kextest::ReadFile(f.loader.CurrentReportFile);
  const std::string error = "{100}<147>{\\n}";
  EXPECT_EQ(expanded, "[HEADER]\r\n[DATA]\r\nP1{\\N}\r\n{COPY=nested.txt}\r\nP1{\\N}\r\n{COPY=nested.txt}\r\n" +
                          error + "\r\n" + error + "\r\n");
}

TEST(ReportLoader, IncludesAreReadWithTheDelimitersOfTheReportBeingLoaded) {
  LoaderFixture f;
  WriteFile(f.dir / "part.txt", "P1\r\n");
  const std::string angled = f.Report("angled.kex", "OPEN=<\r\nCLOSE=>\r\n[HEADER]\r\n[DATA]\r\n<COPY=part.txt>\r\n"
                                                    "{COPY=part.txt}\r\n<COPY=missing.txt>\r\n");
  const std::string braced = f.Report("braced.kex", "[HEADER]\r\n[DATA]\r\n{COPY=part.txt}\r\n<COPY=part.txt>\r\n");
  const std::string angledExpanded = "OPEN=<\r\nCLOSE=>\r\n[HEADER]\r\n[DATA]\r\nP1\r\n{COPY=part.txt}\r\n<100><147><\\n>\r\n";
  const std::string bracedExpanded = "[HEADER]\r\n[DATA]\r\nP1\r\n<COPY=part.txt>\r\n";
  // In either order, the first load and a reload alike.
  for (const std::string& path : {angled, braced, angled, angled, braced, braced}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(f.Load(path), ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(kextest::ReadFile(f.loader.CurrentReportFile), path == angled ? angledExpanded : bracedExpanded);
  }
}

// The settings copy, the variables and the commands all come from the whole
// settings block, up to its "[HEADER]": one that ends among the first lines
// and one far longer than the lines its keys are looked up in alike.
TEST(ReportLoader, TheSettingsBlockIsCopiedAndReadWhole) {
  std::string longBlock;
  for (int i = 0; i < 250; ++i) longBlock += "#line " + std::to_string(i) + "\r\n";
  struct Case {
    std::string block;    // as the report holds it
    std::string copy;     // the settings copy
    std::string variable;  // the name of the first variable
    std::vector<std::string> commands;
  } cases[] = {
      {"$A=1\rEXECUTE=KexCmdFirstPage\n[header]\r\n", "$A=1\r\nEXECUTE=KexCmdFirstPage\r\n[header]\r\n", "$A",
       {"KexCmdFirstPage"}},
      {"{COPY=part.txt}\r\n[HEADER]\r\n", "$FROM=part\r\nEXECUTE=KexCmdLastPage\r\n[HEADER]\r\n", "$FROM",
       {"KexCmdLastPage"}},
      {longBlock + "$LATE=2\r\nexecute=KexCmdFirstPage\r\n [HEADER] \r\n",
       longBlock + "$LATE=2\r\nexecute=KexCmdFirstPage\r\n [HEADER] \r\n", "$LATE", {"KexCmdFirstPage"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block.substr(0, 40));
    LoaderFixture f;
    WriteFile(f.dir / "part.txt", "$FROM=part\r\nEXECUTE=KexCmdLastPage\r\n");
    ASSERT_EQ(f.Load(f.Report("s.kex", c.block + "[DATA]\r\nL1\r\n[HEADER]\r\n$NOT=3\r\n[DATA]\r\nL2\r\n")),
              ActivationOutcome::Loaded)
        << f.LastBox();
    EXPECT_EQ(kextest::ReadFile(f.loader.CurrentReportFile + "$"), c.copy);
    const auto& vars = f.session.Interp.Variables.Slots;
    EXPECT_EQ(vars[1].Name, c.variable);
    EXPECT_EQ(vars[2].Name, "");
    EXPECT_EQ(f.loader.ExecutedCommands, c.commands);
  }
}

// The page a report's settings give; a value the page cannot take gives
// way to its default, and the text stands on page 1 of a one-page report.
TEST(ReportLoader, SettingsTable) {
  struct Case {
    std::string settings;
    double zoom, width, length, maxY, spacing = 200, left = 0, top = 0;
    std::string maxYDefault = "500";
  } cases[] = {
      {"ZOOMTOOPEN=40\r\nPAPERSIZE=A4\r\n", 0.25, 11900, 16840, 16340},
      {"ZOOMTOOPEN=40.5\r\nPAPERSIZE=A4\r\nORIENTATION=2\r\n", 1, 16840, 11900, 11400},
      {"ZOOMTOOPEN=291\r\nPAGELENGHT=5000\r\nPAGELENGTH=7000\r\nPAGEWIDTH=8000\r\n", 3, 8000, 5000, 4500},
      {"ZOOMTOOPEN=-5\r\nPAPERSIZE=(custom)\r\nPAGELENGTH=4000\r\n", 1, 11900, 16840, 16340},
      // DES is read, and scales no page: the window's page is the paper's.
      {"PAPERSIZE=A4\r\nDES=80\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nDES=120\r\nMAXY=900\r\n", 1, 11900, 16840, 900},
      // A paper name no entry has: the report's own size, else the default paper.
      {"PAPERSIZE=A4 Portrait\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4 Portrait\r\nPAGELENGTH=5000\r\nPAGEWIDTH=8000\r\n", 1, 8000, 5000, 4500},
      // Values no page can take.
      {"PAPERSIZE=Z9\r\nLM=abc\r\nMAXY=-5\r\nSPACING=0\r\n", 1, 11900, 16840, 16340},
      {"PAGELENGTH=-3000\r\nPAGEWIDTH=8000\r\n", 1, 11900, 16840, 16340},
      {"PAGELENGTH=3000\r\nPAGEWIDTH=-8000\r\nSPACING=-240\r\n", 1, 11900, 16840, 16340},
      {"PAGELENGTH=3000\r\nPAGEWIDTH=8000\r\nMAXY=3001\r\nSPACING=abc\r\n", 1, 8000, 3000, 2500},
      {"PAGELENGTH=3000\r\nPAGEWIDTH=8000\r\nMAXY=2999\r\nSPACING=0.5\r\n", 1, 8000, 3000, 2999, 0.5},
      // A line placed on the page's very foot, or cut by it, would show on
      // no page whole.
      {"PAGELENGTH=3000\r\nPAGEWIDTH=8000\r\nMAXY=3000\r\n", 1, 8000, 3000, 2500},
      {"PAPERSIZE=A4\r\nMAXY=16640\r\n", 1, 11900, 16840, 16640},
      {"PAPERSIZE=A4\r\nMAXY=16641\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nMAXY=16000\r\nSPACING=900\r\n", 1, 11900, 16840, 15940, 900},
      {"PAPERSIZE=A4\r\nSPACING=900\r\n", 1, 11900, 16840, 15940, 900},
      {"PAPERSIZE=A4\r\nORIENTATION=2\r\nMAXY=15000\r\n", 1, 16840, 11900, 11400},
      // A foot margin as tall as the page leaves the page less one line.
      {"PAGELENGTH=800\r\nPAGEWIDTH=8000\r\n", 1, 8000, 800, 600, 200, 0, 0, "800"},
      // Margins that would put the page's text beside it count as none:
      // the point where lines begin stays on the page, half an inch from its
      // far edge at least.
      {"PAPERSIZE=A4\r\nLM=11900\r\nTM=-16840\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nLM=11181\r\nTM=16121\r\n", 1, 11900, 16840, 16340},
      // The data area ends above the foot counted from the top margin, the
      // paper's too when it is larger, so every line lands on a page.
      {"PAPERSIZE=A4\r\nLM=11180\r\nTM=16120\r\n", 1, 11900, 16840, 220, 200, -11180, -16120},
      {"PAPERSIZE=A4\r\nLM=-720\r\nTM=11900\r\n", 1, 11900, 16840, 4440, 200, 0, -11900},
      {"PAPERSIZE=A4\r\nTM=3000\r\n", 1, 11900, 16840, 13340, 200, 0, -3000},
      {"PAPERSIZE=A4\r\nTM=1000\r\nPTM=5000\r\n", 1, 11900, 16840, 11340, 200, 0, -1000},
      {"PAPERSIZE=A4\r\nTM=3000\r\nMAXY=14000\r\n", 1, 11900, 16840, 13340, 200, 0, -3000},
      {"PAPERSIZE=A4\r\nLM=-5000\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nTM=-3000\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nLM=20000\r\n", 1, 11900, 16840, 16340},
      // A margin the page takes, whatever DES says; DES of any value is
      // taken or left alike, and said of neither.
      {"PAPERSIZE=A4\r\nDES=120\r\nLM=8801\r\n", 1, 11900, 16840, 16340, 200, -8801},
      {"PAPERSIZE=A4\r\nDES=200\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nDES=199\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nDES=-80\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=A4\r\nDES=1\r\n", 1, 11900, 16840, 16340},
      // Sides no page has give the default paper: too small, too large.
      {"PAPERSIZE=(custom)\r\nPAGELENGTH=1\r\nPAGEWIDTH=1\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=(custom)\r\nPAGELENGTH=100\r\nPAGEWIDTH=100\r\n", 1, 11900, 16840, 16340},
      {"PAPERSIZE=(custom)\r\nPAGELENGTH=30000000\r\nPAGEWIDTH=40000000\r\n", 1, 11900, 16840, 16340},
      {"PAGELENGTH=719\r\nPAGEWIDTH=8000\r\n", 1, 11900, 16840, 16340},
      {"PAGELENGTH=8000\r\nPAGEWIDTH=69121\r\n", 1, 11900, 16840, 16340},
      {"PAGELENGTH=1e400\r\nPAGEWIDTH=8000\r\n", 1, 11900, 16840, 16340},
      // The smallest and the largest page.
      {"PAGELENGTH=720\r\nPAGEWIDTH=69120\r\n", 1, 69120, 720, 220},
  };
  // What the window says of each, in its order: each value the page left
  // out, and nothing of a value it took.
  const std::map<std::string, std::vector<std::string>> told = {
      {"ZOOMTOOPEN=-5\r\nPAPERSIZE=(custom)\r\nPAGELENGTH=4000\r\n", {"PAGELENGTH=4000"}},
      {"PAPERSIZE=A4 Portrait\r\n", {"PAPERSIZE=A4 Portrait"}},
      {"PAPERSIZE=A4 Portrait\r\nPAGELENGTH=5000\r\nPAGEWIDTH=8000\r\n", {"PAPERSIZE=A4 Portrait"}},
      {"PAPERSIZE=Z9\r\nLM=abc\r\nMAXY=-5\r\nSPACING=0\r\n", {"PAPERSIZE=Z9", "SPACING=0", "LM=abc", "MAXY=-5"}},
      {"PAGELENGTH=-3000\r\nPAGEWIDTH=8000\r\n", {"PAGELENGTH=-3000"}},
      {"PAGELENGTH=3000\r\nPAGEWIDTH=-8000\r\nSPACING=-240\r\n", {"PAGEWIDTH=-8000", "SPACING=-240"}},
      {"PAGELENGTH=3000\r\nPAGEWIDTH=8000\r\nMAXY=3001\r\nSPACING=abc\r\n", {"SPACING=abc", "MAXY=3001"}},
      {"PAGELENGTH=3000\r\nPAGEWIDTH=8000\r\nMAXY=3000\r\n", {"MAXY=3000"}},
      {"PAPERSIZE=A4\r\nMAXY=16641\r\n", {"MAXY=16641"}},
      {"PAPERSIZE=A4\r\nMAXY=16000\r\nSPACING=900\r\n", {"MAXY=16000"}},
      {"PAPERSIZE=A4\r\nORIENTATION=2\r\nMAXY=15000\r\n", {"MAXY=15000"}},
      {"PAPERSIZE=A4\r\nLM=11900\r\nTM=-16840\r\n", {"LM=11900", "TM=-16840"}},
      {"PAPERSIZE=A4\r\nLM=11181\r\nTM=16121\r\n", {"LM=11181", "TM=16121"}},
      {"PAPERSIZE=A4\r\nLM=-720\r\nTM=11900\r\n", {"LM=-720"}},
      {"PAPERSIZE=A4\r\nTM=3000\r\nMAXY=14000\r\n", {"MAXY=14000"}},
      {"PAPERSIZE=A4\r\nLM=-5000\r\n", {"LM=-5000"}},
      {"PAPERSIZE=A4\r\nTM=-3000\r\n", {"TM=-3000"}},
      {"PAPERSIZE=A4\r\nLM=20000\r\n", {"LM=20000"}},
      {"PAPERSIZE=(custom)\r\nPAGELENGTH=1\r\nPAGEWIDTH=1\r\n", {"PAGEWIDTH=1", "PAGELENGTH=1"}},
      {"PAPERSIZE=(custom)\r\nPAGELENGTH=100\r\nPAGEWIDTH=100\r\n", {"PAGEWIDTH=100", "PAGELENGTH=100"}},
      {"PAPERSIZE=(custom)\r\nPAGELENGTH=30000000\r\nPAGEWIDTH=40000000\r\n",
       {"PAGEWIDTH=40000000", "PAGELENGTH=30000000"}},
      {"PAGELENGTH=719\r\nPAGEWIDTH=8000\r\n", {"PAGELENGTH=719"}},
      {"PAGELENGTH=8000\r\nPAGEWIDTH=69121\r\n", {"PAGEWIDTH=69121"}},
      {"PAGELENGTH=1e400\r\nPAGEWIDTH=8000\r\n", {"PAGELENGTH=1e400"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    LoaderFixture f;
    f.settings.MaxYDefault = c.maxYDefault;
    ASSERT_EQ(f.Load(f.Report("s.kex", c.settings + "[HEADER]\r\n[DATA]\r\nhello{\\N}\r\n")),
              ActivationOutcome::Loaded)
        << f.LastBox();
    const LayoutState& l = f.session.Interp.Layout;
    EXPECT_DOUBLE_EQ(l.ZoomFactor, c.zoom);
    EXPECT_DOUBLE_EQ(l.PageWidth, c.width);
    EXPECT_DOUBLE_EQ(l.PageLength, c.length);
    EXPECT_DOUBLE_EQ(l.MaxY, c.maxY);
    EXPECT_DOUBLE_EQ(l.DefaultSpacing, c.spacing);
    EXPECT_DOUBLE_EQ(l.LeftMargin, c.left);
    EXPECT_DOUBLE_EQ(l.TopMargin, c.top);
    EXPECT_EQ(f.session.PageCount(), 1);
    EXPECT_EQ(f.surface.PrintsOf("hello").size(), 1u);
    std::vector<std::string> said, expected;
    for (const auto& box : f.boxes.shown) said.push_back(box.text);
    if (const auto it = told.find(c.settings); it != told.end())
      for (const std::string& value : it->second) expected.push_back(kex::SettingLeftOut(value, f.language));
    EXPECT_EQ(said, expected);
  }
}

TEST(ReportLoader, PacksAreUnpackedAndShown) {
  LoaderFixture f;
  std::string key = f.language.BuiltInShiftKey;
  WriteFile(f.dir / "packed.kex", kSimple);
  std::string container = f.dir / "bundle.kpc";
  ASSERT_GE(AddFileToPackContainer(f.dir / "packed.kex", container, "packed", key), 0);
  ASSERT_TRUE(CreatePackFile(container, f.dir / "bundle.kpk"));
  ASSERT_EQ(f.Load(f.dir / "bundle.kpk"), ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(f.loader.LoadedFromPack, 1);
  EXPECT_EQ(f.ui.caption, "Sales");
}

// The pictures drawn on page 1, by file.
std::vector<std::string> PicturesOnPage1(LoaderFixture& f) {
  f.surface.calls.clear();
  f.session.Interp.Pages.CurrentPage = 1;
  DrawCurrentPage(f.session, 0);
  std::vector<std::string> files;
  for (const SurfaceCall& c : f.surface.calls)
    if (c.kind == SurfaceCallKind::PaintPicture) files.push_back(c.text);
  return files;
}

std::string PercentEncoded(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += c >= 0x80 || c == ' ' ? std::string(hex) : std::string(1, static_cast<char>(c));
  }
  return out;
}

// However a report is named (a path relative to the current folder, a
// file: address in any of its forms, letters beyond ASCII as the file
// system writes them), it is known by its absolute path from then on: the
// address bar, the history, a reload and the pictures beside it do not
// depend on the folder the program runs in.
TEST(ReportLoader, AddressesBecomeAbsolutePathsAtTheDoor) {
  LoaderFixture f;
  const std::string folder = f.dir / "B\xC3\xBC" "cher";
  const std::string report = folder + "/M\xC3\xA4rz.kex";
  ::mkdir(folder.c_str(), 0700);
  ::mkdir((f.dir / "elsewhere").c_str(), 0700);
  WriteFile(report, "[HEADER]\r\n[DATA]\r\n{PIC=logo.png,600,600}x{\\N}\r\n");
  WriteFile(folder + "/logo.png", "");
  f.surface.pictures[folder + "/logo.png"] = {900, 600};
  char host[256] = {};
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  struct Case {
    std::string address;
    std::string from;  // the current folder
  } cases[] = {
      {"B\xC3\xBC" "cher/M\xC3\xA4rz.kex", f.dir.path()},
      {"./M\xC3\xA4rz.kex", folder},
      {"file:" + report, f.dir / "elsewhere"},
      {"file://localhost" + report, "/"},
      {"file://" + std::string(host) + report, "/"},
      {"FILE://" + PercentEncoded(report), "/"},
  };
  const std::string history = f.folders.DataFolder + "/Kex.hst";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    {
      kextest::FolderGuard in(c.from);
      ASSERT_EQ(f.Load(c.address), ActivationOutcome::Loaded) << f.LastBox();
    }
    EXPECT_EQ(f.loader.ReportAddress, report);
    EXPECT_EQ(f.ui.address, report);
    EXPECT_EQ(kextest::ReadFile(history), report + "\r\n");
    EXPECT_EQ(PicturesOnPage1(f), std::vector<std::string>{folder + "/logo.png"});
    // A reload from another folder loads and draws the same.
    kextest::FolderGuard away(f.dir / "elsewhere");
    ASSERT_EQ(f.Load(f.loader.ReportAddress), ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(PicturesOnPage1(f), std::vector<std::string>{folder + "/logo.png"});
  }
  // A file of another computer is refused as such; the report shown stays.
  EXPECT_EQ(f.Load("file://otherhost/x.kex"), ActivationOutcome::Refused);
  EXPECT_EQ(f.LastBox(), "<453>\r\rfile://otherhost/x.kex: names a file on the computer \"otherhost\"; only "
                         "file:// addresses of this computer open (file:///folder/report.kex)");
  EXPECT_EQ(f.loader.ReportAddress, report);
  EXPECT_EQ(kextest::ReadFile(history), report + "\r\n");
}

// Where the relative picture names of the report shown are found, one
// answer for the page, the print, the PDF and the pack: the folder a pack
// was unpacked into, the report's own folder, or the download cache.
TEST(ReportLoader, ThePictureFolderOfEveryKindOfReport) {
  LoaderFixture f;
  const std::string key = f.language.BuiltInShiftKey;
  WriteFile(f.dir / "inner.kex", "[HEADER]\r\n[DATA]\r\n{PIC=$logo.png,600,600}{SND=$ring.wav}x{\\N}\r\n");
  WriteFile(f.dir / "logo.png", "picture");
  ASSERT_GE(AddFileToPackContainer(f.dir / "inner.kex", f.dir / "p.kpc", "inner.kex", key), 0);
  ASSERT_GE(AddFileToPackContainer(f.dir / "logo.png", f.dir / "p.kpc", "$logo.png", key), 0);
  ASSERT_TRUE(CreatePackFile(f.dir / "p.kpc", f.dir / "packed.kex"));
  TempDir site;
  WriteFile(site / "web.kex", kSimple);
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);

  ASSERT_EQ(f.Load(f.dir / "packed.kex"), ActivationOutcome::Loaded) << f.LastBox();
  const std::string unpacked = f.loader.PackFolder;
  ASSERT_EQ(unpacked.rfind(f.folders.WorkFolder + "/Temp/", 0), 0u) << unpacked;
  EXPECT_EQ(kextest::ReadFile(unpacked + "/$logo.png"), "picture");
  EXPECT_EQ(f.loader.ResourceFolder(), unpacked);
  EXPECT_EQ(f.loader.PictureFolder(), unpacked + "/");
  f.surface.pictures[unpacked + "/$logo.png"] = {900, 600};
  EXPECT_EQ(PicturesOnPage1(f), std::vector<std::string>{unpacked + "/$logo.png"});
  // A refused load keeps the pack shown, and its pictures with it.
  EXPECT_EQ(f.Load(f.dir / "missing.kex"), ActivationOutcome::Refused);
  EXPECT_EQ(f.loader.PictureFolder(), unpacked + "/");

  ASSERT_EQ(f.Load(f.Report("plain.kex", kSimple)), ActivationOutcome::Loaded);
  EXPECT_EQ(f.loader.PackFolder, "");
  EXPECT_EQ(f.loader.ResourceFolder(), f.dir.path());
  EXPECT_EQ(f.loader.PictureFolder(), f.dir.path() + "/");

  ASSERT_EQ(f.Load(server.url("/web.kex")), ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(f.loader.ResourceFolder(), server.url("/"));
  EXPECT_EQ(f.loader.PictureFolder(), f.folders.WorkFolder + "/Cache/");
}

// What a pack was taken out into belongs to the report shown: the copy of
// its container goes once unpacked, a refused pack leaves nothing, and the
// next report shown takes the folders of the one before with it.
TEST(ReportLoader, APacksFoldersGoWithTheReportTheyShow) {
  LoaderFixture f;
  const std::string key = f.language.BuiltInShiftKey;
  WriteFile(f.dir / "inner.kex", "[HEADER]\r\n[DATA]\r\n{PIC=$logo.png,600,600}x{\\N}\r\n");
  WriteFile(f.dir / "logo.png", "picture");
  WriteFile(f.dir / "bad.kex", "no markers\r\nat all\r\n");
  ASSERT_GE(AddFileToPackContainer(f.dir / "inner.kex", f.dir / "p.kpc", "inner.kex", key), 0);
  ASSERT_GE(AddFileToPackContainer(f.dir / "logo.png", f.dir / "p.kpc", "$logo.png", key), 0);
  ASSERT_GE(AddFileToPackContainer(f.dir / "bad.kex", f.dir / "bad.kpc", "bad.kex", key), 0);
  ASSERT_TRUE(CreatePackFile(f.dir / "p.kpc", f.dir / "packed.kex"));
  ASSERT_TRUE(CreatePackFile(f.dir / "p.kpc", f.dir / "packed.txt"));
  ASSERT_TRUE(CreatePackFile(f.dir / "inner.kex", f.dir / "report-alone.kex"));
  ASSERT_TRUE(CreatePackFile(f.dir / "bad.kpc", f.dir / "bad-pack.kex"));
  ASSERT_TRUE(CreatePackFile(f.dir / "bad.kpc", f.dir / "bad-pack.txt"));
  const std::string plain = f.Report("plain.kex", kSimple);
  // How many files stand under the work folder's Temp, and in how many folders.
  const auto taken = [&] {
    size_t files = 0;
    std::set<std::string> folders;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(f.folders.WorkFolder + "/Temp", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) {
        ++files;
        folders.insert(it->path().parent_path().string());
      }
    return std::pair{files, folders.size()};
  };
  const struct {
    std::string file;
    ActivationOutcome outcome;
    size_t files;  // what stands in Temp after it, all in one folder
  } loads[] = {
      {f.dir / "packed.kex", ActivationOutcome::Loaded, 2},
      {f.dir / "packed.txt", ActivationOutcome::Loaded, 2},
      {f.dir / "bad-pack.kex", ActivationOutcome::Refused, 2},
      {f.dir / "report-alone.kex", ActivationOutcome::Loaded, 1},
      {f.dir / "bad-pack.txt", ActivationOutcome::Refused, 1},
      {f.dir / "packed.kex", ActivationOutcome::Loaded, 2},
      {plain, ActivationOutcome::Loaded, 0},
  };
  for (const auto& load : loads) {
    SCOPED_TRACE(load.file);
    EXPECT_EQ(f.Load(load.file), load.outcome) << f.LastBox();
    EXPECT_EQ(taken(), std::pair(load.files, load.files == 0 ? size_t(0) : size_t(1)));
  }
}

TEST(ReportLoader, APackUnderAnyNameIsUnpackedNotConverted) {
  LoaderFixture f;
  std::string key = f.language.BuiltInShiftKey;
  // A report asking to be deleted after viewing: a pack is never deleted.
  WriteFile(f.dir / "packed.kex", "DELETE_AFTER=Y\r\n" + kSimple);
  ASSERT_GE(AddFileToPackContainer(f.dir / "packed.kex", f.dir / "bundle.kpc", "packed", key), 0);
  for (const char* name : {"bundle.txt", "bundle.LST", "bundle.prn", "bundle.kdn", "bundle.ktp", "bundle.tx"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(CreatePackFile(f.dir / "bundle.kpc", f.dir / name));
    f.ui.caption.clear();
    ASSERT_EQ(f.Load(f.dir / name), ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(f.ui.caption, "Sales");
    EXPECT_EQ(f.loader.LoadedFromPack, 1);
    EXPECT_TRUE(kextest::Exists(f.dir / name));
  }
}

TEST(ReportLoader, DeleteAfterOnlyTouchesTheLocalReport) {
  LoaderFixture f;
  std::string path = f.Report("once.kex", "DELETE_AFTER=y\r\n[HEADER]\r\n[DATA]\r\nL1\r\n");
  ASSERT_EQ(f.Load(path), ActivationOutcome::Loaded);
  EXPECT_FALSE(kextest::Exists(path));
  std::string kept = f.Report("kept.kex", "DELETE_AFTER=Y\r\n[HEADER]\r\n[DATA]\r\nL1\r\n");
  f.loader.ReportReopened = 1;
  ASSERT_EQ(f.Load(kept), ActivationOutcome::Loaded);
  EXPECT_TRUE(kextest::Exists(kept));
}

TEST(ReportLoader, TheReportShownStaysAsItWasLoaded) {
  // Whatever becomes of the report's file once it is shown, its pages and
  // the work copy that exports, prints and saves read keep the text loaded.
  const std::string loaded = "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\nL1{\\N}\r\nL2{\\N}\r\n";
  const std::string later = "[HEADER]\r\nNEW{\\N}\r\n[DATA]\r\nNEW1{\\N}\r\n";
  struct Case {
    const char* name;
    std::string settings;
    void (*change)(const std::string& path, const std::string& text);
  } cases[] = {
      {"rewritten in place", "",
       [](const std::string& path, const std::string& text) {
         FILE* f = std::fopen(path.c_str(), "r+b");  // same file, shortened and written over
         ASSERT_NE(f, nullptr);
         ASSERT_EQ(::ftruncate(fileno(f), 0), 0);
         std::fwrite(text.data(), 1, text.size(), f);
         std::fclose(f);
       }},
      {"replaced", "",
       [](const std::string& path, const std::string& text) {
         WriteFile(path + ".new", text);
         ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
       }},
      {"deleted after viewing", "DELETE_AFTER=Y\r\n", [](const std::string&, const std::string&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoaderFixture f;
    const std::string path = f.Report("shown.kex", c.settings + loaded);
    ASSERT_EQ(f.Load(path), ActivationOutcome::Loaded) << f.LastBox();
    c.change(path, later);
    EXPECT_EQ(kextest::ReadFile(f.loader.CurrentReportFile), c.settings + loaded);
    f.surface.calls.clear();
    f.session.Interp.Pages.CurrentPage = 1;
    DrawCurrentPage(f.session, 0);
    EXPECT_EQ(f.surface.PrintsOf("L2").size(), 1u);
    EXPECT_TRUE(f.surface.PrintsOf("NEW1").empty());
  }
}

TEST(ReportLoader, WebReportsComeThroughTheCache) {
  LoaderFixture f;
  TempDir site;
  WriteFile(site / "web.kex", "REPORT_TITLE=Web\r\n[HEADER]\r\n[DATA]\r\n{COPY=part.txt}\r\n{COPY=/etc/hostname}\r\n");
  WriteFile(site / "part.txt", "FromSite{\\N}\r\n");
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  ASSERT_EQ(f.Load(server.url("/web.kex")), ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(f.ui.caption, "Web");
  std::string expanded = kextest::ReadFile(f.loader.CurrentReportFile);
  EXPECT_NE(expanded.find("FromSite"), std::string::npos);  // a relative include from the same site
  EXPECT_NE(expanded.find("{100}<147>"), std::string::npos);  // no file of this machine
  // A failed download is told as one.
  EXPECT_EQ(f.Load(server.url("/missing.kex")), ActivationOutcome::Refused);
  EXPECT_EQ(f.LastBox().rfind("<450>\r\rCannot download " + server.url("/missing.kex"), 0), 0u) << f.LastBox();
}

TEST(ReportLoader, BadWebInputIsRefusedAndWritesNothing) {
  LoaderFixture f;
  ASSERT_EQ(f.Load(f.Report("good.kex", kSimple)), ActivationOutcome::Loaded);
  TempDir site;
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  for (const char* path : {"/status/404", "/status/500", "/endless", "/nothing-here.kex"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(f.Load(server.url(path)), ActivationOutcome::Refused);
    EXPECT_EQ(f.LastBox().rfind("<450>\r\r", 0), 0u) << f.LastBox();
    EXPECT_TRUE(f.session.Store.IsOpen());
    EXPECT_EQ(f.ui.caption, "Sales");  // the report shown before stays
  }
  // Nothing but completed copies is ever left in the cache.
  std::string listing;
  for (const char* name : {"404", "500", "endless", "nothing-here.kex"})
    listing += kextest::Exists(f.folders.WorkFolder + "/Cache/" + CacheFileName(server.url(std::string("/") + name)))
                   ? name
                   : "";
  EXPECT_EQ(listing, "");
}

// A download the user stops ends the load at once, without a box: the
// report shown stays and the status bar says what happened.
TEST(ReportLoader, AStoppedDownloadKeepsTheShownReport) {
  LoaderFixture f;
  const std::string good = f.Report("good.kex", kSimple);
  ASSERT_EQ(f.Load(good), ActivationOutcome::Loaded);
  TempDir site;
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  int reports = 0;
  f.downloader.SetProgress([&](const DownloadState&) {
    if (++reports == 3) f.downloader.Cancel();
  });
  const size_t boxes = f.boxes.shown.size();
  EXPECT_EQ(f.Load(server.url("/silent")), ActivationOutcome::Refused);
  EXPECT_EQ(f.boxes.shown.size(), boxes);
  EXPECT_NE(f.ui.statuses.back().find("stopped"), std::string::npos) << f.ui.statuses.back();
  EXPECT_TRUE(f.session.Store.IsOpen());
  EXPECT_EQ(f.ui.caption, "Sales");
  EXPECT_EQ(f.loader.ReportAddress, good);
}

TEST(ReportLoader, LoadsAReportOverFtp) {
  LoaderFixture f;
  TempDir site;
  WriteFile(site / "ftp.kex", "REPORT_TITLE=Over FTP\r\n[HEADER]\r\n[DATA]\r\nL1{\\N}\r\nL2{\\N}\r\n");
  kextest::LoopbackServer server("ftp", site.path());
  ASSERT_GT(server.port(), 0);
  ASSERT_EQ(f.Load(server.url("/ftp.kex")), ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(f.ui.caption, "Over FTP");
}

// What its includes add to the copy is held to the cap while it is
// written: no file of the load may grow past the report and the cap (the
// process is not let write one), and the refused load leaves no work file
// and the report shown. The report's own lines are not held to it: a
// report larger than the cap opens.
TEST(ReportLoader, ACopyThatWouldPassTheCapIsRefusedAsItReachesIt) {
  LoaderFixture f;
  constexpr int64_t kCap = 1 << 20;
  f.loader.MaxCopyBytes = kCap;
  ASSERT_EQ(f.Load(f.Report("good.kex", kSimple)), ActivationOutcome::Loaded);
  std::string self = "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n", big, plain = "[HEADER]\r\n[DATA]\r\n";
  for (int i = 0; i < 2000; ++i) self += "{COPY=r.kex}\r\n";
  while (big.size() <= kCap) big += std::string(900, 'x') + "\r\n";
  while (plain.size() <= kCap) plain += "Row " + std::to_string(plain.size()) + "{\\N}\r\n";
  WriteFile(f.dir / "big.txt", big);
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"includes itself 2000 times", self},
      {"includes one file larger than the room left", "[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n{COPY=big.txt}\r\n"},
  };
  const std::set<std::string> work = kextest::FolderNames(f.folders.WorkFolder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = f.Report("r.kex", c.text);
    {
      kextest::FileSizeLimit limit(kCap + static_cast<int64_t>(c.text.size()));
      EXPECT_EQ(f.Load(path), ActivationOutcome::Refused);
    }
    EXPECT_EQ(f.LastBox(), "<453>\r\r" + path + ": its included files add more than 1048576 bytes to it.");
    EXPECT_EQ(kextest::FolderNames(f.folders.WorkFolder), work);
    EXPECT_EQ(f.ui.caption, "Sales");
  }
  ASSERT_EQ(f.Load(f.Report("r.kex", plain)), ActivationOutcome::Loaded) << f.LastBox();
  const int64_t rows = std::count(plain.begin(), plain.end(), '\n') - 2;
  EXPECT_GE(f.session.Store.RecordCount(), rows);
  EXPECT_EQ(kextest::ReadFile(f.loader.CurrentReportFile), plain);
  // Lines past what the line store can number are refused, however few
  // bytes they take.
  f.loader.MaxCopyLines = rows - 1;
  const std::set<std::string> shown = kextest::FolderNames(f.folders.WorkFolder);
  const std::string path = f.Report("r.kex", plain);
  EXPECT_EQ(f.Load(path), ActivationOutcome::Refused);
  EXPECT_EQ(f.LastBox(), "<453>\r\r" + path + ": holds more than " + std::to_string(rows - 1) +
                             " lines, more than a report may hold.");
  EXPECT_EQ(kextest::FolderNames(f.folders.WorkFolder), shown);
}

TEST(ReportLoader, AnIncludeNamingItsOwnReportIsExpandedOnce) {
  LoaderFixture f;
  std::string path = f.Report("self.kex", "[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n{COPY=self.kex}\r\n");
  ASSERT_EQ(f.Load(path), ActivationOutcome::Loaded) << f.LastBox();
  std::string expanded = kextest::ReadFile(f.loader.CurrentReportFile);
  // Included files are not searched for includes: one level, then the
  // include line stands as an ordinary line.
  EXPECT_EQ(expanded, "[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n{COPY=self.kex}\r\n");
}

TEST(ReportLoader, PacksFromOtherZipWritersAndDamagedPacks) {
  LoaderFixture f;
  const std::string key = f.language.BuiltInShiftKey;
  WriteFile(f.dir / "inner.kex", kSimple);
  ASSERT_GE(AddFileToPackContainer(f.dir / "inner.kex", f.dir / "inner.kpc", "inner", key), 0);
  // A zip written by Python's zipfile, signed "22" as our packs are.
  std::string script = "import zipfile,sys\n"
                       "z=zipfile.ZipFile(sys.argv[2],'w',zipfile.ZIP_DEFLATED)\n"
                       "z.write(sys.argv[1],'inner.kpc')\nz.close()\n"
                       "b=bytearray(open(sys.argv[2],'rb').read()); b[0:2]=b'22'\n"
                       "open(sys.argv[2],'wb').write(bytes(b))\n";
  WriteFile(f.dir / "make.py", script);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + f.dir / "make.py" + " " + f.dir / "inner.kpc" + " " +
                         f.dir / "python.kpk").c_str()),
            0);
  ASSERT_EQ(f.Load(f.dir / "python.kpk"), ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(f.ui.caption, "Sales");
  // The same pack cut short is refused; the report shown stays.
  std::string bytes = kextest::ReadFile(f.dir / "python.kpk");
  WriteFile(f.dir / "cut.kpk", bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(f.Load(f.dir / "cut.kpk"), ActivationOutcome::Refused);
  EXPECT_EQ(f.LastBox().rfind("<453>\r\rThe pack " + f.dir / "cut.kpk", 0), 0u) << f.LastBox();
  EXPECT_EQ(f.ui.caption, "Sales");
}

// Nothing but report text is taken in: a device, a FIFO or a folder would
// stall or fail the read, and a pack or another binary file would put its
// bytes on the page as lines.
TEST(ReportLoader, IncludesOfDevicesFifosFoldersPacksAndBinaryFilesGiveTheErrorLine) {
  LoaderFixture f;
  kextest::Watchdog watchdog(60);  // a read that never ends fails here
  ASSERT_TRUE(kextest::MakeFifo(f.dir / "pipe"));
  ::mkdir((f.dir / "folder").c_str(), 0700);
  WriteFile(f.dir / "packed.kex", kSimple);
  std::string why;
  ASSERT_TRUE(CreatePackFile(f.dir / "packed.kex", f.dir / "pack.kex", &why)) << why;
  ASSERT_EQ(AddFileToPackContainer(f.dir / "packed.kex", f.dir / "container.kex", "packed", f.language.BuiltInShiftKey),
            kAddedToPack);
  // Text lines with one NUL among them, as a picture's header holds.
  WriteFile(f.dir / "picture.png", std::string("\x89PNG\r\n\x1a\nline{\\N}\r\n\0\0\0\rIHDR\r\n", 28));
  const std::string error = "{100}<147>{\\n}";
  for (const std::string& name : {std::string("/dev/zero"), f.dir / "pipe", std::string("pipe"), f.dir / "folder",
                                  std::string("pack.kex"), std::string("container.kex"), std::string("picture.png")}) {
    SCOPED_TRACE(name);
    f.Report("inc.kex", "[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n{COPY=" + name + "}\r\nL2{\\N}\r\n");
    ASSERT_EQ(f.Load(f.dir / "inc.kex"), ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(kextest::ReadFile(f.loader.CurrentReportFile), "[HEADER]\r\n[DATA]\r\nL1{\\N}\r\n" + error + "\r\nL2{\\N}\r\n");
  }
}

TEST(ReportLoader, AFifoOrFolderNamedAsTheReportIsRefusedAtOnce) {
  LoaderFixture f;
  kextest::Watchdog watchdog(60);
  ASSERT_EQ(f.Load(f.Report("good.kex", kSimple)), ActivationOutcome::Loaded);
  ASSERT_TRUE(kextest::MakeFifo(f.dir / "pipe.kex"));
  ::mkdir((f.dir / "folder.kex").c_str(), 0700);
  for (const char* name : {"pipe.kex", "folder.kex"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f.Load(f.dir / name), ActivationOutcome::Refused);
    EXPECT_EQ(f.ui.caption, "Sales");  // the report shown before stays
  }
  EXPECT_EQ(f.Load(f.dir / "pipe.kex"), ActivationOutcome::Refused);
  EXPECT_NE(f.LastBox().find(f.dir / "pipe.kex: is not a regular file"), std::string::npos) << f.LastBox();
}

// A line far over the limit, in the report, in an include or inside a
// zip-bombed pack, is read without being held: the report is refused as
// too long a line and the peak memory stays far below the line's size.
TEST(ReportLoader, HugeLinesAreRefusedWithoutBeingHeld) {
  LoaderFixture f;
  kextest::Watchdog watchdog(300);
  constexpr int64_t kLine = int64_t(96) << 20;
  ASSERT_EQ(f.Load(f.Report("good.kex", kSimple)), ActivationOutcome::Loaded);
  kextest::WriteLongLine(f.dir / "settings.kex", "TITLE=", kLine, 'x', "\r\n[HEADER]\r\n[DATA]\r\nL1\r\n");
  kextest::WriteLongLine(f.dir / "body.kex", "[HEADER]\r\n[DATA]\r\n", kLine, 'x', "\r\nL1\r\n");
  kextest::WriteLongLine(f.dir / "line.txt", "", kLine, 'x', "");
  f.Report("include.kex", "[HEADER]\r\n[DATA]\r\nL1\r\n{COPY=line.txt}\r\n");
  // A pack whose only entry is that report: some 100 KB that unpack to 96 MB.
  WriteFile(f.dir / "bomb.py",
            "import zipfile,sys\n"
            "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
            "w=z.open('bomb.kex','w',force_zip64=True)\n"
            "w.write(b'[HEADER]\\r\\n[DATA]\\r\\n')\n"
            "for i in range(96): w.write(b'x'*(1<<20))\n"
            "w.write(b'\\r\\n');w.close();z.close()\n"
            "b=bytearray(open(sys.argv[1],'rb').read()); b[0:2]=b'22'\n"
            "open(sys.argv[1],'wb').write(bytes(b))\n");
  ASSERT_EQ(std::system(("/usr/bin/python3 " + f.dir / "bomb.py" + " " + f.dir / "bomb.kpk").c_str()), 0);
  ASSERT_LT(kextest::ReadFile(f.dir / "bomb.kpk").size(), 1u << 20);
  for (const char* name : {"settings.kex", "body.kex", "include.kex", "bomb.kpk"}) {
    SCOPED_TRACE(name);
    kextest::PeakMemory peak;
    EXPECT_EQ(f.Load(f.dir / name), ActivationOutcome::Refused);
    EXPECT_EQ(f.LastBox().substr(0, 5), "<145>");
    EXPECT_LT(peak.GrowthBytes(), int64_t(24) << 20);
    EXPECT_EQ(f.ui.caption, "Sales");
  }
}

// A report whose lines come in from includes (with line ends of every
// kind, a line of two records and a footer among them) is laid out, drawn
// and searched as the same report written out whole.
TEST(ReportLoader, AReportWithIncludesReadsAsTheSameReportWrittenWhole) {
  std::string part = "[FOOTER]\nF @@pag{\\N}\r[DATA]\r\n";
  for (int i = 1; i <= 70; ++i)
    part += (i == 33 ? std::string(620, 'w') + "{\\N}" : "Row " + std::to_string(i) + "{\\N}") + (i % 3 ? "\r\n" : "\n");
  std::string whole = "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n";
  for (int copy = 0; copy < 3; ++copy) {
    size_t at = 0;
    while (at < part.size()) {
      const size_t end = part.find_first_of("\r\n", at);
      whole += part.substr(at, end - at) + "\r\n";
      at = end + (part.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  whole += "Last needle{\\N}\r\n";
  LoaderFixture withIncludes, written;
  WriteFile(withIncludes.dir / "part.txt", part);
  const std::string included = withIncludes.Report(
      "inc.kex", "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n{COPY=part.txt}\r\n{COPY=part.txt}\r\n  {copy=part.txt}\r\nLast needle{\\N}\r\n");
  const std::string plain = written.Report("whole.kex", whole);
  ASSERT_EQ(withIncludes.Load(included), ActivationOutcome::Loaded) << withIncludes.LastBox();
  ASSERT_EQ(written.Load(plain), ActivationOutcome::Loaded) << written.LastBox();
  ASSERT_EQ(kextest::ReadFile(withIncludes.loader.CurrentReportFile), whole);
  for (LoaderFixture* f : {&withIncludes, &written}) ExpectRecordsOfTheCopy(*f);
  ASSERT_GT(written.session.PageCount(), 2);
  ASSERT_EQ(withIncludes.session.PageCount(), written.session.PageCount());
  for (LoaderFixture* f : {&withIncludes, &written}) f->surface.calls.clear();
  for (int32_t page = 1; page <= written.session.PageCount(); ++page) {
    for (LoaderFixture* f : {&withIncludes, &written}) {
      f->session.Interp.Pages.CurrentPage = page;
      DrawCurrentPage(f->session, 0);
    }
    EXPECT_EQ(withIncludes.surface.Describe(), written.surface.Describe()) << page;
  }
  for (const char* text : {"NEEDLE", "row 45{", "wwww"}) {
    SCOPED_TRACE(text);
    for (LoaderFixture* f : {&withIncludes, &written}) {
      f->session.Interp.Search.SearchText = text;
      f->session.Interp.Pages.CurrentPage = 0;
      f->surface.calls.clear();
      EXPECT_TRUE(FindInReport(f->session, FindMode::Normal, 1, f->busy));
    }
    EXPECT_EQ(withIncludes.session.CurrentPage(), written.session.CurrentPage());
    EXPECT_EQ(withIncludes.session.Interp.Search.SearchHits, written.session.Interp.Search.SearchHits);
    EXPECT_EQ(withIncludes.surface.Describe(), written.surface.Describe());
    if (text[0] == 'N') EXPECT_EQ(written.session.CurrentPage(), written.session.PageCount());
  }
}

namespace {
// A store's records one a line: the text without its padding (a run of
// one byte longer than 5 shown as "byte*count"), the header and footer it
// names and ",C" when the line goes on in the next record.
std::string DescribeRecords(const LineStore& store) {
  std::string out;
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    const WorkRecord rec = store.Record(r);
    const std::string_view text = rec.registro.substr(0, rec.registro.find_last_not_of(' ') + 1);
    for (size_t at = 0, end = 0; at < text.size(); at = end) {
      end = text.find_first_not_of(text[at], at);
      if (end == std::string_view::npos) end = text.size();
      out += end - at > 5 ? std::string(1, text[at]) + "*" + std::to_string(end - at) : std::string(text.substr(at, end - at));
    }
    out += "|" + std::to_string(rec.HeaderStart) + "," + std::to_string(rec.FooterStart) + (rec.Continue ? ",C" : "") + "\n";
  }
  return out;
}
}  // namespace

// The work copy holds every line of the report and of what it includes,
// each ended by CR LF, and the store the records those lines make, with
// every kind of line end, long lines, markers, includes nested, missing and
// empty, and the copy's reads across the blocks the report is read in.
// Text is found as typed in every code page a report's character sets
// read: the bytes of a line chosen into a set, or of a page that set is
// carried into, found in either case (as the set reads letter case) or in
// the case typed; the same bytes read as Western hold none of it.
TEST(ReportLoader, FindsTextAsTypedInTheCodePageOfEveryCharacterSet) {
  struct Case {
    int charset;
    std::string bytes;  // a line of text in the code page of `charset`
    std::vector<std::string> typed;  // each found there
    bool caseDiffers;  // the typed text is in another letter case than the line
  };
  const Case cases[] = {
      {0, "Caf\xE9 Cr\xE8me", {"café", "CRÈME"}, true},
      {238, "\xA3\xF3" "d\x9F \xAF\xF3\xB3w", {"ŁÓDŹ", "żółw"}, true},  // Central European
      {204, "\xCC\xEE\xF1\xEA\xE2\xE0 \xCA\xE8\xBF\xE2", {"МОСКВА", "київ"}, true},  // Cyrillic
      {161, "\xD3\xCF\xD6\xC9\xC1 \xEC\xE5\xE3\xDC\xEB\xE7", {"σοφια", "ΜΕΓΆΛΗ"}, true},  // Greek
      {161, "\xD3\xCF\xD6\xC9\xC1 \xEC\xE5\xE3\xDC\xEB\xE7", {"ΣΟΦΙΑ", "μεγάλη"}, false},
      {162, "\xDE" "eker G\xFCl", {"ŞEKER", "şeker"}, true},  // Turkish
      {186, "\xC0\xFEuolas \xDBla", {"ĄŽUOLAS", "ūla"}, true},  // Baltic
      {163, "\xD0\xD4", {"đô"}, true},  // Vietnamese
      {177, "\xF9\xEC\xE5\xED", {"שלום"}, false},  // Hebrew
      {178, "\xD3\xE1\xC7\xE3", {"سلام"}, false},  // Arabic
      {222, "\xCA\xC7\xD1\xCA\xB4\xD5", {"สวัสดี"}, false},  // Thai
      {128, "\x93\x8C\x8B\x9E", {"東京"}, false},  // Japanese
      {134, "\xD6\xD0\xCE\xC4", {"中文"}, false},  // Simplified Chinese
      {136, "\xA4\xA4\xA4\xE5", {"中文"}, false},  // Traditional Chinese
      {129, "\xC7\xD1\xB1\xB9", {"한국"}, false},  // Korean
  };
  // Where the set is chosen: on the line itself, on a line of page 1
  // carried into page 2, or nowhere (the bytes read as Western).
  enum class Chosen { OnTheLine, Carried, Nowhere };
  for (const Case& c : cases) {
    const std::string set = "{CS=" + std::to_string(c.charset) + "}";
    for (Chosen chosen : {Chosen::OnTheLine, Chosen::Carried, Chosen::Nowhere}) {
      LoaderFixture f;
      const std::string report = f.Report(
          "r.kex", "[HEADER]\r\nHead{\\N}\r\n[DATA]\r\nFirst page{\\N}\r\n" +
                       std::string(chosen == Chosen::Carried ? set + "{\\N}\r\n" : "") + "{\\NP}\r\n" +
                       (chosen == Chosen::OnTheLine ? set : "") + c.bytes + "{\\N}\r\nLast line{\\N}\r\n");
      ASSERT_EQ(f.Load(report), ActivationOutcome::Loaded) << f.LastBox();
      ASSERT_EQ(f.session.PageCount(), 2);
      const bool readable = chosen != Chosen::Nowhere || c.charset == 0;
      for (const std::string& typed : c.typed) {
        for (int matchCase : {0, 1}) {
          SCOPED_TRACE(std::to_string(c.charset) + " " + typed + (matchCase ? ", case kept" : "") +
                       (chosen == Chosen::Carried ? ", carried" : chosen == Chosen::Nowhere ? ", as Western" : ""));
          f.session.Interp.Search.SearchText = typed;
          f.session.Interp.Search.MatchCase = static_cast<int16_t>(matchCase);
          f.session.Interp.Pages.CurrentPage = 0;
          f.surface.calls.clear();
          const bool found = readable && !(matchCase == 1 && c.caseDiffers);
          EXPECT_EQ(FindInReport(f.session, FindMode::Normal, 1, f.busy), found);
          EXPECT_EQ(f.session.CurrentPage(), found ? 2 : 1);
          // The page found shows the line highlighted, in its own set.
          if (found) {
            const std::vector<SurfaceCall> boxes = f.surface.CallsOf(SurfaceCallKind::FilledBox);
            ASSERT_EQ(boxes.size(), 1u);
            const std::vector<SurfaceCall> printed = f.surface.PrintsOf(c.bytes);
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0].state.Font.charset, chosen == Chosen::Nowhere ? 0 : c.charset);
          }
        }
      }
    }
  }
}

TEST(ReportLoader, TheWorkCopyAndTheRecordsOfEveryKindOfReport) {
  const std::string a500(500, 'a'), b501(501, 'b'), c999(999, 'c'), d1000(1000, 'd');
  const std::string split = std::string(499, 'x') + " " + std::string(100, 'y');
  const std::map<std::string, std::string> parts = {
      {"crlf.txt", "P1{\\N}\r\n[FOOTER]\r\nPF{\\N}\r\n[DATA]\r\n" + b501 + "\r\n"},
      {"lf.txt", "Q1\nQ2\n\nQ3"},
      {"cr.txt", "R1\rR2\r"},
      {"nested.txt", "N1\r\n  {COPY=crlf.txt}\r\n"},
      {"empty.txt", ""},
      {"long.txt", "ok\r\n" + std::string(1001, 'z') + "\r\n"},
  };
  const std::string error = "{100}<147>{\\n}";
  struct Case {
    const char* name;
    std::string report;
    std::string copy;     // empty: refused with `refusal`
    std::string records;  // from record 1 on
    std::string refusal;
  } cases[] = {
      {"CR LF and markers",
       "TITLE=x\r\n [header] \r\nHead{\\N}\r\n[Footer]\r\nFoot{\\N}\r\n[DATA]\r\nL1{\\N}\r\n  L2  \r\n[data]\r\nL3\r\n",
       "TITLE=x\r\n [header] \r\nHead{\\N}\r\n[Footer]\r\nFoot{\\N}\r\n[DATA]\r\nL1{\\N}\r\n  L2  \r\n[data]\r\nL3\r\n",
       "[HEADER]|1,0\nHead{\\N}|1,0\n[FOOTER]|1,3\nFoot{\\N}|1,3\n|1,3\n[DATA]|1,3\n|1,3\nL1{\\N}|1,3\n"
       "  L2|1,3\n|1,3\n[DATA]|1,3\n|1,3\nL3|1,3\n|1,3\n|1,3\nEND_OF_FILE|1,3\n",
       ""},
      {"LF, lone CR and no final end", "[HEADER]\nH\r[DATA]\n\nL1\r\rL2\n\rL3",
       "[HEADER]\r\nH\r\n[DATA]\r\n\r\nL1\r\n\r\nL2\r\n\r\nL3\r\n",
       "[HEADER]|1,0\nH|1,0\n|1,0\n[DATA]|1,0\n|1,0\n|1,0\nL1|1,0\n|1,0\nL2|1,0\n|1,0\nL3|1,0\n|1,0\n"
       "|1,0\nEND_OF_FILE|1,0\n",
       ""},
      {"a final lone CR and blanks", "[HEADER]\r\n[DATA]\r\n   \r\nend  \r", "[HEADER]\r\n[DATA]\r\n   \r\nend  \r\n",
       "[HEADER]|1,0\n|1,0\n[DATA]|1,0\n|1,0\n|1,0\nend|1,0\n|1,0\n|1,0\nEND_OF_FILE|1,0\n", ""},
      {"markers alone", "[HEADER]\r\n[DATA]", "[HEADER]\r\n[DATA]\r\n",
       "[HEADER]|1,0\n|1,0\n[DATA]|1,0\n|1,0\n|1,0\n|1,0\nEND_OF_FILE|1,0\n", ""},
      {"long lines", "[HEADER]\r\n[DATA]\r\n" + a500 + "\r\n" + b501 + "\n" + split + "\r" + c999 + "\r\n" + d1000,
       "[HEADER]\r\n[DATA]\r\n" + a500 + "\r\n" + b501 + "\r\n" + split + "\r\n" + c999 + "\r\n" + d1000 + "\r\n",
       "[HEADER]|1,0\n|1,0\n[DATA]|1,0\n|1,0\na*500|1,0\nb*500|1,0,C\nb|1,0\nx*499|1,0,C\ny*100|1,0\n"
       "c*500|1,0,C\nc*499|1,0\nd*500|1,0,C\nd*500|1,0\n|1,0\n|1,0\nEND_OF_FILE|1,0\n",
       ""},
      {"includes",
       "[HEADER]\r\nH\r\n[DATA]\r\n{COPY=crlf.txt}\r\n  {copy=lf.txt}\n{COPY=cr.txt}\r{COPY=missing.txt}\r\n"
       "{COPY=empty.txt}\r\n{COPY=nested.txt}\r\n{COPY=}\r\n{COPY=crlf.txt} trailing\r\nafter {COPY=lf.txt}\r\nlast",
       "[HEADER]\r\nH\r\n[DATA]\r\nP1{\\N}\r\n[FOOTER]\r\nPF{\\N}\r\n[DATA]\r\n" + b501 + "\r\nQ1\r\nQ2\r\n\r\nQ3\r\nR1\r\nR2\r\n" +
           error + "\r\n" + error + "\r\nN1\r\n  {COPY=crlf.txt}\r\n" + error + "\r\n" + error +
           "\r\nafter {COPY=lf.txt}\r\nlast\r\n",
       "[HEADER]|1,0\nH|1,0\n|1,0\n[DATA]|1,0\n|1,0\nP1{\\N}|1,0\n[FOOTER]|1,0\nPF{\\N}|1,0\n|1,0\n"
       "[DATA]|1,0\n|1,0\nb*500|1,0,C\nb|1,0\nQ1|1,0\nQ2|1,0\n|1,0\nQ3|1,0\nR1|1,0\nR2|1,0\n"
       "{100}<147>{\\n}|1,0\n{100}<147>{\\n}|1,0\nN1|1,0\n  {COPY=crlf.txt}|1,0\n{100}<147>{\\n}|1,0\n"
       "{100}<147>{\\n}|1,0\nafter {COPY=lf.txt}|1,0\nlast|1,0\n|1,0\n|1,0\nEND_OF_FILE|1,0\n",
       ""},
      {"a line over 1000 characters", "[HEADER]\r\n[DATA]\r\nL1\r\n" + d1000 + "x\r\nL2\r\n", "", "", "<145>\r\r@: line 4."},
      // Named by the included file and its own line, not the copy's.
      {"an included line over 1000 characters", "[HEADER]\r\n[DATA]\r\n{COPY=lf.txt}\r\n{COPY=long.txt}\r\n", "", "",
       "<145>\r\r@long.txt: line 2."},
      {"a long line after an include", "[HEADER]\r\n[DATA]\r\n{COPY=lf.txt}\r\n" + d1000 + "x\r\n", "", "",
       "<145>\r\r@: line 4."},
      {"an empty report", "", "", "", "<136>\r\r@: is empty"},
      {"one line", "[HEADER][DATA] one line", "", "", "<138>\r\r@: holds a single line"},
      // Nothing after a line too long is read: whatever follows it, it is
      // what refuses the report.
      {"one line over 1000 characters", d1000 + "x", "", "", "<145>\r\r@: line 1."},
      {"a line over 1000 characters, no marker after it", "TITLE=x\r\n" + d1000 + "x\r\nL2\r\n", "", "",
       "<145>\r\r@: line 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoaderFixture f;
    for (const auto& [name, text] : parts) WriteFile(f.dir / name, text);
    const std::set<std::string> work = kextest::FolderNames(f.folders.WorkFolder);
    const ActivationOutcome outcome = f.Load(f.Report("r.kex", c.report));
    if (c.copy.empty()) {
      EXPECT_EQ(outcome, ActivationOutcome::Refused);
      std::string refusal = c.refusal;
      // "@" is the report, "@name" a file beside it.
      const size_t at = refusal.find('@');
      const bool beside = at + 1 < refusal.size() && refusal[at + 1] != ':';
      refusal.replace(at, 1, beside ? f.dir.path() + "/" : f.dir / "r.kex");
      EXPECT_EQ(f.LastBox(), refusal);
      EXPECT_EQ(kextest::FolderNames(f.folders.WorkFolder), work);
      continue;
    }
    ASSERT_EQ(outcome, ActivationOutcome::Loaded) << f.LastBox();
    EXPECT_EQ(kextest::ReadFile(f.loader.CurrentReportFile), c.copy);
    EXPECT_EQ(DescribeRecords(f.session.Store), c.records);
    ExpectRecordsOfTheCopy(f);
  }
}

// A report of any size is refused at its first line past the limit, or
// at the first bytes of it that are no line a report may hold (a run of
// NUL bytes), having read little more than that line: a sparse file of
// gigabytes takes no longer than a small one. Its line, or the included
// file's, is named.
TEST(ReportLoader, RefusesAtTheFirstLinePastTheLimitHavingReadNoFurther) {
  constexpr int64_t kHuge = int64_t(3) << 30;
  struct Case {
    const char* name;
    std::string head;  // NUL bytes after it, to kHuge in all
    std::string refusal;
  } cases[] = {
      {"a line of NUL bytes after the markers", "[HEADER]\r\n[DATA]\r\nline{\\N}\r\n", "<145>\r\r@: line 4."},
      {"NUL bytes from the first on", "", "<145>\r\r@: line 1."},
      {"in the settings block", "TITLE=x\r\n", "<145>\r\r@: line 2."},
      {"an included line past the limit", "[HEADER]\r\n[DATA]\r\n{COPY=long.txt}\r\n", "<145>\r\r@long.txt: line 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoaderFixture f;
    // A real file, not a sparse one: an included file of NUL bytes is no text.
    kextest::WriteLongLine(f.dir / "long.txt", "ok\r\n", int64_t(8) << 20, 'z', "\r\nafter\r\n");
    kextest::WriteSparseFile(f.dir / "r.kex", c.head, kHuge, "\r\n[HEADER]\r\n[DATA]\r\nlast{\\N}\r\n");
    const std::set<std::string> work = kextest::FolderNames(f.folders.WorkFolder);
    const int64_t before = kextest::BytesReadSoFar();
    EXPECT_EQ(f.Load(f.dir / "r.kex"), ActivationOutcome::Refused);
    EXPECT_LT(kextest::BytesReadSoFar() - before, int64_t(4) << 20);
    std::string refusal = c.refusal;
    const size_t at = refusal.find('@');
    refusal.replace(at, 1, refusal[at + 1] != ':' ? f.dir.path() + "/" : f.dir / "r.kex");
    EXPECT_EQ(f.LastBox(), refusal);
    EXPECT_EQ(kextest::FolderNames(f.folders.WorkFolder), work);
  }
}

// Runs of plain lines among lines of every other kind, longer than the
// blocks the report is read in: the copy holds every line, the store the
// records they make, and from any line on the store names the first line a
// find walk may not pass over unmeasured, every line before it passing.
TEST(ReportLoader, PlainRunsAndTheLinesAFindWalkMayNotPass) {
  LoaderFixture f;
  WriteFile(f.dir / "part.txt", "I1{\\N}\r\n{CS=204}\nI3{\\N}\r");
  const std::string included = "I1{\\N}\r\n{CS=204}\r\nI3{\\N}\r\n";
  const std::vector<std::string> others = {"{CS=204}", ":Part two", "x{S=9;", "  {copy=part.txt}", std::string(501, 'b'),
                                           "[data]", "  lead{\\N}  ", "{S=9}{SPACING=300}x{\\N}", "plain text", "",
                                           "{COPY=part.txt}", "a=b{\\N}", "{center}{\\N}", "{charset=0}", "[x}"};
  std::string report = "TITLE=x\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n", copy = report;
  for (int i = 0; report.size() < (size_t(5) << 17); ++i) {
    const std::string line = i % 61 == 7 ? others[static_cast<size_t>(i / 61) % others.size()]
                                         : "{S=9}{100}Row " + std::to_string(i) + "{\\N}";
    report += line + (i % 173 == 11 ? "\n" : i % 173 == 12 ? "\r" : "\r\n");
    copy += Upper(line).find("{COPY=PART") != std::string::npos ? included : line + "\r\n";
  }
  ASSERT_EQ(f.Load(f.Report("runs.kex", report)), ActivationOutcome::Loaded) << f.LastBox();
  ASSERT_EQ(kextest::ReadFile(f.loader.CurrentReportFile), copy);
  ExpectRecordsOfTheCopy(f);
  const LineStore& store = f.session.Store;
  int32_t lines = 0;
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    int32_t stop = 0;
    size_t stopAt = 0, at = 0, next = 0;
    if (!store.FindStopFrom(r, '{', '}', stop, stopAt, at)) continue;
    ++lines;
    int32_t record = r;
    for (; at < stopAt; at = next) {
      const std::string_view line = LineOfText(copy, at, next);
      EXPECT_TRUE(FindMayPassLine(line, '{', '}')) << r;
      record += line.size() > kRecordTextLength ? 2 : 1;  // a longer line goes on in a second record
    }
    EXPECT_EQ(at, stopAt) << r;
    EXPECT_EQ(record, stop) << r;
    if (stopAt < copy.size()) EXPECT_FALSE(FindMayPassLine(LineOfText(copy, stopAt, next), '{', '}')) << r;
    EXPECT_FALSE(store.FindStopFrom(r, '<', '>', stop, stopAt, at));
  }
  EXPECT_GT(lines, 10000);
  // The runs of lines pagination passes as plain new lines, each one record,
  // and the record after a run none of them.
  auto plain = [&](int32_t r) {
    const WorkRecord rec = store.Record(r);
    return !rec.Continue && IsPlainNewLine(TrimmedView(rec.registro), '{', '}');
  };
  int32_t passed = 0;
  for (int32_t r = 1; r <= store.RecordCount();) {
    const int32_t n = store.PlainLinesFrom(r, '{', '}');
    EXPECT_EQ(store.PlainLinesFrom(r, '<', '>'), 0);
    if (n == 0) {
      ++r;
      continue;
    }
    for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(plain(r + i)) << r + i;
    if (r + n <= store.RecordCount()) EXPECT_FALSE(plain(r + n)) << r + n;
    passed += n;
    r += n;
  }
  EXPECT_GT(passed, 10000);
}

// A report longer than the blocks it is read and written in, with line ends
// of every kind, includes, markers and lines of every length among its
// lines: the copy holds every line once, and the store the records they make.
TEST(ReportLoader, ALongReportIsCopiedWhole) {
  LoaderFixture f;
  WriteFile(f.dir / "part.txt", "I1\r\nI2\nI3\r" + std::string(700, 'i') + "\r\n");
  const std::string included = "I1\r\nI2\r\nI3\r\n" + std::string(700, 'i') + "\r\n";
  std::string report = "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\nFoot{\\N}\r\n[DATA]\r\n", copy = report;
  const char* ends[] = {"\r\n", "\r\n", "\n", "\r", "\r\n", "\r\n", "\r\n"};
  for (int i = 0; report.size() < (size_t(3) << 19); ++i) {
    std::string line = std::string(static_cast<size_t>(i % 5), ' ') + std::string(static_cast<size_t>(i * 37 % 996), 'a' + i % 26);
    if (i % 97 == 5) line = i % 2 ? "{COPY=part.txt}" : "  {copy=part.txt}";
    if (i % 151 == 7) line = " [Data] ";
    report += line + ends[i % 7];
    copy += line.find("=part") != std::string::npos ? included : line + "\r\n";
  }
  ASSERT_EQ(f.Load(f.Report("long.kex", report)), ActivationOutcome::Loaded) << f.LastBox();
  EXPECT_EQ(kextest::ReadFile(f.loader.CurrentReportFile), copy);
  ExpectRecordsOfTheCopy(f);
}
