// The print driver's preparation of a report (character table, includes,
// variables, settings, line store) and the printer set-up (margins and their
// calibration, zoom, paper, orientation, fitting), seen on the PDF pages.
#include <gtest/gtest.h>

#include <cmath>

#include "common/TextFile.h"
#include "control/PrintFixture.h"
#include "control/PrintJob.h"
#include "document/PackFile.h"
#include "support/HostileInput.h"

namespace {

using kextest::PdfWords;
using kextest::PrintFixture;

// Where the first word `text` stands on the first page, in points.
std::pair<double, double> At(const std::string& pdf, const std::string& text) {
  for (const auto& w : PdfWords(pdf))
    if (w.text == text) return {w.x, w.y};
  return {-1, -1};
}

std::string PageSize(const std::string& pdf) {
  const std::string info = kextest::RunCommand("pdfinfo '" + pdf + "' 2>/dev/null");
  const size_t at = info.find("Page size:");
  if (at == std::string::npos) return "";
  std::string line = info.substr(at + 10, info.find('\n', at) - at - 10);
  return line.substr(line.find_first_not_of(' '));
}

TEST(PrintDriver, MarginsCalibrationAndZoomPlaceThePage) {
  struct Case {
    const char* name;
    std::string settings;
    std::string marginsIni;
    double x, y;  // points
  } cases[] = {
      {"margins", "LM=1440\nTM=720\n", "", 72, 36},
      {"printer margins win", "LM=1000\nPLM=500\nTM=720\nPTM=200\n", "", 25, 10},
      {"calibration of the printer as the report names it",
       "PRINTER=office printer \nLM=1440\nTM=720\n", "[office printer]\r\nTOP_MARGIN=720\r\nLEFT_MARGIN=720\r\n", 108, 72},
      {"another printer's calibration does not count", "PRINTER=office printer\nLM=1440\n",
       "[Office Printer]\r\nLEFT_MARGIN=720\r\n", 72, 0},
      {"zoom", "LM=1440\nTM=720\nZOOMTOPRINT=50\n", "", 36, 18},
      {"zoom also without paper", "LM=1440\nZOOMTOPRINT=50\nSENDPAPERTOPRINTER=N\n", "", 36, 0},
      {"a page larger than the paper is squeezed onto it",
       "ALWAYSFIT=Y\nSENDPAPERTOPRINTER=A4\nPAGEWIDTH=23812\nPAGELENGTH=33680\nLM=2000\n", "", 50, 0},
      // A PDF has no paper of its own: without a paper sent it takes the page.
      {"a page without a paper sent is no larger than the PDF's page",
       "ALWAYSFIT=Y\nSENDPAPERTOPRINTER=N\nPAGEWIDTH=23812\nPAGELENGTH=33680\nLM=2000\n", "", 100, 0},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    if (!c.marginsIni.empty()) kextest::WriteFile(f.dataFolder + "/margins.ini", c.marginsIni);
    EXPECT_EQ(f.PrintText(c.settings + "[HEADER]\n[DATA]\nMark{\\N}\n"), kex::kResponseDone) << c.name;
    const auto at = At(f.pdf, "Mark");
    EXPECT_NEAR(at.first, c.x, 1.5) << c.name;
    EXPECT_NEAR(at.second, c.y, 1.5) << c.name;
  }
}

TEST(PrintDriver, PaperAndOrientationReachThePage) {
  struct Case {
    std::string settings;
    std::string size;
  } cases[] = {
      {"", "595 x 842 pts (A4)"},
      {"PAPERSIZE=LETTER\n", "612 x 792 pts (letter)"},
      {"PAPERSIZE=A4\nORIENTATION=2\n", "842 x 595 pts (A4)"},
      {"PAPERSIZE=A4\nORIENTATION=LANDSCAPE\n", "595 x 842 pts (A4)"},
      // No paper sent: a PDF, which has none of its own, takes the report's page.
      {"PAPERSIZE=LETTER\nSENDPAPERTOPRINTER=N\n", "612 x 792 pts (letter)"},
      {"PAPERSIZE=LETTER\nZEBRA=Y\n", "612 x 792 pts (letter)"},
      {"PAPERSIZE=A4ROTATED\n", "842 x 595 pts (A4)"},
      {"SENDPAPERTOPRINTER=A5\n", "420 x 595 pts (A5)"},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    EXPECT_EQ(f.PrintText(c.settings + "[HEADER]\n[DATA]\nMark{\\N}\n"), kex::kResponseDone) << c.settings;
    EXPECT_EQ(PageSize(f.pdf), c.size) << c.settings;
  }
}

TEST(PrintDriver, CopiesOfTheReportAreAtLeastOne) {
  for (const char* copies : {"COPIES=0", "COPIES=-2", "COPIES=x", ""}) {
    PrintFixture f;
    f.PrintText(std::string(copies) + "\n[HEADER]\n[DATA]\nP1{\\N}\n");
    EXPECT_EQ(kextest::PdfPages(f.pdf), 1) << copies;
  }
  // Each copy of the last page is a job of its own; the file holds both.
  PrintFixture f;
  f.PrintText("COPIES=2\n[HEADER]\n[DATA]\nP1{\\N}\n");
  EXPECT_EQ(f.Jobs(), (std::vector<std::vector<std::string>>{{"P1"}, {"P1"}}));
  EXPECT_EQ(kextest::FolderNames(f.dir.path()).count("out-2.pdf"), 0u);
}

TEST(PrintDriver, IncludesVariablesAndTheCharacterTable) {
  PrintFixture f;
  ::mkdir((f.dir / "r").c_str(), 0755);
  kextest::WriteFile(f.dir / "r/part.txt", "Included{\\N}\r\n");
  kextest::WriteFile(f.dir / "r/empty.txt", "");
  kextest::WriteFile(f.dataFolder + "/shout.cnv", "97=65\r\n");  // a to A
  std::string vars;
  for (int i = 0; i < 150; ++i) vars += "$V" + std::to_string(i) + "=1\n";
  const std::string report = f.Write("r/r.kex", "$COL=2880\nCONVERSION=shout\n" + vars +
                                                    "[HEADER]\n[DATA]\n{COPY=part.txt}\n{COPY=empty.txt}\n"
                                                    " {COPY=part.txt}\n{COPY=gone.txt}\n{$COL}banana{\\N}\n");
  const std::string before = kextest::ReadFile(report);
  EXPECT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
  EXPECT_EQ(kextest::ReadFile(report), before);
  const std::string text = f.Text();
  auto count = [&](const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };
  // Include lines as the window reads them: also after blanks; an empty or
  // missing file leaves the error line.
  EXPECT_EQ(count("Included"), 2) << text;
  std::string missing = f.process->Language(98);
  for (char& c : missing)
    if (c == 'a') c = 'A';
  EXPECT_EQ(count(missing.substr(0, 10)), 2) << text;
  EXPECT_NEAR(At(f.pdf, "bAnAnA").first, 144, 1.5);
}

// A table named with its extension is the data folder's file of that name.
TEST(PrintDriver, ATableNamedWithItsExtensionIsFound) {
  PrintFixture f;
  kextest::WriteFile(f.dataFolder + "/my.shout.cnv", "97=65\r\n");  // a to A
  EXPECT_EQ(f.Print(f.Write("r.kex", "CONVERSION=my.shout.cnv\n[HEADER]\n[DATA]\nbanana{\\N}\n")), kex::kResponseDone)
      << f.kex->LastError();
  EXPECT_NE(f.Text().find("bAnAnA"), std::string::npos) << f.Text();
}

// Every report is read from a work copy the window's include pass makes,
// never from the caller's file, which stays as it was.
TEST(PrintDriver, ReportsAreReadFromTheWindowsWorkCopy) {
  struct Case {
    const char* name;
    std::string data;
    const char* shown;
  } cases[] = {
      {"no include", "Plain{\\N}\n", "Plain"},
      {"an include", "{COPY=part.txt}\n", "Included"},
      {"an include in small letters", "{copy=part.txt}\n", "Included"},
      {"blanks before it", " {COPY=part.txt}\nAfter{\\N}\n", "Included"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintFixture f;
    kextest::WriteFile(f.dir / "part.txt", "Included{\\N}\r\n");
    const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\n" + c.data);
    const std::string before = kextest::ReadFile(report);
    ASSERT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
    const std::string& read = f.process->Job().ExpandedReport;
    EXPECT_EQ(read.rfind(f.workFolder + "/", 0), 0u) << read;
    EXPECT_NE(f.Text().find(c.shown), std::string::npos) << f.Text();
    EXPECT_EQ(kextest::ReadFile(report), before);
  }
}

// Devices, FIFOs, packs and binary files named by includes give the error
// line: none is read as report text.
TEST(PrintDriver, IncludesOfDevicesFifosPacksAndHugeLinesNeitherStallNorSwell) {
  PrintFixture f;
  kextest::Watchdog watchdog(120);  // a read that never ends fails here
  ASSERT_TRUE(kextest::MakeFifo(f.dir / "pipe"));
  f.Write("packed.kex", "[HEADER]\n[DATA]\nPacked text{\\N}\n");
  std::string why;
  ASSERT_TRUE(kex::CreatePackFile(f.dir / "packed.kex", f.dir / "pack.kex", &why)) << why;
  f.Write("picture.png", std::string("\x89PNG\r\n\x1a\nPicture{\\N}\r\n\0\0\0\rIHDR\r\n", 31));
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nBefore{\\N}\n{COPY=/dev/zero}\n{COPY=" + f.dir / "pipe" +
                                                  "}\n{COPY=pack.kex}\n{COPY=picture.png}\nAfter{\\N}\n");
  ASSERT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
  const std::string text = f.Text();
  EXPECT_NE(text.find("After"), std::string::npos) << text;
  const std::string error = f.process->Language(98).substr(0, 10);
  size_t errors = 0;
  for (size_t at = text.find(error); at != std::string::npos; at = text.find(error, at + 1)) ++errors;
  EXPECT_EQ(errors, 4u) << text;
  EXPECT_EQ(text.find("Pack"), std::string::npos) << text;
  EXPECT_EQ(text.find("Picture"), std::string::npos) << text;

  kextest::WriteLongLine(f.dir / "huge.kex", "[HEADER]\n[DATA]\n", int64_t(96) << 20, 'x', "\nP1{\\N}\n");
  kextest::PeakMemory peak;
  EXPECT_EQ(f.Print(f.dir / "huge.kex"), kex::kResponseFailed);
  EXPECT_LT(peak.GrowthBytes(), int64_t(24) << 20);
}

TEST(PrintDriver, ReportsThatCannotBePrinted) {
  PrintFixture f;
  EXPECT_EQ(f.PrintText(""), kex::kResponseNothingPrinted);  // empty: nothing to print
  EXPECT_NE(f.kex->LastError().find("empty"), std::string::npos) << f.kex->LastError();
  EXPECT_FALSE(kextest::Exists(f.pdf));
  EXPECT_EQ(f.PrintText("TITLE=x\n[HEADER]\nonly a header\n"), kex::kResponseFailed);
  EXPECT_NE(f.kex->LastError().find("[DATA]"), std::string::npos);
  EXPECT_TRUE(f.boxes.shown.empty());

  const std::string exact = "Start{C=" + std::string(1000 - 9, '0') + "}";
  ASSERT_EQ(exact.size(), 1000u);
  EXPECT_EQ(f.PrintText("[HEADER]\n[DATA]\n" + exact + "\nEnd{\\N}\n"), kex::kResponseDone) << f.kex->LastError();
  EXPECT_NE(f.Text().find("Start"), std::string::npos) << f.Text();
  EXPECT_NE(f.Text().find("End"), std::string::npos) << f.Text();
  EXPECT_EQ(f.Text().find("000"), std::string::npos) << f.Text();  // the block stayed whole

  EXPECT_EQ(f.PrintText("[HEADER]\n[DATA]\n" + exact + "0\n"), kex::kResponseFailed);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, f.process->Language(145));
  EXPECT_EQ(f.boxes.shown[0].title, f.process->Language(42));
  EXPECT_EQ(f.kex->LastError(), f.dir / "r.kex: line 3: " + f.process->Language(145));
  // In an included file: that file and its own line.
  f.Write("part.txt", "one\n" + exact + "0\n");
  EXPECT_EQ(f.PrintText("[HEADER]\n[DATA]\na\nb\n{COPY=part.txt}\n"), kex::kResponseFailed);
  EXPECT_EQ(f.kex->LastError(), f.dir / "part.txt: line 2: " + f.process->Language(145));
  f.boxes.shown.pop_back();

  // A listing without a line: the box, and nothing printed.
  ::unlink(f.pdf.c_str());
  EXPECT_EQ(f.Print(f.Write("empty.txt", "")), kex::kResponseNothingPrinted);
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.boxes.shown[1].text, f.process->Language(210));
  EXPECT_EQ(f.kex->LastError(), f.dir / "empty.txt: " + f.process->Language(210));
  EXPECT_FALSE(kextest::Exists(f.pdf));
}

TEST(PrintDriver, NonPrintingRegionsAndProgramsAsAsked) {
  PrintFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\n{NOPRINT}Hidden{PRINT}Shown{\\N}\n");
  EXPECT_EQ(f.Print(report, 0, 0), kex::kResponseDone);
  EXPECT_EQ(f.Text().find("Hidden"), std::string::npos);
  EXPECT_EQ(f.Print(report, 0, 1), kex::kResponseDone);
  EXPECT_NE(f.Text().find("Hidden"), std::string::npos);

  // Programs a report names start only when the host allows them.
  kextest::WriteLoggingProgram(f.dir / "refused", f.dir / "refused.log");
  kextest::WriteLoggingProgram(f.dir / "allowed", f.dir / "allowed.log");
  EXPECT_EQ(f.PrintText("[HEADER]\n[DATA]\n{EXEC=" + f.dir / "refused" + "}Run{\\N}\n"), kex::kResponseDone);
  f.kex->AllowReportPrograms = 1;
  EXPECT_EQ(f.PrintText("[HEADER]\n[DATA]\n{EXEC=" + f.dir / "allowed" + "}Run{\\N}\n"), kex::kResponseDone);
  EXPECT_EQ(kextest::AwaitFile(f.dir / "allowed.log"), "argc=0\n");
  EXPECT_EQ(kextest::ReadFile(f.dir / "refused.log"), "");
}

TEST(PrintDriver, PicturesAreLookedForBesideTheReportOfTheCall) {
  PrintFixture f;
  for (const char* folder : {"a", "b"}) ::mkdir((f.dir / folder).c_str(), 0755);
  const std::string bmp = kextest::OnePixelBitmap();
  kextest::WriteFile(f.dir / "a/one.bmp", bmp);
  kextest::WriteFile(f.dir / "b/two.bmp", bmp);
  auto images = [&]() {
    const std::string list = kextest::RunCommand("pdfimages -list '" + f.pdf + "' 2>/dev/null");
    int lines = 0;
    for (char c : list) lines += c == '\n';
    return lines - 2;  // two heading lines
  };
  EXPECT_EQ(f.Print(f.Write("a/r.kex", "[HEADER]\n[DATA]\n{PIC=one.bmp,100,100,1000,1000}A{\\N}\n")), 0);
  EXPECT_EQ(images(), 1);
  EXPECT_EQ(f.Print(f.Write("b/r.kex", "[HEADER]\n[DATA]\n{PIC=two.bmp,100,100,1000,1000}B{\\N}\n")), 0);
  EXPECT_EQ(images(), 1);
  // A chart is drawn as a picture of its own, which goes again afterwards.
  EXPECT_EQ(f.PrintText("[HEADER]\n[DATA]\n{GRAPH_TYPE=BAR;GRAPH_SERIE_1_VALUES=1|2|3;BUILDGRAPH=100,100}C{\\N}\n"), 0);
  EXPECT_EQ(images(), 1);
  EXPECT_EQ(kextest::RunCommand("ls '" + f.workFolder + "' | grep -c chart"), "0\n");
}

}  // namespace

namespace {

TEST(PrintDriver, ReportSettingsGiveThePageAndTheSpacing) {
  struct Case {
    std::string settings;
    double length, width, maxY, spacing, barWidth;
    std::string zoom;
    double widthScale = 100, left = 0, top = 0;
  } cases[] = {
      {"PAPERSIZE=A4\n", 16840, 11900, 16340, 200, 1, "100"},
      {"PAPERSIZE=A4\nORIENTATION=2\n", 11900, 16840, 11400, 200, 1, "100"},
      {"PAGELENGHT=9000\nPAGELENGTH=8000\nPAGEWIDTH=7000\nMAXY=6000\n", 9000, 7000, 6000, 200, 1, "100"},
      {"PAGELENGTH=8000\nPAGEWIDHT=7000\nSPACING=300\nBARWIDTH=0.5\nZOOMTOPRINT=0\n", 8000, 7000, 7500, 300, 1, "100"},
      {"PAPERSIZE=nonsense\nBARWIDTH=2.5\nZOOMTOPRINT=80\n", 16840, 11900, 16340, 200, 2.5, "80"},
      // Values no page can take give way to their defaults.
      {"PAPERSIZE=Z9\nLM=abc\nMAXY=-5\nSPACING=0\nDES=200\n", 16840, 11900, 16340, 200, 1, "100"},
      {"PAGELENGTH=8000\nPAGEWIDTH=-7000\nSPACING=-240\nDES=80\n", 16840, 11900, 16340, 200, 1, "100", 80},
      {"PAGELENGTH=8000\nPAGEWIDTH=7000\nMAXY=8001\n", 8000, 7000, 7500, 200, 1, "100"},
      // Sides no page has give the default paper; a width scale that is no
      // share of a width is none, any other is kept as written, though it
      // scales no page.
      {"PAPERSIZE=(custom)\nPAGELENGTH=30000000\nPAGEWIDTH=40000000\n", 16840, 11900, 16340, 200, 1, "100"},
      {"PAPERSIZE=(custom)\nPAGELENGTH=100\nPAGEWIDTH=100\nDES=-80\n", 16840, 11900, 16340, 200, 1, "100"},
      {"PAPERSIZE=A4\nDES=199\n", 16840, 11900, 16340, 200, 1, "100", 199},
      // Margins keep where lines begin on the page, in the window's too;
      // the printer's own come first.
      {"PAPERSIZE=A4\nLM=-5000\nTM=-3000\n", 16840, 11900, 16340, 200, 1, "100"},
      {"PAPERSIZE=A4\nLM=20000\nTM=16121\n", 16840, 11900, 16340, 200, 1, "100"},
      {"PAPERSIZE=A4\nLM=1000\nPLM=500\nTM=16120\n", 16840, 11900, 220, 200, 1, "100", 100, -500, -16120},
      // A print-only margin the paper cannot take leaves the report's own.
      {"PAPERSIZE=A4\nDES=120\nLM=8801\nPTM=-1\nTM=700\n", 16840, 11900, 15640, 200, 1, "100", 120, -8801, -700},
      // The printer's own margin fits the paper, which DES does not narrow.
      {"PAPERSIZE=A4\nDES=190\nPLM=2000\nPTM=3000\n", 16840, 11900, 13340, 200, 1, "100", 190, -2000, -3000},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    ASSERT_EQ(f.PrintText(c.settings + "[HEADER]\n[DATA]\nx{\\N}\n"), kex::kResponseDone) << c.settings;
    const kex::LayoutState& l = f.process->Job().Interp.Layout;
    EXPECT_EQ(l.PageLength, c.length) << c.settings;
    EXPECT_EQ(l.PageWidth, c.width) << c.settings;
    EXPECT_EQ(l.MaxY, c.maxY) << c.settings;
    EXPECT_EQ(l.DefaultSpacing, c.spacing) << c.settings;
    EXPECT_EQ(l.Barcode.DefaultBarWidth, c.barWidth) << c.settings;
    EXPECT_EQ(f.process->Options.PrintZoom, c.zoom) << c.settings;
    EXPECT_EQ(f.process->Job().Report.WidthScale, c.widthScale) << c.settings;
    EXPECT_EQ(f.process->Job().Report.LeftMargin, c.left) << c.settings;
    EXPECT_EQ(f.process->Job().Report.TopMargin, c.top) << c.settings;
  }
}

TEST(PrintDriver, TheLineStoreKeepsMarkersAndTheBlocksInForce) {
  PrintFixture f;
  const std::string longLine(700, 'y');
  ASSERT_EQ(f.PrintText("TITLE=x\n[header]\nH{\\N}\n[data]\n" + longLine + "\n[Footer]\nF{\\N}\n[DATA]\nz\n"),
            kex::kResponseDone);
  const kex::LineStore& store = f.process->Job().Store;
  std::vector<std::string> texts;
  for (int32_t r = 1; r <= store.RecordCount(); ++r)
    texts.push_back(kex::TrimBlanks(store.Record(r).registro));
  EXPECT_EQ(texts, (std::vector<std::string>{"[HEADER]", "H{\\N}", "", "[DATA]", "", longLine.substr(0, 500),
                                             longLine.substr(500), "[FOOTER]", "F{\\N}", "", "[DATA]", "", "z", "",
                                             "", "END_OF_FILE"}));
  EXPECT_EQ(store.Record(1).HeaderStart, 1);
  EXPECT_TRUE(store.Record(6).Continue);
  EXPECT_FALSE(store.Record(7).Continue);
  EXPECT_EQ(store.Record(13).HeaderStart, 1);
  EXPECT_EQ(f.process->Job().PageStart(1), 4);
  // The one page is printed with the footer it was laid out with: none yet.
  for (int32_t r = 5; r <= 13; ++r) EXPECT_EQ(store.Record(r).FooterStart, 0) << r;
  EXPECT_EQ(f.Text().find("F"), std::string::npos) << f.Text();
}

// A run is measured to be placed and then printed: in every font, style and
// alignment, and on every page, it ends or is centred where it was placed.
TEST(PrintDriver, RunsStandWhereTheirAlignmentPlacesThem) {
  struct Run {
    std::string commands, word;
    char align;
    double at;  // points
  } runs[] = {
      {"S=9;A=L;100", "Left", 'L', 5},
      {"S=9;A=R;9000", "Right", 'R', 450},
      {"S=9;A=C;5000", "Centre", 'C', 250},
      {"F=Times New Roman;S=16;B=1;A=R;9000", "Bigger", 'R', 450},
      {"F=Courier New;S=12;I=1;A=C;5000", "Slanted", 'C', 250},
      {"S=11;U=1;A=R;9000", "Underlined", 'R', 450},
      {"S=11;ST=1;A=C;5000", "Struck", 'C', 250},
  };
  std::string report = "PAPERSIZE=A4\n[HEADER]\n[DATA]\n";
  for (int page = 1; page <= 2; ++page) {
    for (const Run& r : runs) report += "{" + r.commands + "}" + r.word + "{\\N}\n";
    if (page == 1) report += "{\\NP}\n";
  }
  PrintFixture f;
  ASSERT_EQ(f.PrintText(report), kex::kResponseDone) << f.kex->LastError();
  int seen = 0;
  for (const auto& w : PdfWords(f.pdf)) {
    for (const Run& r : runs) {
      if (w.text != r.word) continue;
      ++seen;
      const double place = r.align == 'L' ? w.x : r.align == 'R' ? w.right : (w.x + w.right) / 2;
      EXPECT_NEAR(place, r.at, 1.5) << r.word << " on page " << w.page;
    }
  }
  EXPECT_EQ(seen, 2 * static_cast<int>(std::size(runs)));
}

TEST(PrintDriver, AReportLongerThanThePageLimitIsRefused) {
  PrintFixture f;
  kextest::WriteFile(f.dataFolder + "/maxpages.dat", "MAXPAGES=3\r\n");
  kex::Kex again(*f.process);  // reads the limit
  // As in the window: as many pages as the limit, not one more.
  EXPECT_EQ(f.PrintText(kextest::PagedReport(4)), kex::kResponseFailed);
  EXPECT_NE(f.kex->LastError().find("page limit"), std::string::npos);
  EXPECT_FALSE(kextest::Exists(f.pdf));
  EXPECT_EQ(f.PrintText(kextest::PagedReport(3)), kex::kResponseDone);
  EXPECT_EQ(kextest::PdfPages(f.pdf), 3);
}

}  // namespace
