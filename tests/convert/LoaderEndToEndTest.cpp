#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/Folders.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "convert/ConvertFixture.h"
#include "convert/KtpMerge.h"
#include "convert/ReportConverter.h"
#include "document/ReportLoader.h"
#include "document/SessionFixture.h"
#include "net/LoopbackServer.h"
#include "platform/Desktop.h"

using namespace kex;
using kextest::Lines;
using kextest::TempDir;
using kextest::WriteFile;

namespace {

// Takes the place of the viewer's window. It carries out the first-page command, because that is
// what draws a report, and ignores other commands.
class LoaderWindow : public LoaderUi {
 public:
  // Set by EndToEnd after construction: the session takes this window in its own constructor, so
  // neither can be given the other from the start. Until then commands do nothing.
  ReportSession* session = nullptr;
  std::string caption;
  void RunViewerCommand(const std::string& c) override {
    if (Upper(c) == "ZULCMDFIRSTPAGE" && session) {
      session->Interp.Pages.CurrentPage = 1;
      DrawCurrentPage(*session, 0);
    }
  }
  void SetCaption(const std::string& c) override { caption = c; }
};

// The numbered table gives texts such as "<451>", so a test can name a message by its entry.
// Entries 151 and 152 get real words here.
LanguageTable EndToEndLanguage() {
  LanguageTable t = kextest::NumberedLanguage();
  t.entries[151] = "Page";
  t.entries[152] = "of";
  t.BuiltInShiftKey = AssembleBuiltInShiftKey();
  return t;
}

// The report loader of the viewer with the real converters.
struct EndToEnd {
  // Members are constructed in the order they stand in, and later ones are built from earlier
  // ones: session from ui, ctx from session, converter from ctx, loader from nearly all of them.
  // Moving one above what it uses would hand over an object that does not exist yet.
  TempDir dir;
  Folders folders;
  RecordingSurface surface;
  kextest::NoBarcodes barcodes;
  ScriptedMessageBoxes boxes;
  LanguageTable language = EndToEndLanguage();
  FixedClock clock{LocalDateTime{2026, 3, 5, 9, 5, 7, 4}};
  LoaderWindow ui;
  ReportSession session{surface, barcodes, boxes, language, clock, ui};
  ViewerSettings settings;
  StartupOptions options;
  BarHeights bars;
  Downloader downloader;
  kextest::RecordingConversionUi conversionUi;
  ConversionContext ctx{folders, downloader, boxes, language, session.Interp.ShowInterpreterErrors, clock,
                        conversionUi};
  ReportConverter converter{ctx, settings};
  RecordingBusyPointer busy;
  ReportLoader loader{session, ui, folders, settings, options, bars, downloader, converter, busy};

  EndToEnd() {
    // The folder names have to be filled in before CreateWorkFolders, which makes the folders from
    // them.
    folders.WorkFolder = dir / "work";
    folders.DataFolder = dir / "data";
    folders.MaxPages = 1000;
    CreateWorkFolders(folders, FolderOwner::Viewer, nullptr);
    settings.MaxYDefault = "500";
    TextInputProfile& p = settings.Profile(TextInputKind::Txt);
    // On a page this short, 20 lines at 10 points do not fit, so small listings are enough to test
    // page breaks.
    p.Length = "3000";
    p.Width = "11900";
    p.FontName = "Courier New";
    p.FontSize = "10";
    p.LeftMargin = 10;
    p.TopMargin = 5;
    ui.session = &session;
    // Gives the text converter a surface to measure on; the text width checked in the listing test
    // comes from it.
    ctx.PagePicture = &surface;
    // The same time of day as the fixed clock above, 9:05:07.
    loader.Hour = 9, loader.Minute = 5, loader.Second = 7;
  }
  std::string Write(const std::string& name, const std::string& text) {
    WriteFile(dir / name, text);
    return dir / name;
  }
  // Both names are set because the loader may change CurrentReportFile: after a load it can name a
  // converted copy, which some tests read back. The guard goes back to 0 so that one fixture can
  // activate the loader several times.
  ActivationOutcome Load(const std::string& address) {
    boxes.shown.clear();
    loader.CurrentReportFile = address;
    loader.ReportAddress = address;
    loader.ActivateGuard = 0;
    return loader.Form_activate();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.shown) out.push_back(b.title + "|" + b.text);
    return out;
  }
  // Earlier calls are cleared first, so the result holds the texts of this page alone. The session
  // stays on the page drawn.
  std::vector<std::string> Page(int32_t p) {
    surface.calls.clear();
    session.Interp.Pages.CurrentPage = p;
    DrawCurrentPage(session, 0);
    return surface.PrintedTexts();
  }
  // The text must lie within a single printed piece; words the report prints in two pieces are not
  // found together.
  bool Shows(int32_t p, const std::string& text) {
    for (const auto& t : Page(p))
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

// A relative include or conversion table is found as the current folder
// names it, else beside the report: a program started from anywhere finds
// what lies beside the report.
TEST(LoaderEndToEnd, RelativeIncludesAndTablesFromTheCurrentFolderThenBesideTheReport) {
  EndToEnd f;
  // A folder must come before the folders inside it, as mkdir makes one level at a time.
  for (const char* folder : {"rep", "rep/parts", "elsewhere", "here", "here/parts"})
    ::mkdir((f.dir / folder).c_str(), 0700);
  WriteFile(f.dir / "rep/parts/a.txt", "beside{\\N}\r\n");
  WriteFile(f.dir / "rep/parts/t.cnv", "98=66\r\n");  // b to B
  WriteFile(f.dir / "here/parts/a.txt", "current{\\N}\r\n");
  WriteFile(f.dir / "here/parts/t.cnv", "99=67\r\n");  // c to C
  const std::string report = f.Write("rep/r.kex", "CONVERSION=parts/t.cnv\r\n[HEADER]\r\n[DATA]\r\n"
                                                   "{COPY=parts/a.txt}\r\nabc{\\N}\r\n");
  // Both places hold an include and a table under the same relative names, so the letters show
  // which were taken. From "elsewhere" the files beside the report serve: 98=66 turns "beside"
  // into "Beside" and "abc" into "aBc". From "here" those of the current folder win: 99=67 gives
  // "Current" and "abC". The table thus applies to included text too.
  struct Case {
    const char* folder;
    std::vector<std::string> expected;
  } cases[] = {
      {"elsewhere", {"Beside{", "aBc{"}},
      {"here", {"Current{", "abC{"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // The current folder is the one thing that differs between the cases; the report stays the
    // same file.
    kextest::FolderGuard cwd(f.dir / c.folder);
    ASSERT_EQ(f.Load(report), ActivationOutcome::Loaded) << testing::PrintToString(f.Boxes());
    // After the load this is the expanded copy, with the include in place of its COPY line and the
    // table applied.
    const std::string expanded = kextest::ReadFile(f.loader.CurrentReportFile);
    for (const std::string& text : c.expected) EXPECT_NE(expanded.find(text), std::string::npos) << expanded;
    EXPECT_TRUE(f.boxes.shown.empty());
  }
}

// The settings block is read to its "[HEADER]" for the table however many
// lines come first, plain report lines among them: a report may hold its
// lines before its header.
TEST(LoaderEndToEnd, AConversionTableNamedFarDownTheSettingsBlockIsApplied) {
  EndToEnd f;
  WriteFile(f.dir / "t.cnv", "98=66\r\n");  // b to B
  std::string before;
  for (int i = 0; i < 600; ++i)
    before += i % 3 == 0 ? "{100}plain{\\N}\r\n" : i % 3 == 1 ? "{CS=161}{100}set{\\N}\r\n" : "{S=9}{100}sized{\\N}\r\n";
  for (const char* named : {"CONVERSION=t.cnv", "conversion=t.cnv"}) {
    SCOPED_TRACE(named);
    const std::string report = f.Write("r.kex", before + named + "\r\n" + before + "[HEADER]\r\n[DATA]\r\nabc{\\N}\r\n");
    ASSERT_EQ(f.Load(report), ActivationOutcome::Loaded) << testing::PrintToString(f.Boxes());
    const std::string expanded = kextest::ReadFile(f.loader.CurrentReportFile);
    EXPECT_NE(expanded.find("aBc{"), std::string::npos);
  }
}

TEST(LoaderEndToEnd, ATextListingLoadsAndPaginates) {
  EndToEnd f;
  std::string listing;
  // Braces in a listing are text. They must be printed as they stand and not be run as a report
  // command.
  for (int i = 1; i <= 20; ++i) listing += "line " + std::to_string(i) + " {not a command}\r\n";
  listing += "\f\r\nafter the form feed\r\n";
  ASSERT_EQ(f.Load(f.Write("list.txt", listing)), ActivationOutcome::Loaded) << testing::PrintToString(f.Boxes());
  EXPECT_EQ(f.ui.caption, "list.txt");
  // At least two pages for the 20 lines and one more for the text after the form feed.
  EXPECT_GE(f.session.PageCount(), 3);
  EXPECT_TRUE(f.Shows(1, "line 1 {not a command}"));
  // The blank after 20 belongs to the listing's line and keeps the search to that line.
  EXPECT_FALSE(f.Shows(1, "line 20 "));
  EXPECT_TRUE(f.Shows(f.session.PageCount(), "after the form feed"));
  EXPECT_EQ(f.loader.ConvertedTextFit.TextFitWidth, 5000);
  // A listing uses no template, so none may be remembered.
  EXPECT_EQ(f.loader.CurrentTemplateFile, "");
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(LoaderEndToEnd, TextAfterAFormFeedInALineStartsTheNextPage) {
  EndToEnd f;
  ASSERT_EQ(f.Load(f.Write("list.txt", "before\fPAGE TWO HEADER\r\nbody\r\n")), ActivationOutcome::Loaded)
      << testing::PrintToString(f.Boxes());
  // Exactly two: the form feed in the line must not leave an empty page between the parts.
  ASSERT_EQ(f.session.PageCount(), 2);
  EXPECT_EQ(f.Page(1), std::vector<std::string>{"before"});
  EXPECT_EQ(f.Page(2), (std::vector<std::string>{"PAGE TWO HEADER", "body"}));
}

TEST(LoaderEndToEnd, AListingsSettingsLinesAreApplied) {
  EndToEnd f;
  ASSERT_EQ(f.Load(f.Write("list.txt", ">PAGELENGTH=5000\r\n>REPORT_TITLE=Mine\r\nFirst text line\r\n")),
            ActivationOutcome::Loaded)
      << testing::PrintToString(f.Boxes());
  EXPECT_EQ(f.ui.caption, "Mine");
  // The listing's own length wins over the 3000 of the profile.
  EXPECT_EQ(f.session.Interp.Layout.PageLength, 5000);
  EXPECT_EQ(f.Page(1), std::vector<std::string>{"First text line"});
}

TEST(LoaderEndToEnd, ASectionDataFileLoadsThroughItsTemplate) {
  EndToEnd f;
  // The template brings its own page size, so the text profile of the fixture has no part in this
  // report.
  f.Write("sales.ktt", Lines({"REPORT_TITLE=Sales", "PAGELENGTH=3000", "PAGEWIDTH=11900", "[HEADER]",
                              "[HEAD:@TITLE]", "{F=Arial;S=10}@TITLE{\\N}", "[DATA]", "[ROW:@NAME,@QTY]",
                              "@NAME{2000}@QTY{\\N}"}));
  std::string records = "TEMPLATE=sales.ktt\r\n|HEAD|Fruit|\r\n";
  // Thirty rows are more than a page of 3000 holds, which lets the test look for the last one on a
  // later page.
  for (int i = 1; i <= 30; ++i) records += "|ROW|Item " + std::to_string(i) + "|" + std::to_string(i) + "|\r\n";
  ASSERT_EQ(f.Load(f.Write("sales.ktp", records)), ActivationOutcome::Loaded) << testing::PrintToString(f.Boxes());
  EXPECT_EQ(f.ui.caption, "Sales");
  EXPECT_EQ(f.loader.CurrentTemplateFile, f.dir / "sales.ktt");
  EXPECT_GE(f.session.PageCount(), 2);
  EXPECT_TRUE(f.Shows(1, "Fruit"));
  EXPECT_TRUE(f.Shows(1, "Item 1"));
  EXPECT_TRUE(f.Shows(f.session.PageCount(), "Item 30"));
  // A data file with a single template hides the template bar, once per load.
  EXPECT_EQ(f.conversionUi.hidden, 1);

  // A missing template is told once, and the report shown stays.
  ASSERT_EQ(f.Load(f.Write("other.ktp", "TEMPLATE=gone.ktt\r\n|ROW|x|1|\r\n")), ActivationOutcome::Refused);
  EXPECT_EQ(f.Boxes(), std::vector<std::string>{std::string(kKtpNotFoundTitle) + "|<4>: gone.ktt: No such file or directory"});
  // A refused load must leave the loader on the old template, or it would no longer match the
  // report still shown.
  EXPECT_EQ(f.loader.CurrentTemplateFile, f.dir / "sales.ktt");
  EXPECT_TRUE(f.session.Store.IsOpen());
}

TEST(LoaderEndToEnd, ANamedValueFileLoadsThroughItsTemplate) {
  EndToEnd f;
  // This printer is for reports made from named-value files; the loaded report has to carry it
  // although neither file names one.
  f.settings.KdnPrinter = "Office";
  // The title uses @NAME as well, so values must be filled in above "[HEADER]" and not just in the
  // data part.
  f.Write("letter.kex", Lines({"REPORT_TITLE=Letter to @NAME", "[HEADER]", "[DATA]", "Dear @NAME,{\\N}",
                               "You owe @SUM.{\\N}"}));
  ASSERT_EQ(f.Load(f.Write("letter.kdn", "TEMPLATE=letter.kex\r\n@NAME=Ann\r\n@SUM=12\r\nDOIT\r\n")),
            ActivationOutcome::Loaded)
      << testing::PrintToString(f.Boxes());
  EXPECT_EQ(f.ui.caption, "Letter to Ann");
  EXPECT_EQ(f.loader.Report.PrinterName, "Office");
  EXPECT_TRUE(f.Shows(1, "Dear Ann,"));
  EXPECT_TRUE(f.Shows(1, "You owe 12."));
  // Without a TEMPLATE line, or binary, it is no data file: the load is
  // refused with the reason, not as a file that cannot be found.
  std::string binary;
  // Since 7 is odd, the 512 steps run through all 256 byte values twice, zero bytes and line ends
  // among them.
  for (int i = 0; i < 512; ++i) binary.push_back(static_cast<char>(i * 7));
  for (const std::string& bytes : {std::string("@NAME=x\r\n"), binary}) {
    f.boxes.shown.clear();
    ASSERT_EQ(f.Load(f.Write("bad.kdn", bytes)), ActivationOutcome::Refused);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    // The "/" binds before the "+", so the folder is joined with the file name and the words after
    // it in one piece. Only the start of the box text is compared.
    EXPECT_EQ(f.boxes.shown[0].text.rfind("<451>\r\r" + f.dir / "bad.kdn: not a data file", 0), 0u)
        << f.boxes.shown[0].text;
  }
}

// A data file opened from the web names its template without a folder:
// the viewer fetches it from beside the data file, as it fetches pictures.
TEST(LoaderEndToEnd, AWebDataFilesTemplateComesFromBesideIt) {
  EndToEnd f;
  TempDir served;
  ::mkdir((served / "sub").c_str(), 0755);
  // All four files lie in a subfolder, so a template looked for at the root of the site would not
  // be found.
  WriteFile(served / "sub/letter.kdn", "TEMPLATE=letter.kex\r\n@NAME=Ann\r\nDOIT\r\n");
  WriteFile(served / "sub/letter.kex", "[HEADER]\r\n[DATA]\r\nDear @NAME,{\\N}\r\n");
  WriteFile(served / "sub/rows.ktp", "TEMPLATE=rows.ktt\r\n|ROW|Bob|\r\n");
  WriteFile(served / "sub/rows.ktt", "[HEADER]\r\n[DATA]\r\n[ROW:@NAME]\r\nRow of @NAME{\\N}\r\n");
  kextest::LoopbackServer http("http", served.path());
  ASSERT_GT(http.port(), 0);
  struct Case {
    std::string file, text;
  } cases[] = {{"/sub/letter.kdn", "Dear Ann,"}, {"/sub/rows.ktp", "Row of Bob"}};
  for (const Case& c : cases) {
    ASSERT_EQ(f.Load(http.url(c.file)), ActivationOutcome::Loaded) << c.file << testing::PrintToString(f.Boxes());
    EXPECT_TRUE(f.Shows(1, c.text)) << c.file;
  }
  // The template is kept as its address: saving over it is refused.
  f.Load(http.url("/sub/letter.kdn"));
  EXPECT_EQ(f.loader.CurrentTemplateFile, http.url("/sub/letter.kex"));
}

TEST(LoaderEndToEnd, AReportNamingATableIsConverted) {
  EndToEnd f;
  WriteFile(f.folders.DataFolder + "/dos.cnv", "130=233\r\n");
  // The title stands above the line that names the table and must be converted all the same:
  // 130=233 turns its \x82 into \xe9. The bare name "dos" leads to dos.cnv in the data folder.
  std::string path = f.Write("r.kex", "REPORT_TITLE=Caf\x82\r\nconversion=dos\r\n[HEADER]\r\n[DATA]\r\nCaf\x82{\\N}\r\n");
  ASSERT_EQ(f.Load(path), ActivationOutcome::Loaded) << testing::PrintToString(f.Boxes());
  EXPECT_EQ(f.ui.caption, "Caf\xe9");
  EXPECT_TRUE(f.Shows(1, "Caf\xe9"));
  EXPECT_EQ(kextest::ReadFile(path).find("\xe9"), std::string::npos);  // the user's file stays
}

// A table named by a name already ending in ".cnv" is the data folder's
// file of that name, unless the name with ".cnv" added names one too.
TEST(LoaderEndToEnd, ATableNamedWithItsExtensionIsFound) {
  struct Case {
    const char* named;
    std::vector<std::string> files;  // in the data folder, each turning "x" into its own letter
    const char* shown;
  } cases[] = {
      {"my.table.cnv", {"my.table.cnv"}, "A"},
      {"My.Table.CNV", {"my.table.cnv"}, "A"},
      {"my.table.cnv", {"my.table.cnv", "my.table.cnv.cnv"}, "B"},
      {"my.table", {"my.table.cnv"}, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    // A new fixture for each case, as a table left in the data folder by an earlier case could be
    // found instead.
    EndToEnd f;
    char letter = 'A';
    // Byte 120 is "x". The first file turns it into 65, "A", and a second one into 66, "B", so the
    // letter printed tells which table was used. In the case with two files "B" shows that the
    // name with ".cnv" added goes first.
    for (const std::string& file : c.files) WriteFile(f.folders.DataFolder + "/" + file, "120=" + std::to_string(letter++) + "\r\n");
    const std::string path = f.Write("r.kex", std::string("CONVERSION=") + c.named + "\r\n[HEADER]\r\n[DATA]\r\nx{\\N}\r\n");
    ASSERT_EQ(f.Load(path), ActivationOutcome::Loaded) << testing::PrintToString(f.Boxes());
    EXPECT_TRUE(f.boxes.shown.empty()) << testing::PrintToString(f.Boxes());
    EXPECT_EQ(f.Page(1), std::vector<std::string>{c.shown});
  }
}

TEST(LoaderEndToEnd, BadListingsAreRefusedWithAMessage) {
  EndToEnd f;
  // A single line of 10 MiB, far over what a report line may hold; the good line before it does
  // not save the listing.
  ASSERT_EQ(f.Load(f.Write("long.txt", "short\r\n" + std::string(10 << 20, 'x') + "\r\n")), ActivationOutcome::Refused);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text.rfind("<145>", 0), 0u);
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  ActivationOutcome outcome = f.Load(f.Write("bin.prn", binary + binary));
  // Either outcome will do: the test asks that 512 bytes of every value come through the load
  // without a crash.
  EXPECT_TRUE(outcome == ActivationOutcome::Loaded || outcome == ActivationOutcome::Refused);
}
