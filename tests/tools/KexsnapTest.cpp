#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QRandomGenerator>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/LanguageTable.h"
#include "document/PackContainer.h"
#include "output/PackReport.h"
#include "support/GoldenImage.h"
#include "support/HostileInput.h"
#include "support/ProgramRun.h"
#include "support/ShownTextCases.h"
#include "support/QtEnvironment.h"
#include "support/TestSupport.h"
#include "support/UsersFile.h"
#include "tools/PagePng.h"
#include "tools/SnapSession.h"

KEX_QT_TEST_ENVIRONMENT(QGuiApplication);

namespace {
const std::string kReports = std::string(KEX_TEST_DATA) + "/reports/";

// The unpacked rows of a PNG file, read by zlib itself, which checks the
// stream to its end; empty when it does not unpack to exactly `size` bytes.
std::string UnpackedRows(const std::string& file, size_t size) {
  const std::string png = kextest::ReadFile(file);
  std::string packed;
  for (size_t at = 8; at + 12 <= png.size();) {
    const auto* b = reinterpret_cast<const unsigned char*>(png.data() + at);
    const size_t length = (size_t{b[0]} << 24) | (size_t{b[1]} << 16) | (size_t{b[2]} << 8) | b[3];
    if (png.compare(at + 4, 4, "IDAT") == 0) packed += png.substr(at + 8, length);
    at += 12 + length;
  }
  std::string rows(size + 1, '\0');
  uLongf made = static_cast<uLongf>(rows.size());
  if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &made, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK || made != size)
    return {};
  rows.resize(size);
  return rows;
}

// Rows as written: a filter byte of 0, then red, green and blue.
std::string RowsOf(const QImage& image) {
  std::string rows;
  for (int y = 0; y < image.height(); ++y) {
    rows += '\0';
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      rows += {static_cast<char>(qRed(c)), static_cast<char>(qGreen(c)), static_cast<char>(qBlue(c))};
    }
  }
  return rows;
}

// kexfind on dir/r.kex finds `needle` on `page`, or, with page 0, says it
// found nothing.
void ExpectKexfindFinds(const kextest::TempDir& dir, const std::string& needle, int page) {
  const kextest::ProgramRun run =
      kextest::RunProgram("kexfind", {dir / "r.kex", needle}, {}, dir.path(), kextest::kHangSeconds);
  EXPECT_EQ(run.exitCode, page != 0 ? 0 : 1) << run.err;
  EXPECT_EQ(run.out, page != 0 ? std::to_string(page) + "\n" : "");
}

}  // namespace

// Whole pages through the real loader and the Qt page picture: header,
// footer, COMMON line and body at three zooms.
TEST(PageGoldens, InvoicePagesAtThreeZooms) {
  kextest::SnapSession snap(KEX_PROGRAM_DIR);
  ASSERT_EQ(snap.Load(kReports + "invoice.kex"), kex::ActivationOutcome::Loaded);
  ASSERT_EQ(snap.session.PageCount(), 2);
  struct Case {
    int32_t page;
    double zoom;
    const char* golden;
  } cases[] = {{1, 1, "invoice-p1-100.png"}, {2, 1, "invoice-p2-100.png"},
               {1, 0.5, "invoice-p1-50.png"}, {2, 2, "invoice-p2-200.png"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(snap.DrawPage(c.page, c.zoom)) << c.golden;
    EXPECT_TRUE(kextest::MatchesGolden(snap.Image(), c.golden));
  }
}

// A chart on the page is drawn as the window draws it, at every zoom.
TEST(SnapPages, ChartsAreDrawnAtEveryZoom) {
  kextest::TempDir dir;
  kextest::WriteFile(dir / "chart.kex",
                     "REPORT_TITLE=Chart\r\n[HEADER]\r\n[DATA]\r\n"
                     "{GRAPH_SERIE_1_COLOR=255,0,0;GRAPH_SERIE_1_VALUES=1,2,3;BUILDGRAPH=500,500}\r\n");
  kextest::SnapSession snap(KEX_PROGRAM_DIR);
  ASSERT_EQ(snap.Load(dir / "chart.kex"), kex::ActivationOutcome::Loaded);
  for (double zoom : {0.5, 1.0}) {
    ASSERT_TRUE(snap.DrawPage(1, zoom));
    const QImage& page = snap.Image();
    int red = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.pixel(x, y) == qRgb(255, 0, 0)) ++red;
    EXPECT_GT(red, 400 * zoom * zoom) << zoom;
  }
}

TEST(Kexsnap, WritesAPageAndRefusesOneThatDoesNotExist) {
  kextest::TempDir dir;
  const std::string tool = std::string(KEX_PROGRAM_DIR) + "/kexsnap ";
  const std::string report = kReports + "invoice.kex ";
  EXPECT_EQ(std::system((tool + report + "2 1.5 " + dir / "p2.png" + " 2>/dev/null").c_str()), 0);
  QImage picture(QString::fromStdString(dir / "p2.png"));
  EXPECT_FALSE(picture.isNull());
  EXPECT_NE(std::system((tool + report + "3 1 " + dir / "p3.png" + " 2>/dev/null").c_str()), 0);
  EXPECT_FALSE(kextest::Exists(dir / "p3.png"));
  EXPECT_NE(std::system((tool + kReports + "missing.kex 1 1 " + dir / "m.png" + " 2>/dev/null").c_str()), 0);
}

// Settings no page can take give way to their defaults: the text stands on
// page 1, the only page.
TEST(Kexsnap, DrawsTheTextOnPageOneWhateverTheSettingsSay) {
  kextest::TempDir dir;
  kextest::WriteFile(dir / "bad.kex",
                     "PAPERSIZE=Z9\r\nLM=abc\r\nMAXY=-5\r\nSPACING=0\r\n[HEADER]\r\n[DATA]\r\nhello{\\N}\r\n");
  const std::string tool = std::string(KEX_PROGRAM_DIR) + "/kexsnap '" + dir / "bad.kex' ";
  ASSERT_EQ(std::system((tool + "1 1 " + dir / "p1.png" + " 2>/dev/null").c_str()), 0);
  const QImage page(QString::fromStdString(dir / "p1.png"));
  ASSERT_FALSE(page.isNull());
  int dark = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);
  EXPECT_NE(std::system((tool + "2 1 " + dir / "p2.png" + " 2>/dev/null").c_str()), 0);
}

// Page settings no page can take: the window shows the default paper and
// kex2pdf prints on it, the same size, with the text on page 1 of both. A
// page too large for memory is refused, not drawn.
TEST(Kexsnap, PageSettingsNoPageCanTakeGiveTheDefaultPageOnScreenAndPaper) {
  kextest::TempDir dir;
  for (const char* folder : {"temp", "data"}) ::mkdir((dir / folder).c_str(), 0700);
  const std::map<std::string, std::optional<std::string>> env = {
      {"TEMP", dir / "temp"}, {"PROGRAMDATA", dir / "data"}, {"HOME", dir.path()}};
  auto dark = [](const QImage& page) {
    int n = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) n += qGray(page.pixel(x, y)) < 128;
    return n;
  };
  const char* cases[] = {
      "PAPERSIZE=A4\r\nLM=-5000\r\n",
      "PAPERSIZE=A4\r\nTM=-3000\r\n",
      "PAPERSIZE=A4\r\nLM=20000\r\nTM=17000\r\n",
      "PAPERSIZE=(custom)\r\nPAGELENGTH=30000000\r\nPAGEWIDTH=40000000\r\n",
      "PAPERSIZE=(custom)\r\nPAGELENGTH=1\r\nPAGEWIDTH=1\r\n",
      "PAPERSIZE=(custom)\r\nPAGELENGTH=100\r\nPAGEWIDTH=100\r\n",
      "PAPERSIZE=A4\r\nDES=199\r\n",
      "PAPERSIZE=A4\r\nDES=-80\r\n",
  };
  for (const char* settings : cases) {
    SCOPED_TRACE(settings);
    kextest::WriteFile(dir / "r.kex", std::string(settings) + "[HEADER]\r\n[DATA]\r\n{S=20}HELLO PAGE{\\N}\r\n");
    ::unlink((dir / "p.png").c_str());
    const kextest::ProgramRun snap = kextest::RunProgram("kexsnap", {"r.kex", "1", "1", "p.png"}, env, dir.path(), kextest::kHangSeconds);
    ASSERT_EQ(snap.exitCode, 0) << snap.err;
    const QImage window(QString::fromStdString(dir / "p.png"));
    const kextest::ProgramRun print = kextest::RunProgram("kex2pdf", {"r.kex", "r.pdf"}, env, dir.path(), kextest::kHangSeconds);
    ASSERT_EQ(print.exitCode, 0) << print.err;
    const QImage paper = kextest::PdfFirstPage(dir / "r.pdf");
    ASSERT_FALSE(window.isNull());
    ASSERT_FALSE(paper.isNull());
    // A4 at 100 per cent: 11900 by 16840 twips, some 793 by 1123 pixels.
    EXPECT_NEAR(window.width(), 793, 1);
    EXPECT_NEAR(window.height(), 1123, 1);
    EXPECT_NEAR(paper.width(), window.width(), 1);
    EXPECT_NEAR(paper.height(), window.height(), 1);
    EXPECT_GT(dark(window), 100);
    EXPECT_GT(dark(paper), 100);
    const std::string pdftotext = "pdftotext -f 1 -l 1 '" + dir / "r.pdf" + "' '" + dir / "r.txt" + "' 2>/dev/null";
    ASSERT_EQ(std::system(pdftotext.c_str()), 0);
    EXPECT_NE(kextest::ReadFile(dir / "r.txt").find("HELLO PAGE"), std::string::npos);
  }
}

// The page written is the page drawn, whole; a page drawn after one was
// taken is drawn on a picture of its own.
TEST(Kexsnap, WritesThePageItDrew) {
  kextest::TempDir dir;
  const std::string tool = std::string(KEX_PROGRAM_DIR) + "/kexsnap ";
  ASSERT_EQ(std::system((tool + kReports + "invoice.kex 1 1 " + dir / "p1.png" + " 2>/dev/null").c_str()), 0);
  EXPECT_TRUE(kextest::MatchesGolden(QImage(QString::fromStdString(dir / "p1.png")), "invoice-p1-100.png"));

  kextest::SnapSession snap(KEX_PROGRAM_DIR);
  ASSERT_EQ(snap.Load(kReports + "invoice.kex"), kex::ActivationOutcome::Loaded);
  ASSERT_TRUE(snap.DrawPage(2, 1));
  const QImage taken = snap.TakeImage();
  EXPECT_TRUE(kextest::MatchesGolden(taken, "invoice-p2-100.png"));
  ASSERT_TRUE(snap.DrawPage(1, 1));
  EXPECT_TRUE(kextest::MatchesGolden(snap.Image(), "invoice-p1-100.png"));
  EXPECT_TRUE(kextest::MatchesGolden(taken, "invoice-p2-100.png"));
}

// kexfind goes where the window's find from page 1 goes, the text as typed
// in the user's locale, and ends as grep does: found, not found, or a
// report it cannot use.
TEST(Kexfind, PrintsThePageFindGoesTo) {
  kextest::TempDir dir;
  std::string report = "[HEADER]\r\nHEAD{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 30; ++i)
    report += (i == 15   ? std::string("{CS=204}Needle here{\\N}")
               : i == 25 ? "\xC0\xC1\xC2{\\N}"
               : i == 28 ? "{CS=161}\xD3\xCF\xD6\xC9\xC1 \xEC\xE5\xE3\xDC\xEB\xE7{\\N}"
                         : "L" + std::to_string(i) + "{\\N}") +
              (i % 10 == 0 ? "{\\NP}" : "") + "\r\n";
  kextest::WriteFile(dir / "r.kex", report);
  // Text as the pages draw it: a bracketed line shows nothing, Greek then
  // Cyrillic bytes read as one text, bytes the Hebrew code page leaves
  // undefined drawn as Western letters.
  std::string shown = "[HEADER]\r\n[DATA]\r\n";
  for (int i = 1; i <= 50; ++i)
    shown += (i == 5    ? std::string("{CS=204}abc{CS=0}{\\N}")
              : i == 15 ? "{CS=161}\xE1\xE2{CS=204}\xE6\xE7{CS=0}{\\N}"
              : i == 25 ? "[secretword]"
              : i == 35 ? "secretword visible{\\N}"
              : i == 45 ? "{CS=177}\xDF" "a\xFC{CS=0}{\\N}"
                        : "L" + std::to_string(i) + "{\\N}") +
             (i % 10 == 0 ? "{\\NP}" : "") + "\r\n";
  kextest::WriteFile(dir / "shown.kex", shown);
  struct Case {
    std::string report, text;
    int exitCode;
    std::string out;
  };
  const Case cases[] = {
      {dir / "shown.kex", "secretword", 0, "4\n"},
      {dir / "shown.kex", "αβжз", 0, "2\n"},
      {dir / "shown.kex", "βЖ", 0, "2\n"},
      {dir / "shown.kex", "{CS=204}abc", 0, "1\n"},
      {dir / "shown.kex", "ßAü", 0, "5\n"},
      {dir / "r.kex", "needle", 0, "2\n"},
      {dir / "r.kex", "head", 0, "1\n"},
      // Cyrillic there, by the character set carried from page 2: no Western capitals.
      {dir / "r.kex", "абв", 0, "3\n"},
      {dir / "r.kex", "ÀÁÂ", 1, ""},
      {dir / "r.kex", "σοφια", 0, "3\n"},
      {dir / "r.kex", "ΜΕΓΆΛΗ", 0, "3\n"},
      {dir / "r.kex", "absent", 1, ""},
      {dir / "missing.kex", "needle", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const kextest::ProgramRun run = kextest::RunProgram("kexfind", {c.report, c.text}, {}, dir.path(), kextest::kHangSeconds);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
}

// kexfind finds a text split across command blocks where the page shows it
// whole, and nowhere else: generated reports, the rules of the page telling
// (support/ShownTextCases.h). KEX_SHOWN_SEEDS=FIRST[,COUNT] runs others.
TEST(Kexfind, FindsTextSplitByBlocksAsThePageShowsIt) {
  kextest::TempDir dir;
  const kextest::Seeds seeds = kextest::SeedsOf("KEX_SHOWN_SEEDS", 1001, 40);
  for (uint32_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
    const kextest::ShownCase c = kextest::shown::MakeCase(seed, false);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": \"" + c.needle + "\" in " + c.line);
    kextest::WriteFile(dir / "r.kex", c.report);
    ExpectKexfindFinds(dir, c.needle, c.page);
  }
}

// Runs left untrimmed show their blanks: a text edged by blanks is found
// where a run beside a block shows them, on a page passed over unmeasured
// as on any other, and not where no blank is drawn.
TEST(Kexfind, FindsTextEdgedByTheBlanksOfAnUntrimmedRun) {
  kextest::TempDir dir;
  std::string report = "REPORT_TITLE=Trim\r\nSPACING=200\r\n[HEADER]\r\n{TR=N}HEAD{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 40; ++i)
    report += std::string(i == 23 ? "Total {B=1}07{\\N}" : "Line of text{\\N}") + (i % 5 == 0 ? "{\\NP}" : "") + "\r\n";
  kextest::WriteFile(dir / "r.kex", report);
  const struct {
    const char* needle;
    int page;  // 0: not found
  } cases[] = {{" 07", 5}, {"l 07", 5}, {"Total ", 5}, {"Total 07 ", 0}, {"07 ", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.needle + "\"");
    ExpectKexfindFinds(dir, c.needle, c.page);
  }
}

TEST(Kexsnap, OpensFileAndHomeAddresses) {
  kextest::TempDir dir;
  ::mkdir((dir / "home").c_str(), 0700);
  kextest::WriteFile(dir / "home/invoice.kex", kextest::ReadFile(kReports + "invoice.kex"));
  const std::string tool = std::string(KEX_PROGRAM_DIR) + "/kexsnap ";
  for (const std::string& address : {"file://" + kReports + "invoice.kex", std::string("~/invoice.kex")}) {
    SCOPED_TRACE(address);
    ::unlink((dir / "p1.png").c_str());
    const std::string command =
        "HOME='" + dir / "home" + "' " + tool + "'" + address + "' 1 1 " + dir / "p1.png" + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(QImage(QString::fromStdString(dir / "p1.png")).isNull());
  }
}

// With PROGRAMDATA set, a listing is drawn with the profile of the user's
// KEX.INI there, as the viewer and the printing programs read it.
TEST(Kexsnap, DrawsAListingWithTheProfileOfTheDataFolder) {
  kextest::TempDir dir;
  for (const char* folder : {"data", "data/Kex", "temp"}) ::mkdir((dir / folder).c_str(), 0700);
  kextest::WriteFile(dir / "data/Kex/KEX.INI", "TXT_ORIENTATION=LANDSCAPE\r\n");
  kextest::WriteFile(dir / "list.txt", "first line of the listing\n");
  for (const bool profile : {true, false}) {
    SCOPED_TRACE(profile);
    ::unlink((dir / "p.png").c_str());
    std::map<std::string, std::optional<std::string>> env = {{"TEMP", dir / "temp"}};
    env["PROGRAMDATA"] = profile ? std::optional<std::string>(dir / "data") : std::nullopt;
    const kextest::ProgramRun snap =
        kextest::RunProgram("kexsnap", {"list.txt", "1", "1", "p.png"}, env, dir.path(), kextest::kHangSeconds);
    ASSERT_EQ(snap.exitCode, 0) << snap.err;
    const QImage page(QString::fromStdString(dir / "p.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.height() < page.width(), profile);
  }
}

// A picture named relative to its report is drawn however the report is
// named and wherever the program runs: by a path relative to the current
// folder, by a file: address, and from a pack the pack writer made, after
// the folder it came from lost the picture; by kexsnap, through the
// viewer's loader, and by kex2pdf.
TEST(Kexsnap, DrawsPicturesBesideTheReportAndInsideItsPack) {
  kextest::TempDir dir;
  for (const char* folder : {"work", "work/fx", "elsewhere", "temp", "data"}) ::mkdir((dir / folder).c_str(), 0700);
  QImage red(60, 40, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString(dir / "work/fx/logo.png")));
  const std::string report = dir / "work/fx/pics.kex";
  kextest::WriteFile(report, "PAGELENGTH=3000\r\nPAGEWIDTH=6000\r\nMAXY=2500\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n"
                             "{PIC=logo.png,600,600,1500,1000}x{\\N}\r\n");
  constexpr int kDrawn = 6000;  // 1500 x 1000 twips: some 100 x 66 pixels at 100 per cent
  kex::PackOptions options;
  options.WorkFolder = dir / "temp";
  options.CacheFolder = dir / "temp";
  options.ShiftKey = kex::AssembleBuiltInShiftKey();
  const kex::PackResult packed = kex::PackReport(report, dir / "packed.kex", kex::ReportBaseFolder(report), options);
  ASSERT_EQ(packed.status, kex::PackStatus::Packed) << packed.error;
  ASSERT_EQ(packed.Stored, std::vector<std::string>{"$logo.png"});

  const std::map<std::string, std::optional<std::string>> env = {
      {"TEMP", dir / "temp"}, {"PROGRAMDATA", dir / "data"}, {"HOME", dir.path()}};
  auto snap = [&](const std::string& address, const std::string& folder) {
    ::unlink((dir / "p.png").c_str());
    const kextest::ProgramRun run = kextest::RunProgram("kexsnap", {address, "1", "1", dir / "p.png"}, env, folder, kextest::kHangSeconds);
    EXPECT_EQ(run.exitCode, 0) << address << run.err;
    return kextest::RedPixels(QImage(QString::fromStdString(dir / "p.png")));
  };
  EXPECT_GT(snap("fx/pics.kex", dir / "work"), kDrawn);
  EXPECT_GT(snap("../work/fx/pics.kex", dir / "elsewhere"), kDrawn);
  EXPECT_GT(snap("file:" + report, dir / "elsewhere"), kDrawn);
  ::unlink((dir / "work/fx/logo.png").c_str());
  EXPECT_EQ(snap("fx/pics.kex", dir / "work"), 0);
  EXPECT_GT(snap("../packed.kex", dir / "work"), kDrawn);

  kextest::SnapSession session(KEX_PROGRAM_DIR);
  ASSERT_EQ(session.Load(dir / "packed.kex"), kex::ActivationOutcome::Loaded);
  ASSERT_TRUE(session.DrawPage(1, 1));
  EXPECT_GT(kextest::RedPixels(session.Image()), kDrawn);

  const kextest::ProgramRun pdf = kextest::RunProgram("kex2pdf", {"packed.kex", "packed.pdf"}, env, dir.path(), kextest::kHangSeconds);
  ASSERT_EQ(pdf.exitCode, 0) << pdf.err;
  EXPECT_GT(kextest::RedPixels(kextest::PdfFirstPage(dir / "packed.pdf")), kDrawn);
}

// A pack made by hand: `entries` zipped in their order ("dir/" a folder),
// beginning as a pack does ("22", and the version a folder entry lowers).
std::string HandMadePack(const kextest::TempDir& dir, const std::string& name,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
  const std::string folder = dir / ("entries-of-" + name);
  ::mkdir(folder.c_str(), 0700);
  std::string names;
  for (const auto& [entry, bytes] : entries) {
    if (entry.ends_with("/")) ::mkdir((folder + "/" + entry).c_str(), 0700);
    else kextest::WriteFile(folder + "/" + entry, bytes);
    names += " '" + entry + "'";
  }
  kextest::RunCommand("cd '" + folder + "' && zip -q ../packed.zip" + names);
  std::string zip = kextest::ReadFile(dir / "packed.zip");
  ::unlink((dir / "packed.zip").c_str());
  if (zip.size() > 4) zip.replace(0, 5, "22\x03\x04\x14");
  kextest::WriteFile(dir / name, zip);
  return dir / name;
}

// A pack the user made himself is shown and printed by one rule: its entry
// is the report, or the container that holds it; what neither can read is
// refused by both, naming the user's file, never a copy in the work folder.
TEST(Kexsnap, TheWindowAndThePaperReadAHandMadePackAlike) {
  kextest::TempDir dir;
  for (const char* folder : {"temp", "data"}) ::mkdir((dir / folder).c_str(), 0700);
  const std::string report = "TITLE=t\r\n[HEADER]\r\n[DATA]\r\nPackedword{\\N}\r\n";
  const std::string key = kex::AssembleBuiltInShiftKey();
  kextest::WriteFile(dir / "r.kex", report);
  kextest::WriteFile(dir / "empty.kex", "");
  auto container = [&](const std::string& name, const std::string& entry) {
    ::unlink((dir / name).c_str());
    EXPECT_EQ(kex::AddFileToPackContainer(dir / entry, dir / name, "r.kex", key), kex::kAddedToPack);
    return dir / name;
  };
  const std::string inner = HandMadePack(dir, "inner.kex", {{"a.kex", report}});
  const struct {
    const char* what;
    std::string pack;
    bool shown;
    std::string refusal;  // what both say of a pack they refuse
  } cases[] = {
      {"a report zipped", HandMadePack(dir, "plain.kex", {{"a.kex", report}}), true, ""},
      {"a report zipped under a listing's name", HandMadePack(dir, "plain.txt", {{"a.kex", report}}), true, ""},
      {"a container zipped", HandMadePack(dir, "held.kex", {{"c", kextest::ReadFile(container("c", "r.kex"))}}), true, ""},
      {"a container as it stands", container("raw.kex", "r.kex"), true, ""},
      {"a pack inside a pack", HandMadePack(dir, "nested.kex", {{"inner.kex", kextest::ReadFile(inner)}}), false, ""},
      // Under a listing's or a data file's name what a pack holds goes on
      // through the kinds after that one.
      {"a pack inside a pack under a listing's name",
       HandMadePack(dir, "nested.prn", {{"inner.kex", kextest::ReadFile(inner)}}), true, ""},
      {"a listing in a pack under a data file's name",
       HandMadePack(dir, "listing.kdn", {{"l.txt", "Packedword in a listing\r\n" + std::string(40, '-') + "\r\n"}}),
       true, ""},
      {"a folder first", HandMadePack(dir, "folder.kex", {{"dir/", ""}, {"a.kex", report}}), false,
       "The pack " + dir / "folder.kex" + " cannot be opened: "},
      {"an empty report in a container",
       HandMadePack(dir, "hollow.kex", {{"c", kextest::ReadFile(container("c", "empty.kex"))}}), false, ""},
  };
  const std::map<std::string, std::optional<std::string>> env = {
      {"TEMP", dir / "temp"}, {"PROGRAMDATA", dir / "data"}, {"HOME", dir.path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink((dir / "p.pdf").c_str());
    const kextest::ProgramRun snap = kextest::RunProgram("kexsnap", {c.pack, "1", "1", dir / "p.png"}, env, dir.path(), kextest::kHangSeconds);
    const kextest::ProgramRun pdf = kextest::RunProgram("kex2pdf", {c.pack, dir / "p.pdf"}, env, dir.path(), kextest::kHangSeconds);
    EXPECT_EQ(snap.exitCode, c.shown ? 0 : 1) << snap.err;
    EXPECT_EQ(pdf.exitCode, c.shown ? 0 : 1) << pdf.err;
    if (c.shown) {
      EXPECT_NE(kextest::RunCommand("pdftotext '" + dir / "p.pdf" + "' -").find("Packedword"), std::string::npos);
      continue;
    }
    for (const std::string& said : {snap.err, pdf.err}) {
      EXPECT_NE(said.find(c.pack), std::string::npos) << said;
      EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
      EXPECT_EQ(said.find(dir / "temp"), std::string::npos) << said;
      EXPECT_EQ(said.find("/Temp/"), std::string::npos) << said;
    }
  }
}

// A line too long is named where the user can find it: the report and its
// line, or the listing a report was made of, never the copy that was read.
TEST(Kexsnap, TheWindowAndThePaperNameALineTooLongInTheUsersFile) {
  kextest::TempDir dir;
  for (const char* folder : {"temp", "data"}) ::mkdir((dir / folder).c_str(), 0700);
  const std::string line(1500, 'x');
  const struct {
    std::string file, text, place;
  } cases[] = {
      {dir / "long.kex", "[HEADER]\r\n[DATA]\r\nL1\r\n" + line + "\r\n", dir / "long.kex: line 4"},
      {dir / "long.txt", "first\r\n" + line + "\r\n", dir / "long.txt"},
  };
  const std::map<std::string, std::optional<std::string>> env = {
      {"TEMP", dir / "temp"}, {"PROGRAMDATA", dir / "data"}, {"HOME", dir.path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    kextest::WriteFile(c.file, c.text);
    const kextest::ProgramRun snap = kextest::RunProgram("kexsnap", {c.file, "1", "1", dir / "p.png"}, env, dir.path(), kextest::kHangSeconds);
    const kextest::ProgramRun pdf = kextest::RunProgram("kex2pdf", {c.file, dir / "p.pdf"}, env, dir.path(), kextest::kHangSeconds);
    EXPECT_EQ(snap.exitCode, 1) << snap.err;
    EXPECT_EQ(pdf.exitCode, 1) << pdf.err;
    for (const std::string& said : {snap.err, pdf.err}) {
      EXPECT_NE(said.find(c.place), std::string::npos) << said;
      // A listing's lines are not those of the report made of it.
      EXPECT_EQ(said.find(dir / "long.txt: line"), std::string::npos) << said;
      EXPECT_NE(said.find("longer than 1000"), std::string::npos) << said;
      EXPECT_EQ(said.find(dir / "temp"), std::string::npos) << said;
      EXPECT_EQ(said.find("/Temp/"), std::string::npos) << said;
      EXPECT_EQ(said.find("$$$"), std::string::npos) << said;
    }
  }
}

// A report of gigabytes is refused at its first line past the limit, or
// at the first bytes no line of its kind may hold (a run of NUL bytes), by
// every program and the library, having read little of it: sparse files
// of some gigabytes, each a report, a listing and a data file.
TEST(Kexsnap, EveryRouteRefusesAHugeReportAtItsFirstLinePastTheLimit) {
  kextest::TempDir dir;
  constexpr int64_t kHuge = int64_t(3) << 30;
  // The data files of a merge are read whole under the input cap: theirs
  // stays under it.
  constexpr int64_t kUnderTheCap = int64_t(400) << 20;
  const std::string longLine = "A line of the report is longer than 1000 characters";
  struct File {
    std::string name, head;
    int64_t bytes;
    std::string refusal;
  } const files[] = {
      {"long.kex", "[HEADER]\r\n[DATA]\r\nline{\\N}\r\n", kHuge, dir / "long.kex: line 4"},
      {"nul.kex", "", kHuge, dir / "nul.kex: line 1"},
      {"long.prn", "a listing\r\nsecond line\r\n", kHuge, dir / "long.prn"},
      {"nul.kdn", "TEMPLATE=t.kex\r\n", kUnderTheCap, dir / "nul.kdn: a line is longer than"},
  };
  const std::map<std::string, std::optional<std::string>> env = kextest::OwnFolders(dir.path());
  for (const File& f : files) kextest::WriteSparseFile(dir / f.name, f.head, f.bytes, "\r\nlast line\r\n");
  const struct Route {
    const char* name;
    std::function<std::vector<std::string>(const std::string&)> args;
    const char* program;
  } routes[] = {
      {"kexsnap", [&](const std::string& r) { return std::vector<std::string>{r, "1", "1", dir / "p.png"}; }, "kexsnap"},
      {"kex2pdf", [&](const std::string& r) { return std::vector<std::string>{r, dir / "p.pdf"}; }, "kex2pdf"},
      {"kexprint",
       [&](const std::string& r) { return std::vector<std::string>{"#EXPERTMODE|" + r + "|||1|0|1|1||100||1|0|" + dir / "q.pdf"}; },
       "kexprint"},
      {"PrintReport", [&](const std::string& r) { return std::vector<std::string>{r, dir / "h.pdf"}; }, "kexhost"},
      {"SaveAsPack", [&](const std::string& r) { return std::vector<std::string>{"--pack", r, dir / "packed"}; }, "kexhost"},
      {"TxtToKex", [&](const std::string& r) { return std::vector<std::string>{"--txt", r, dir / "t.kex"}; }, "kexhost"},
  };
  for (const File& f : files) {
    for (const Route& r : routes) {
      if (std::string(r.name) == "TxtToKex" && f.name != "long.prn") continue;
      SCOPED_TRACE(f.name + " through " + r.name);
      const kextest::ProgramRun run = kextest::RunProgram(r.program, r.args(dir / f.name), env, dir.path(), kextest::kHangSeconds);
      const std::string said = run.out + run.err;
      // The library answers in its Response and LastError, the programs end 1.
      EXPECT_EQ(run.exitCode, std::string(r.program) == "kexhost" ? 0 : 1) << said;
      EXPECT_NE(said.find(f.refusal), std::string::npos) << said;
      if (f.name.ends_with(".kex") || (f.name.ends_with(".prn") && std::string(r.name) != "TxtToKex"))
        EXPECT_NE(said.find(longLine), std::string::npos) << said;
      if (std::string(r.program) == "kexhost") EXPECT_NE(said.find("response: 8|"), std::string::npos) << said;
      EXPECT_GE(run.readBytes, 0);
      EXPECT_LT(run.readBytes, int64_t(256) << 20);
      for (const char* made : {"p.png", "p.pdf", "q.pdf", "h.pdf", "packed", "packed.Kex", "t.kex"})
        EXPECT_FALSE(kextest::Exists(dir / made)) << made;
    }
  }
}

// A report in a folder whose name is not UTF-8, shown by a program started
// from another folder: the picture beside it is drawn and the text of an
// include named relative to it stands on its page. Names stay the file
// system's bytes to the end.
TEST(Kexsnap, DrawsWhatLiesBesideAReportInAFolderWhoseNameIsNotUtf8) {
  kextest::TempDir dir;
  for (const char* folder : {"elsewhere", "data"}) ::mkdir((dir / folder).c_str(), 0700);
  const std::string odd = dir / "r\xff\xfe-\xe9";
  for (const std::string& folder : {odd, odd + "/parts", odd + "/temp"}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  kextest::WriteFile(odd + "/logo.bmp", kextest::OnePixelBitmap());  // red
  kextest::WriteFile(odd + "/parts/a.txt", "Included needle{\\N}\r\n");
  kextest::WriteFile(odd + "/r.kex", "[HEADER]\r\n[DATA]\r\n{PIC=logo.bmp,600,600,1500,1000}x{\\N}\r\n"
                                     "{COPY=parts/a.txt}\r\n");
  constexpr int kDrawn = 6000;  // 1500 x 1000 twips: some 100 x 66 pixels at 100 per cent
  // The work files too, as under a home folder of such a name.
  const std::map<std::string, std::optional<std::string>> env = {
      {"TEMP", odd + "/temp"}, {"PROGRAMDATA", dir / "data"}, {"HOME", dir.path()}};
  const kextest::ProgramRun snap =
      kextest::RunProgram("kexsnap", {odd + "/r.kex", "1", "1", dir / "p.png"}, env, dir / "elsewhere", 60);
  ASSERT_EQ(snap.exitCode, 0) << snap.err;
  EXPECT_GT(kextest::RedPixels(QImage(QString::fromStdString(dir / "p.png"))), kDrawn);
  const kextest::ProgramRun find =
      kextest::RunProgram("kexfind", {odd + "/r.kex", "needle"}, env, dir / "elsewhere", 60);
  EXPECT_EQ(find.exitCode, 0) << find.err;
  EXPECT_EQ(find.out, "1\n");
}

// The PNG read back holds the page's pixels and density, whether it packs
// to one block or to many (noise, rows longer than a block), and whatever
// its shape.
TEST(PagePng, ReadsBackAsThePage) {
  kextest::TempDir dir;
  auto page = [](int width, int height, bool noise) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(7559);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (noise) image.setPixel(x, y, random.generate() | 0xff000000u);
        else if ((x + y) % 7 == 0) image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    return image;
  };
  // Bands of equal rows, of every length about where a run of them is
  // copied rather than packed, at the top and the bottom too; each row a
  // blank with a few dots, one of them near its end.
  auto bands = [](int width) {
    const std::vector<int> lengths = {12, 1, 2, 7, 8, 9, 3, 40, 1, 20};
    QImage image(width, std::accumulate(lengths.begin(), lengths.end(), 0), QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 255));
    int y = 0;
    for (size_t band = 0; band < lengths.size(); ++band)
      for (int n = 0; n < lengths[band]; ++n, ++y)
        for (int x : {static_cast<int>(band) % 5, width / 3, width - 2 + static_cast<int>(band % 2)})
          if (band % 3 != 1) image.setPixel(x, y, qRgb(static_cast<int>(band) * 20, 0, 90));
    return image;
  };
  QImage blank(794, 1123, QImage::Format_RGB32);
  blank.fill(qRgb(255, 255, 255));
  QImage wideBlank(11000, 12, QImage::Format_RGB32);  // rows too long to be copied
  wideBlank.fill(qRgb(0, 128, 255));
  QImage column(1, 30, QImage::Format_RGB32);
  column.fill(qRgb(255, 255, 255));
  const struct {
    const char* name;
    QImage image;
  } cases[] = {{"page", page(794, 1123, false)},
               {"noise", page(300, 300, true)},
               {"wide", page(30000, 3, false)},
               {"dot", page(1, 1, false)},
               {"blank", blank},
               {"bands", bands(794)},
               {"narrow bands", bands(86)},  // a row of 259 bytes
               {"tiny bands", bands(2)},
               {"wide blank", wideBlank},
               {"column", column}};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    c.image.setDotsPerMeterX(3780);
    c.image.setDotsPerMeterY(7559);
    const std::string path = dir / (std::string(c.name) + ".png");
    ASSERT_TRUE(kextest::WritePagePng(c.image, path));
    const std::string rows = RowsOf(c.image);
    EXPECT_TRUE(UnpackedRows(path, rows.size()) == rows);
    const QImage back(QString::fromStdString(path));
    ASSERT_EQ(back.size(), c.image.size());
    EXPECT_TRUE(back.convertToFormat(QImage::Format_RGB32) == c.image);
    EXPECT_EQ(back.dotsPerMeterX(), 3780);
    EXPECT_EQ(back.dotsPerMeterY(), 7559);
  }
}

TEST(PagePng, KeepsTransparencyAndTellsAFailedWrite) {
  kextest::TempDir dir;
  QImage clear(4, 4, QImage::Format_ARGB32);
  clear.fill(qRgba(10, 20, 30, 128));
  ASSERT_TRUE(kextest::WritePagePng(clear, dir / "clear.png"));
  EXPECT_EQ(QImage(QString::fromStdString(dir / "clear.png")).pixel(1, 1), qRgba(10, 20, 30, 128));

  QImage page(4, 4, QImage::Format_RGB32);
  page.fill(qRgb(255, 255, 255));
  std::string error;
  EXPECT_FALSE(kextest::WritePagePng(page, dir / "no-such-folder/p.png", &error));
  EXPECT_NE(error.find(dir / "no-such-folder"), std::string::npos) << error;
}

// Both writers, through a link and over a file with its own mode and owner;
// a read-only file is left as it is.
TEST(PagePng, ReplacesAFileAsTheUserHadItAndLeavesAReadOnlyOne) {
  QImage page(4, 4, QImage::Format_RGB32), clear(4, 4, QImage::Format_ARGB32);
  page.fill(qRgb(255, 255, 255));
  clear.fill(qRgba(10, 20, 30, 128));
  for (const QImage& image : {page, clear}) {
    SCOPED_TRACE(image.format());
    kextest::TempDir dir;
    const kextest::UsersFiles files(dir, ".png");
    ASSERT_TRUE(kextest::WritePagePng(image, files.link));
    ASSERT_TRUE(kextest::WritePagePng(image, files.plain));
    files.ExpectRewritten("\x89PNG");

    const std::string locked = dir / "locked.png";
    kextest::UsersFile(locked, 0444, 1234, 5678);
    std::string error;
    EXPECT_FALSE(kextest::WritePagePng(image, locked, &error));
    EXPECT_EQ(error, locked + ": the file is read-only; it was left as it is");
    EXPECT_EQ(kextest::ReadFile(locked), "old");
    EXPECT_EQ(kextest::FolderNames(dir.path()), (std::set<std::string>{"elsewhere", "linked.png", "plain.png", "locked.png"}));
  }
}
