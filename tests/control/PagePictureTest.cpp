// The paper shows the window's page: every page of generated reports and
// listings, as the window draws it with its marks, against the pages the
// PDF converter, the print program and the library print, rendered at the
// same size and compared as ink. Text, lines, boxes, circles, pictures,
// barcodes and the four kinds of mark on papers of every shape, with
// print-only margins, width scales (which the window's page takes no
// more), listing margins, headers and footers;
// and every line of the report on a page that shows it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <random>
#include <regex>
#include <sstream>

#include "annot/AnnotationDrawing.h"
#include "common/ViewerSettings.h"
#include "control/PrintFixture.h"
#include "platform/RecordingSurface.h"
#include "platform/qt/QtSurface.h"
#include "support/PageInk.h"
#include "support/PropertySeeds.h"
#include "support/ProgramRun.h"
#include "tools/SnapSession.h"

namespace {

using kextest::Ink;
using kextest::PrintFixture;

// Pages are compared at the window's 100 per cent, 96 dots an inch: a
// barcode's narrowest bar is a whole dot there. Text is drawn at any size
// in quarter points from 6 to 24.
constexpr double kZoom = 1;
constexpr int kDpi = 96;
constexpr double kTwipsPerDot = 1440.0 / kDpi;

// A generated report or listing and what the oracle needs to know of it
// beyond what the window shows.
struct Generated {
  std::string file;  // its name in the test's folder
  std::string text;
  std::string kexIni;  // KEX.INI of the data folder, "" for none
  // Where the paper puts the report's origin against the window (twips):
  // the print-only margins less the window's own.
  double shiftX = 0, shiftY = 0;
  std::string prefix;  // of the names its lines carry: "L" or "T"
  int lines = 0;       // lines named prefix + 1 .. lines
};

// A font size in quarter points from 6 to 24, as written: "6.25", "11".
std::string QuarterPoints(std::mt19937& rng) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%g", std::uniform_int_distribution<int>(24, 96)(rng) / 4.0);
  return buffer;
}

std::string Name(const std::string& prefix, int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%03d", prefix.c_str(), n);
  return buffer;
}

// Papers of every shape: by name (rotated ones among them), by any number
// of the table, and the report's own sizes, wider than long too; any of
// them turned by ORIENTATION=2, and some sent to the printer by name.
std::string Paper(std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static const char* names[] = {"A6",        "A6ROTATED",      "A5",        "A5ROTATED",  "JAPANESEPOSTCARD",
                                "JAPANESEPOSTCARDROTATED",     "B6(JIS)ROTATED", "STATEMENT", "ENVELOPEC6",
                                "PRC32KROTATED", "SCREEN",     "A4ROTATED", "B6(JIS)",    "ENVELOPEMONARCH", "PRC32K"};
  static const char* numbers[] = {"70", "83", "11", "78", "43", "81", "120", "89"};
  std::string settings;
  switch (pick(0, 5)) {
    case 0:
    case 1: settings = "PAPERSIZE=" + std::string(names[pick(0, std::size(names) - 1)]) + "\n"; break;
    case 2: settings = "PAPERSIZE=" + std::string(numbers[pick(0, std::size(numbers) - 1)]) + "\n"; break;
    case 3: settings = "PAPERSIZE=" + std::to_string(pick(1, 133)) + "\n"; break;
    case 4:
      settings = std::string(pick(0, 1) ? "PAPERSIZE=(CUSTOM)\n" : "") + "PAGEWIDTH=" + std::to_string(pick(60, 120) * 100) +
                 "\nPAGELENGTH=" + std::to_string(pick(25, 59) * 100) + "\n";
      break;
    default:
      settings = "PAGEWIDTH=" + std::to_string(pick(30, 90) * 100) + "\nPAGELENGTH=" + std::to_string(pick(30, 90) * 100) +
                 "\n";
      break;
  }
  if (pick(0, 4) == 0) settings += pick(0, 3) ? "ORIENTATION=2\n" : "ORIENTATION=1\n";
  if (pick(0, 5) == 0) settings += "SENDPAPERTOPRINTER=Y\n";
  return settings;
}

// A report of `seed`: settings, a header and a footer, then named lines
// among which shapes, pictures, barcodes, marks and page breaks fall.
Generated Report(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Generated g;
  g.file = "page" + std::to_string(seed) + ".kex";
  g.prefix = "L";
  std::ostringstream r;
  r << Paper(rng);
  double lm = 0, tm = 0;
  if (pick(0, 2) == 0) r << "LM=" << (lm = pick(0, 10) * 100) << "\n";
  if (pick(0, 2) == 0) r << "TM=" << (tm = pick(0, 30) * 100) << "\n";
  if (pick(0, 2) == 0) {
    const double plm = pick(0, 20) * 100;
    r << "PLM=" << plm << "\n";
    g.shiftX = plm - lm;
  }
  if (pick(0, 3) == 0) {
    const double ptm = pick(0, 20) * 100;
    r << "PTM=" << ptm << "\n";
    g.shiftY = ptm - tm;
  }
  if (pick(0, 3) == 0) r << "DES=" << (pick(0, 1) ? pick(85, 115) : pick(5, 195)) << "\n$A=" << pick(0, 20) * 100 << "\n";
  // Some no page here can take, which give way to the default.
  if (pick(0, 2) == 0) r << "MAXY=" << (pick(0, 3) ? pick(20, 60) : pick(60, 400)) * 100 << "\n";
  if (pick(0, 2) == 0) r << "SPACING=" << pick(4, 6) * 50 << "\n";
  r << "[HEADER]\n";
  if (pick(0, 1)) r << "{S=9;B=Y}{100}Head of the report{\\N}\n";
  if (pick(0, 2) == 0) r << "{LINE=100,4000}{\\N}\n";
  if (pick(0, 1)) r << "[FOOTER]\n{S=7.5}{200}Page {PAG}{\\N}\n";
  r << "[DATA]\n";
  g.lines = pick(4, 30);
  // Mostly on the page, now and then at or past its edge.
  auto at = [&] { return std::to_string((pick(0, 5) ? pick(0, 45) : pick(45, 130)) * 100); };
  auto size = [&] { return QuarterPoints(rng); };
  for (int n = 1; n <= g.lines; ++n) {
    const std::string name = Name("L", n);
    r << "{S=" << size() << "}";
    switch (pick(0, 22)) {
      case 0: r << "{W=" << pick(1, 8) << "}{LINE=" << at() << "," << at() << "}{W=1}{100}" << name << "{\\N}\n"; break;
      case 1: r << "{XYLINE=" << at() << "," << at() << "," << at() << "," << at() << "}{100}" << name << "{\\N}\n"; break;
      case 2: r << "{BOX=" << at() << ",," << pick(3, 20) * 100 << "," << pick(2, 8) * 100 << "}{200}" << name << "{\\N}\n"; break;
      case 3:
        r << "{C=" << pick(0, 255) << "," << pick(0, 160) << "," << pick(0, 255) << "}{BOXF=" << at() << ",,"
          << pick(3, 20) * 100 << "," << pick(1, 4) * 100 << "}{C=0,0,0}{100}" << name << "{\\N}\n";
        break;
      case 4: r << "{CIRCLE=" << at() << ",," << pick(1, 6) * 50 << "}{100}" << name << "{\\N}\n"; break;
      case 5: r << "{C=0,0,200}{CIRC=" << at() << ",," << pick(2, 8) * 100 << "}{C=0,0,0}{100}" << name << "{\\N}\n"; break;
      case 6: r << "{PIC=pic.bmp," << at() << ",," << pick(4, 15) * 100 << "," << pick(3, 10) * 100 << "}{100}" << name << "{\\N}\n"; break;
      case 7: r << "{PIC=pic.png," << at() << "}{100}" << name << "{\\N}\n"; break;
      case 8: r << "{100}" << name << "{1500}{EAN13}" << 400000000000LL + pick(0, 99999) * 7 << "{NOBAR}{\\N}\n"; break;
      case 9: r << "{100}" << name << "{1500}{BAR}K" << pick(100, 999) << "{NOBAR}{\\N}\n"; break;
      case 10: r << "{100}" << name << "{1500}{B128B}Kex" << pick(10, 99) << "{NOBAR}{\\N}\n"; break;
      case 11: r << "{Check=" << at() << "," << at() << "," << pick(1, 5) << "}{100}" << name << "{\\N}\n"; break;
      case 12:
        r << "{Marker=" << at() << "," << at() << "," << pick(5, 30) * 100 << "," << pick(1, 5) << "}\n{100}" << name
          << " marked{\\N}\n";
        break;
      case 13:
        r << "{YNoteColor=0,0,0,255,255," << pick(0, 1) * 128 << "}\n{YnoteText=note " << n << "}\n{YnoteText=on two lines}\n"
          << "{YNote=" << at() << "," << at() << "," << pick(15, 30) * 100 << "," << pick(8, 15) * 100 << ",Arial,9,0,0}\n{100}"
          << name << "{\\N}\n";
        break;
      case 14:
        r << "{TNoteColor=" << pick(0, 1) * 150 << ",0,0,224,224,224}\n{TnoteText=text note " << n << "}\n{TNote=" << at()
          << "," << at() << ",Arial," << size() << ",0,0}\n{100}" << name << "{\\N}\n";
        break;
      case 15: r << "{100}" << name << "{\\NP}\n"; break;
      case 16: r << "{S=" << size() << ";B=Y}{" << pick(1, 20) * 100 << "}" << name << " sized{B=N}{\\N}\n"; break;
      case 17: r << "{C=200,0,0}{100}" << name << " in red{C=0,0,0}{\\N}\n"; break;
      default: r << "{" << pick(1, 10) * 100 << "}" << name << " plain words{\\N}\n"; break;
    }
  }
  g.text = r.str();
  return g;
}

// A listing of `seed` with the listing settings of KEX.INI: margins that
// a page can take and some no page can, sizes, orientations, form feeds.
Generated Listing(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Generated g;
  g.file = "list" + std::to_string(seed) + ".txt";
  g.prefix = "T";
  auto margin = [&] {
    switch (pick(0, 9)) {
      case 0: return std::to_string(pick(200, 600));  // wider than any page here
      case 1: return std::string(pick(0, 1) ? "-1e308" : "-20");
      default: return std::to_string(pick(0, 25));
    }
  };
  std::ostringstream ini;
  ini << "TXT_LEFT_MARGIN=" << margin() << "\nTXT_TOP_MARGIN=" << margin() << "\nTXT_BOTTOM_MARGIN=" << pick(0, 20) << "\n";
  ini << "TXT_FONTSIZE=" << QuarterPoints(rng) << "\n";
  if (pick(0, 3) == 0) ini << "TXT_ORIENTATION=LANDSCAPE\n";
  if (pick(0, 1)) ini << "TXT_LENGTH=" << pick(50, 120) * 100 << "\nTXT_WIDTH=" << pick(50, 120) * 100 << "\n";
  g.kexIni = ini.str();
  std::ostringstream t;
  g.lines = pick(5, 80);
  for (int n = 1; n <= g.lines; ++n) {
    // Marks come into a listing as commands in its text.
    const int mark = pick(0, 24);
    if (mark == 0) t << "{{Check=" << pick(0, 60) * 100 << "," << pick(0, 40) * 100 << "," << pick(1, 5) << "}}";
    t << Name("T", n) << std::string(static_cast<size_t>(pick(1, 6)), ' ') << "listed line";
    if (mark == 1)
      t << "{{Marker=" << pick(0, 40) * 100 << "," << pick(0, 40) * 100 << "," << pick(5, 30) * 100 << "," << pick(1, 5) << "}}";
    if (mark == 2)
      t << "{{TNoteColor=0,0,0,224,224,224}}{{TnoteText=note " << n << "}}{{TNote=" << pick(0, 60) * 100 << ","
        << pick(0, 40) * 100 << ",Arial,9,0,0}}";
    if (mark == 3)
      t << "{{YNoteColor=0,0,0,255,255,128}}{{YnoteText=note " << n << "}}{{YNote=" << pick(0, 60) * 100 << ","
        << pick(0, 40) * 100 << ",2000,1000,Arial,9,0,0}}";
    if (pick(0, 15) == 0) t << '\f';
    t << "\n";
  }
  g.text = t.str();
  return g;
}

Generated Generate(unsigned seed) { return seed % 6 == 5 ? Listing(seed) : Report(seed); }

// --- the window's side -------------------------------------------------

// A page of the paper as the window shows it: its size in twips and its
// picture at kDpi.
struct PagePicture {
  double width = 0, height = 0;
  QImage picture;
};

// The window's pages as the paper is to show them: the window's page, the
// paper as wide, moved whole by the print-only margins, every mark with it,
// and nothing of what lies beyond the window's page.
std::vector<PagePicture> WindowPages(kextest::SnapSession& snap, const Generated& g) {
  std::vector<PagePicture> pages;
  const kex::LayoutState& layout = snap.session.Interp.Layout;
  const QPoint moved(static_cast<int>(std::lround(g.shiftX / kTwipsPerDot)),
                     static_cast<int>(std::lround(g.shiftY / kTwipsPerDot)));
  snap.TakeImage();
  for (int32_t p = 1; p <= snap.session.PageCount(); ++p) {
    PagePicture page;
    page.width = layout.PageWidth;
    page.height = layout.PageLength;
    snap.DrawPage(p, kZoom);
    page.picture = kextest::Placed(snap.TakeImage(), moved, static_cast<int>(std::ceil(page.width / kTwipsPerDot)),
                                   static_cast<int>(std::ceil(page.height / kTwipsPerDot)));
    pages.push_back(std::move(page));
  }
  return pages;
}

// Where the window draws the named lines: "" when each of the report's
// lines is drawn once, on a page, with its upper half on that page at
// least; else the first line that is not.
std::string LinesShown(kextest::SnapSession& snap, const Generated& g) {
  kex::RecordingSurface surface;
  kex::Surface* shown = snap.session.Interp.Page;
  snap.session.Interp.Page = &surface;
  const kex::LayoutState& layout = snap.session.Interp.Layout;
  const std::regex named("(^|[^A-Za-z0-9])(" + g.prefix + "[0-9][0-9][0-9])($|[^0-9])");
  std::map<std::string, std::vector<std::string>> seen;
  for (int32_t p = 1; p <= snap.session.PageCount(); ++p) {
    surface.calls.clear();
    snap.session.Interp.Pages.CurrentPage = p;
    kex::DrawCurrentPage(snap.session, 0);
    const double bottom = layout.PageLength * layout.ZoomFactor;
    for (const kex::SurfaceCall& c : surface.calls) {
      std::smatch m;
      if (c.kind != kex::SurfaceCallKind::Print || !std::regex_search(c.text, m, named)) continue;
      const double top = c.state.CurrentY - surface.ScaleTop;
      const bool onPage = top >= -1 && top + 10 * c.state.Font.size <= bottom;
      std::ostringstream where;
      where << "page " << p << (onPage ? "" : " below its end") << " (top " << top / layout.ZoomFactor << " of "
            << layout.PageLength << " twips)";
      seen[m[2].str()].push_back(where.str());
    }
  }
  snap.session.Interp.Page = shown;
  for (int n = 1; n <= g.lines; ++n) {
    const std::string name = Name(g.prefix, n);
    const auto& at = seen[name];
    if (at.empty()) return name + " is on no page";
    std::string all;
    for (const std::string& w : at) all += " " + w;
    if (at.size() > 1 || at[0].find("below") != std::string::npos) return name + " is drawn on" + all;
  }
  return {};
}

// --- the paper's side --------------------------------------------------

struct PaperPages {
  std::vector<std::pair<double, double>> points;  // each page's size
  std::vector<QImage> pictures;
};

PaperPages Rendered(const std::string& pdf) {
  PaperPages paper;
  const int count = kextest::PdfPages(pdf);
  const std::string info =
      kextest::RunCommand("pdfinfo -f 1 -l " + std::to_string(count) + " '" + pdf + "' 2>/dev/null");
  static const std::regex size("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
  for (std::sregex_iterator it(info.begin(), info.end(), size), end; it != end; ++it)
    paper.points.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  const std::string prefix = pdf + ".page";
  kextest::RunCommand("pdftoppm -r " + std::to_string(kDpi) + " '" + pdf + "' '" + prefix + "' 2>/dev/null");
  const QFileInfo at(QString::fromStdString(prefix));
  QStringList files = QDir(at.path()).entryList({at.fileName() + "-*.ppm"}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    paper.pictures.push_back(QImage(at.path() + "/" + file).convertToFormat(QImage::Format_RGB32));
    QFile::remove(at.path() + "/" + file);
  }
  return paper;
}

// "" when the paper shows the window's pages; else the first difference:
// the number of pages, a page's size or shape, or ink.
std::string Difference(const std::vector<PagePicture>& window, const PaperPages& paper, const std::string& keep) {
  if (paper.points.size() != window.size() || paper.pictures.size() != window.size())
    return std::to_string(window.size()) + " pages in the window, " + std::to_string(paper.points.size()) +
           " on paper";
  for (size_t i = 0; i < window.size(); ++i) {
    const std::string page = "page " + std::to_string(i + 1) + ": ";
    const auto [w, h] = paper.points[i];
    // A PDF page is measured in whole points.
    if (std::abs(w - window[i].width / 20) > 1 || std::abs(h - window[i].height / 20) > 1) {
      std::ostringstream out;
      out << page << "the window's page is " << window[i].width / 20 << " x " << window[i].height / 20
          << " pt, the paper's " << w << " x " << h << " pt";
      return out.str();
    }
    const std::string ink = kextest::InkDifference(kextest::InkOf(window[i].picture), kextest::InkOf(paper.pictures[i]));
    if (!keep.empty()) {
      window[i].picture.save(QString::fromStdString(keep + "-window-" + std::to_string(i + 1) + ".png"));
      paper.pictures[i].save(QString::fromStdString(keep + "-paper-" + std::to_string(i + 1) + ".png"));
    }
    if (!ink.empty()) return page + ink;
  }
  return {};
}

// Small pictures for PIC: a bitmap and a PNG with colours and edges, ink
// all over. A page with marks is printed in layers, pictures under every
// line (the window draws them in the report's order): what lies under a
// picture is ink either way.
void WritePictures(const std::string& folder) {
  QImage bmp(24, 16, QImage::Format_RGB32);
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) bmp.setPixel(x, y, (x / 4 + y / 4) % 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 160));
  bmp.save(QString::fromStdString(folder + "/pic.bmp"), "BMP");
  QImage png(40, 24, QImage::Format_RGB32);
  png.fill(qRgb(0, 150, 0));
  QPainter painter(&png);
  painter.fillRect(8, 6, 24, 12, qRgb(0, 0, 120));
  painter.end();
  png.save(QString::fromStdString(folder + "/pic.png"), "PNG");
}

// How a printing route ended: whether it printed, what it said, where.
struct Printed {
  std::string route;
  bool printed = false;
  std::string said;
  std::string pdf;
};

enum class Routes { ConverterAndLibrary, WithPrintProgram, WithHost };

// `report` printed into PDF files by the PDF converter, the library in this
// process and, as `routes` asks, the print program or a host of the library.
std::vector<Printed> PrintEveryWay(PrintFixture& f, const std::string& report, Routes routes) {
  std::vector<Printed> printed;
  auto run = [&](const std::string& route, std::vector<std::string> args, const std::string& pdf) {
    ::unlink(pdf.c_str());
    const kextest::ProgramRun r = f.RunHere(route, args);
    // The host says how its call ended; the programs by their exit status.
    const bool done = r.exitCode == 0 && kextest::Exists(pdf) &&
                      (route != "kexhost" || r.out.find("response: 0|") != std::string::npos);
    printed.push_back({route, done, r.out + r.err, pdf});
  };
  run("kex2pdf", {report, f.dir / "conv.pdf"}, f.dir / "conv.pdf");
  if (routes == Routes::WithPrintProgram)
    run("kexprint", {"#EXPERTMODE|" + report + "|||1|0|1|1||100||1|0|" + f.dir / "prog.pdf"}, f.dir / "prog.pdf");
  else if (routes == Routes::WithHost)
    run("kexhost", {report, f.dir / "host.pdf"}, f.dir / "host.pdf");
  ::unlink(f.pdf.c_str());
  f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Office Printer||1|0|1|1||100||1";
  const int response = f.Print(report);
  printed.push_back({"library", response == kex::kResponseDone && kextest::Exists(f.pdf), f.kex->LastError(), f.pdf});
  return printed;
}

// A control printing into PDF files, with the pictures the generated
// reports show and the check-mark pictures in its program folder.
struct PictureFixture : PrintFixture {
  PictureFixture() {
    WritePictures(dir.path());
    for (int n = 1; n <= 5; ++n) {
      const std::string check = "tildenat0" + std::to_string(n) + ".bmp";
      kextest::WriteFile(programFolder + "/" + check, kextest::ReadFile(std::string(KEX_PROGRAM_DIR) + "/" + check));
    }
  }

  // Where the window and the paper part for `g`, one line each: a line of
  // the report on no page, a route that prints what the window refuses or
  // refuses what it shows (and how it said so), or the first difference of
  // a route's pages. Empty when all agree. With `keep`, the pictures
  // compared are kept under that name.
  std::vector<std::string> Disagreements(const Generated& g, Routes routes, const std::string& keep = "") {
    std::vector<std::string> found;
    ::unlink((dataFolder + "/KEX.INI").c_str());
    if (!g.kexIni.empty()) Write("data/Kex/KEX.INI", g.kexIni);
    const std::string path = Write(g.file, g.text);
    kextest::SnapSession snap(KEX_PROGRAM_DIR);
    kex::ReadViewerSettings(dataFolder, snap.settings);
    const bool shown = snap.Load(path) == kex::ActivationOutcome::Loaded;
    std::vector<PagePicture> window;
    if (shown) {
      if (const std::string lines = LinesShown(snap, g); !lines.empty()) found.push_back("window: " + lines);
      window = WindowPages(snap, g);
    }
    for (const Printed& p : PrintEveryWay(*this, path, routes)) {
      if (p.printed != shown) {
        found.push_back(p.route + (shown ? " refuses what the window shows: " : " prints what the window refuses: ") +
                        p.said);
      } else if (!shown && p.said.empty()) {
        found.push_back(p.route + " refuses without a word");
      } else if (shown) {
        const std::string difference = Difference(window, Rendered(p.pdf), keep.empty() ? "" : keep + "-" + p.route);
        if (!difference.empty()) found.push_back(p.route + ": " + difference);
      }
    }
    return found;
  }
};

std::string Described(const Generated& g) {
  return "\n" + (g.kexIni.empty() ? "" : "KEX.INI:\n" + g.kexIni + "\n") + g.text;
}

// Reports of one thing each where the generated ones found the paper
// parting from the window.
TEST(PagePictures, MarksAndLinesStandOnPaperWhereTheWindowShowsThem) {
  struct Case {
    const char* name;
    std::string text;
    int lines;  // named L001 on
    double shiftX = 0, shiftY = 0;  // print-only margins less the window's
  } cases[] = {
      // A yellow note lies over the page from its corner in the window.
      {"a yellow note on a page with margins",
       "PAPERSIZE=A6\nTM=1500\nLM=600\n[HEADER]\n[DATA]\n{S=9}{100}L001 first{\\N}\n"
       "{YNoteColor=0,0,0,255,255,128}\n{YnoteText=the note}\n{YNote=1000,600,2400,900,Arial,9,0,0}\n"
       "{S=9}{100}L002 second{\\N}\n",
       2},
      // A text note's box is as wide as its text, on the text it covers.
      {"a text note over a line",
       "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{TNoteColor=0,0,0,224,224,224}\n{TnoteText=short}\n"
       "{TNote=100,0,Arial,12,0,0}\n{S=12}{100}L001 ------------------{\\N}\n",
       1},
      // Pens wider than one dot.
      {"wide pens",
       "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{W=8}{LINE=100,4000}{100}L001{\\N}\n{S=9}{W=5}{BOX=200,,3000,400}"
       "{100}L002{\\N}\n{\\N}\n{S=9}{W=3}{CIRCLE=2000,,300}{XYLINE=100,2000,4000,2600}{W=1}{100}L003{\\N}\n",
       3},
      // A width scale changes the window's page alone: marks stay on the
      // words they mark.
      {"marks under a width scale",
       "PAPERSIZE=A6\nDES=150\n$A=1000\n[HEADER]\n[DATA]\n{Marker=2500,100,900,3}\n{S=9}{2500}L001 marked{\\N}\n"
       "{S=9}{Check=3000,300,1}{100}L002{\\N}\n{TNoteColor=0,0,0,224,224,224}\n{TnoteText=short}\n"
       "{TNote=3000,500,Arial,9,0,0}\n{S=9}{100}L003{\\N}\n",
       3},
      // A line of no length with a wide pen is a dot.
      {"a wide pen's dot", "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{W=6}{LINE=3000,3000}{W=1}{100}L001{\\N}\n", 1},
      // What a box or a picture hides in the window it hides on paper, with
      // marks on the page (drawn under the text, over the boxes) or none.
      {"a box over text, and a marker",
       "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{1000}{S=20}COVERED TEXT{C=12;BOXF=1000,0,2500,400}{C=0}{S=9}{100}L001{\\N}\n"
       "{MARKER=500,3000,1000,3}{\\N}\n{Marker=100,1000,3000,2}\n{S=9}{100}L002 marked{C=200,200,255;BOXF=1500,,900,200}{C=0}{\\N}\n",
       2},
      {"a picture over text, and a check mark",
       "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=20}{100}HIDDEN WORDS{PIC=pic.bmp,100,0,2000,300}{S=9}{3000}L001{\\N}\n"
       "{Check=3000,1500,1}{\\N}\n",
       1},
      // A yellow note moves with the page on paper, as every other mark.
      {"a yellow note with print-only margins",
       "PAPERSIZE=A6\nPLM=1500\nPTM=600\n[HEADER]\n[DATA]\n{S=9}{100}L001 first{\\N}\n"
       "{YNoteColor=0,0,0,255,255,128}\n{YnoteText=the note}\n{YNote=1000,600,2400,900,Arial,9,0,0}\n"
       "{TNoteColor=0,0,0,224,224,224}\n{TnoteText=short}\n{TNote=2000,1800,Arial,9,0,0}\n"
       "{Check=3000,300,1}{S=9}{100}L002 second{\\N}\n",
       2, 1500, 600},
      // What lies beyond the window's page stays off the paper the page is
      // moved onto.
      {"a line beyond the page's left edge with print-only margins",
       "PAPERSIZE=A6\nPLM=1500\n[HEADER]\n[DATA]\n{XYLINE=-2000,500,3000,500;W=4}{W=1}{S=9}{100}L001{\\N}\n",
       1, 1500, 0},
      // A dotted line or box keeps its dots at any pen.
      {"dotted lines with wide pens",
       "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{100}L001{\\N}\n{S=9}{W=8}{LINE=100,3000,1}{W=1}{100}L002{\\N}\n"
       "{S=9}{W=4}{BOX=200,,3000,400,1}{W=1}{100}L003{\\N}\n",
       3},
      // A picture at the pen after a chart, with a mark on the page.
      {"a picture at the pen after a chart, and a text note",
       "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=16}{GRAPH_TYPE=pie;GRAPH_SERIE_2_VALUES=2|2|2;GRAPH_WIDTH=3000;"
       "GRAPH_HEIGHT=2700;BUILDGRAPH=,0}{100}L001 chart{\\N}\n{TNote=4500,2200,Arial,9,0,0}\n"
       "{S=9}{PIC=pic.png,0,0,,500}{100}L002{\\N}\n",
       2},
      // Code 39 starts where the window starts it, at any bar width.
      {"Code 39 at two widths",
       "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{100}L001{1500}{BAR}K123{NOBAR}{\\N}\n{\\N}\n"
       "{S=9}{100}L002{1500}{BARWIDTH=40;BAR}K12{NOBAR}{\\N}\n",
       2},
      // A mark at X 0 stands at the page's left edge, COMMON line or none.
      {"marks at x 0 under a COMMON line",
       "PAPERSIZE=A6\nCOMMON={S=9}{100}The common line of every page{\\N}\n[HEADER]\n[DATA]\n"
       "{Check=0,1500,1}{Marker=0,2500,1500,2}\n{S=9}{3000}L001{\\N}\n",
       1},
      // The window's page is the paper's, whatever width scale the report
      // names: the right of the page shows.
      {"a width scale the window takes no more",
       "PAPERSIZE=A6\nDES=150\n[HEADER]\n[DATA]\n{S=9}{100}L001{4500}at the right{\\N}\n", 1},
      {"a width scale that would widen the window's page",
       "PAPERSIZE=A6\nDES=50\n[HEADER]\n[DATA]\n{S=9}{100}L001{BOX=100,,5500,300}{\\N}\n", 1},
  };
  PictureFixture f;
  for (const Case& c : cases) {
    Generated g;
    g.file = "case.kex";
    g.text = c.text;
    g.prefix = "L";
    g.lines = c.lines;
    g.shiftX = c.shiftX;
    g.shiftY = c.shiftY;
    for (const std::string& d : f.Disagreements(g, Routes::WithPrintProgram)) ADD_FAILURE() << c.name << ": " << d;
  }
}

class PagePictures : public testing::TestWithParam<unsigned> {};

// 300 seeds in 10 shards; make test runs the first of each shard's block.
constexpr kextest::SeedPlan kPageSeeds{10, 30, 20};

// Every generated report or listing: the window shows every line on a
// page, and each route prints the window's pages, or the window and the
// route refuse it alike, the route saying why. The print program and a
// host of the library take turns beside the converter and the library.
TEST_P(PagePictures, ThePaperShowsTheWindowsPages) {
  PictureFixture f;
  // For people: KEX_KEEP_PAGES=FOLDER keeps the pictures compared there,
  // KEX_PAGE_SEEDS="3 17" runs those seeds alone, in the first shard.
  const char* keep = std::getenv("KEX_KEEP_PAGES");
  std::vector<unsigned> seeds = kextest::ShardSeeds(kPageSeeds, GetParam());
  if (const char* only = std::getenv("KEX_PAGE_SEEDS")) {
    if (GetParam() != 0) GTEST_SKIP();
    std::istringstream named(only);
    seeds.assign(std::istream_iterator<unsigned>(named), std::istream_iterator<unsigned>());
  }
  int alike = 0, ran = 0;
  for (unsigned seed : seeds) {
    ++ran;
    const Generated g = Generate(seed);
    const std::vector<std::string> found =
        f.Disagreements(g, seed % 2 ? Routes::WithHost : Routes::WithPrintProgram,
                        keep ? std::string(keep) + "/" + std::to_string(seed) : "");
    for (const std::string& d : found) ADD_FAILURE() << "seed " << seed << ": " << d << Described(g);
    if (found.empty()) ++alike;
  }
  std::printf("%d of %d generated reports alike in the window and on paper\n", alike, ran);
}

INSTANTIATE_TEST_SUITE_P(Shards, PagePictures, testing::Range(0u, kPageSeeds.shards));

}  // namespace
