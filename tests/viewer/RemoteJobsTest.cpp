// Printing to a printer at another site through every route a user has:
// the window's print dialog, kexprint, and the library through kexhost.
// Each queues the same jobs for the same choice.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>

#include "common/Folders.h"
#include "common/Numbers.h"
#include "output/RemotePrint.h"
#include "output/dialogs/PrinterCatalog.h"
#include "output/dialogs/printersetup.h"
#include "outputdialogs/DialogTestSupport.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "support/RemoteJobTable.h"
#include "viewer/DocumentEngine.h"
#include "viewer/OutputActions.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

using namespace kex;
using kextest::OnNextModal;

namespace {

constexpr int kPrintSetupButton = 18;

// The text of each page of the PDF files a print wrote (`pdf`, then
// NAME-2.pdf, ...), blanks squeezed.
std::vector<std::string> PrintedPages(const std::string& pdf) {
  std::vector<std::string> pages;
  const std::string stem = pdf.substr(0, pdf.size() - 4);
  for (int n = 1;; ++n) {
    const std::string file = n == 1 ? pdf : stem + "-" + std::to_string(n) + ".pdf";
    if (!kextest::Exists(file)) break;
    const std::string text = kextest::RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
    size_t start = 0;
    for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1) {
      std::string page;
      bool blank = true;
      for (char c : text.substr(start, ff - start)) {
        const bool space = c == ' ' || c == '\n';
        if (space && !blank) page += c == '\n' ? '/' : ' ';
        if (!space) page += c;
        blank = space;
      }
      pages.push_back(page);
    }
  }
  return pages;
}

// `pages` as `copies` copies of them print: the set again and again when
// collated, else each page again and again.
std::vector<std::string> Copied(const std::vector<std::string>& pages, int64_t copies, bool collate) {
  std::vector<std::string> out;
  if (collate)
    for (int64_t c = 0; c < copies; ++c) out.insert(out.end(), pages.begin(), pages.end());
  else
    for (const std::string& page : pages) out.insert(out.end(), static_cast<size_t>(copies), page);
  return out;
}


struct RemoteJobs : ::testing::Test {
  RemoteJobs() {
    kextest::PrepareContext(ctx, dir);
    // Where the programs find them too: PROGRAMDATA/Kex and TEMP/Kex.
    ::mkdir((dir / "data").c_str(), 0700);
    ::mkdir((dir / "temp").c_str(), 0700);
    ::mkdir(site.folder.c_str(), 0700);
    ctx.folders.DataFolder = dir / "data/Kex";
    ctx.folders.WorkFolder = dir / "temp/Kex";
    // As the window's start makes them.
    std::string error;
    EXPECT_TRUE(CreateWorkFolders(ctx.folders, FolderOwner::Viewer, &error)) << error;
    kextest::WriteFile(ctx.folders.DataFolder + "/E-PRINTER.INI", kextest::RemoteJobPrinters());
    report = dir / "pages8.kex";
    kextest::WriteFile(report, kextest::RemoteJobReport());
    site.env = Environment(false);
  }
  std::map<std::string, std::optional<std::string>> Environment(bool host) const {
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string asan = options ? options : "";
    // The Qt application the library makes for a host lives to the end.
    if (host) asan += std::string(asan.empty() ? "" : ":") + "detect_leaks=0";
    return {{"TEMP", dir / "temp"},   {"PROGRAMDATA", dir / "data"}, {"QT_QPA_PLATFORM", std::nullopt},
            {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"ASAN_OPTIONS", asan}};
  }
  rpg_01& Window() {
    if (!window) {
      engine = std::make_unique<DocumentEngine>(ctx, boxes, busy, clock);
      window = std::make_unique<rpg_01>(ctx, *engine, boxes, busy);
      window->resize(1000, 700);
      window->Output().Printers = &printers;
      window->LoadReport(report);
    }
    return *window;
  }
  std::string Queue() const { return ctx.folders.WorkFolder + "/E-Queue"; }
  void EmptyQueue() {
    for (const char* ending : {".data", ".Printjob"})
      for (const std::string& name : kextest::FilesEndingIn(Queue(), ending)) ::unlink((Queue() + "/" + name).c_str());
  }

  // The row chosen in the window's print dialog; what the dialog said.
  std::string ThroughTheDialog(const kextest::RemoteJobRow& row) {
    rpg_01& w = Window();
    boxes.shown.clear();
    offered = true;
    OnNextModal<printersetup>([this, &row](printersetup* d) {
      d->Combo1->setEditText("Branch");
      if (!row.pages.empty() || !row.odd || !row.even || !row.section.empty()) {
        d->Check1->click();  // not the whole document
        d->pagefrom->setText(QString::fromStdString(row.pages));
        d->impares->setChecked(row.odd);
        d->pares->setChecked(row.even);
        // The whole document again, its odd or even pages only.
        if (row.pages.empty() && row.section.empty()) d->Check1->click();
      }
      if (!row.section.empty()) {
        d->Option2->click();
        const int listed = d->Combosection->findText(QString::fromStdString(row.section));
        if (listed < 0) {
          // Sections are chosen from the list only.
          offered = false;
          d->salir->click();
          return;
        }
        d->Combosection->setCurrentIndex(listed);
      }
      d->Text1->setText(QString::number(row.copies));
      d->Check3->setChecked(row.collate);
      d->imprimir->click();
      if (d->isVisible()) d->salir->click();  // a field refused
    });
    w.Toolbar1Button(kPrintSetupButton).Action->trigger();
    std::string said;
    for (const auto& box : boxes.shown) said += box.text + "\n";
    return said;
  }

  // The pages the site prints of every queued job, each as many times as
  // the job's COPIES asks; jobs alike are printed once. Their text, blanks
  // squeezed, in stamp order.
  std::vector<std::string> PrintedAtTheSite(const std::string& route) {
    std::vector<std::string> printed;
    for (const std::string& data : kextest::FilesEndingIn(Queue(), ".data")) {
      std::string container, error;
      kex::UnpackedContainer unpacked;
      if (!kex::OpenPackFile(Queue() + "/" + data, site.folder, container, &error) ||
          !kex::UnpackPackContainer(container, site.folder, kex::AssembleBuiltInShiftKey(), unpacked, &error)) {
        ADD_FAILURE() << route << ": " << data << ": " << error;
        continue;
      }
      const double copies = kex::NumberFromText(kex::ReadSettingValue(unpacked.report, "COPIES").value_or(""));
      std::vector<std::string>& once = printedJobs[kextest::ReadFile(unpacked.report)];
      if (once.empty()) {
        const std::string pdf = site.folder + "/" + data + ".pdf";
        const kextest::ProgramRun job = kextest::RunProgram(
            "kexprint", {"#EXPERTMODE|" + unpacked.report + "|||1|0|1|1||100||1|0|" + pdf}, Environment(false),
            dir.path(), 120);
        EXPECT_EQ(job.exitCode, 0) << route << ": " << job.err;
        once = PrintedPages(pdf);
      }
      const std::vector<std::string> pagesOfJob = Copied(once, static_cast<int64_t>(copies), false);
      printed.insert(printed.end(), pagesOfJob.begin(), pagesOfJob.end());
    }
    return printed;
  }

  kextest::TempDir dir;
  std::string report;
  ViewerContext ctx;
  kextest::WatchedBoxes boxes;
  RecordingBusyPointer busy;
  SystemClock clock;
  FixedPrinterCatalog printers{{"Office Laser"}, "Office Laser"};
  std::unique_ptr<DocumentEngine> engine;
  std::unique_ptr<rpg_01> window;
  kextest::RemoteSite site{dir / "site"};
  std::map<std::string, std::vector<std::string>> printedJobs;  // a job's report, its pages
  bool offered = true;  // the dialog listed the section asked for
};

}  // namespace

// Rows: the choices; for each route the jobs it queued, as the site prints
// them: their pages with the page numbers the header prints, and copies.
TEST_F(RemoteJobs, EveryRouteQueuesThePagesAndCopiesAsked) {
  for (const kextest::RemoteJobRow& row : kextest::RemoteJobRows()) {
    SCOPED_TRACE(row.name);
    const std::string arguments = kextest::RemoteJobArguments(row, report);
    const bool nothing = std::string(row.jobs) == "none";

    EmptyQueue();
    const std::string said = ThroughTheDialog(row);
    EXPECT_EQ(site.Jobs(Queue()), row.jobs) << "the window's print dialog";
    EXPECT_EQ(said.empty(), !nothing) << said;

    EmptyQueue();
    kextest::ProgramRun run = kextest::RunProgram("kexprint", {arguments}, Environment(false), dir.path(), 120);
    EXPECT_EQ(site.Jobs(Queue()), row.jobs) << "kexprint\n" << run.err;
    EXPECT_EQ(run.exitCode, nothing ? 1 : 0) << run.err;
    EXPECT_EQ(run.err.find("kexprint: ") == std::string::npos, !nothing) << run.err;

    EmptyQueue();
    run = kextest::RunProgram("kexhost", {"--print", arguments}, Environment(true), dir.path(), 120);
    EXPECT_EQ(site.Jobs(Queue()), row.jobs) << "the library\n" << run.out;
    EXPECT_NE(run.out.find(nothing ? "response: 1|" : "response: 0|\n"), std::string::npos) << run.out;
  }
}

namespace {

// The number each page-number word printed on each page of `pages`: "Head
// W3=12" on page 2 gives "page 2 Head W3" -> "12".
std::map<std::string, std::string> NumbersPrinted(const std::vector<std::string>& pages) {
  static const std::regex word("(Head|Foot|P[0-9]+)|W([0-9]+)= *([^ /]*)");
  std::map<std::string, std::string> numbers;
  for (size_t p = 0; p < pages.size(); ++p) {
    std::string line = "?";
    for (std::sregex_iterator m(pages[p].begin(), pages[p].end(), word), end; m != end; ++m) {
      if ((*m)[1].matched) line = (*m)[1].str();
      else numbers["page " + std::to_string(p + 1) + " " + line + " W" + (*m)[2].str()] = (*m)[3].str();
    }
  }
  return numbers;
}

}  // namespace

// Every field code and page-number word prints in a job for a printer at
// another site the numbers it prints in the report here: the page, its
// label (a page that calls itself 20 makes the next ones 21, 22, ...), the
// numbers with the report's offset, the page count; in the header, the
// footer and a page's own line; through every route.
TEST_F(RemoteJobs, EveryPageNumberWordPrintsTheReportsOwnNumbersInAJob) {
  static const char* const kWords[] = {"@@pag",  "@@PAG",  "@@Pag",     "@@page",   "@@pagaux",   "@@pagaux_r",
                                       "@@ofpag", "{PAG}", "{pag}", "{B;PAG;B}", "{PAGAUX}", "{PAGAUX_R}", "{OFPAG}"};
  std::string words;
  for (size_t i = 0; i < std::size(kWords); ++i) words += " W" + std::to_string(i) + "=" + kWords[i];
  std::string text = "PAGAUX=10\r\nPAGELENGTH=3000\r\nPAGEWIDTH=30000\r\nMAXY=2500\r\n[HEADER]\r\nHead" + words +
                     "{\\N}\r\n[FOOTER]\r\nFoot" + words + "{\\N}\r\n[DATA]\r\n";
  for (int p = 1; p <= 8; ++p)
    text += std::string(p == 5 ? "{PAGE=20}" : "") + "P" + std::to_string(p) + words + (p < 8 ? "{\\NP}" : "{\\N}") + "\r\n";
  kextest::WriteFile(report, text);
  const kextest::RemoteJobRow rows[] = {
      {"pages after the first", "3-4", "", 1, false, true, true, ""},
      {"the page that names itself and one after it", "5-6", "", 1, false, true, true, ""},
      {"runs apart, after the named page", "2,7-8", "", 1, false, true, true, ""},
  };
  for (const kextest::RemoteJobRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string local = dir / "local.pdf";
    kextest::ProgramRun run = kextest::RunProgram(
        "kexprint", {kextest::RemoteJobArguments(row, report, "") + "|0|" + local}, Environment(false), dir.path(), 120);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::map<std::string, std::string> here = NumbersPrinted(PrintedPages(local));
    ASSERT_EQ(here.size(), 3 * std::size(kWords) * static_cast<size_t>(std::count(row.pages.begin(), row.pages.end(), ',') + 2));
    const auto same = [&](const std::string& route) {
      std::string differ;
      for (const auto& [where, number] : NumbersPrinted(PrintedAtTheSite(route)))
        if (here.contains(where) && here.at(where) != number)
          differ += where + " (" + kWords[std::stoul(where.substr(where.rfind('W') + 1))] + "): " + number +
                    ", here " + here.at(where) + "\n";
      return differ;
    };
    EmptyQueue();
    ThroughTheDialog(row);
    EXPECT_EQ(same("window"), "") << "the window's print dialog";
    EmptyQueue();
    run = kextest::RunProgram("kexprint", {kextest::RemoteJobArguments(row, report)}, Environment(false), dir.path(), 120);
    EXPECT_EQ(same("kexprint"), "") << "kexprint\n" << run.err;
    EmptyQueue();
    run = kextest::RunProgram("kexhost", {"--print", kextest::RemoteJobArguments(row, report)}, Environment(true),
                              dir.path(), 120);
    EXPECT_EQ(same("kexhost"), "") << "the library\n" << run.out;
    EXPECT_EQ(NumbersPrinted(PrintedAtTheSite("kexhost")).size(), here.size());
  }
}

namespace {

// A report drawn from `rng`: pages ended by a page break or by running
// over, sections starting anywhere, and a header (and a footer) printing
// the page number in the forms a report writes it, and the page count.
std::string GeneratedReport(std::mt19937& rng, int& pages) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  static const char* const kForms[] = {"{PAG}",  "{pag}",    "{B;PAG}",  "{PAG;B}",     "{B;Pag;B}", "{PAGAUX}",
                                       "{ PAG }", "{PAGAUX_R}", "@@pag", "@@PAG", "@@page", "@@pagaux",
                                       "@@pagaux_r"};
  auto number = [&]() { return std::string(kForms[pick(static_cast<int>(std::size(kForms)))]); };
  std::string text = "PAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n";
  if (pick(3) == 0) text += "COPIES=" + std::to_string(1 + pick(4)) + "\r\n";
  if (pick(3) == 0) text += "PAGAUX=" + std::to_string(pick(5)) + "\r\n";
  text += "[HEADER]\r\nHead " + number() + (pick(2) ? pick(2) ? " of {OFPAG}" : " of @@ofpag" : "") + "{\\N}\r\n";
  if (pick(3) == 0) text += "[FOOTER]\r\nFoot " + number() + "{\\N}\r\n";
  text += "[DATA]\r\n";
  pages = 1 + pick(10);
  int sections = 0;
  for (int p = 1; p <= pages; ++p) {
    const std::string n = std::to_string(p);
    const int lines = pick(4) == 0 ? 14 + pick(6) : 1 + pick(3);  // some run over the page
    for (int k = 1; k <= lines; ++k) {
      if (pick(6) == 0 || (p == 1 && k == 1 && pick(2) == 0)) text += ":S" + std::to_string(++sections) + "\r\n";
      if (pick(8) == 0) text += "\r\n";
      text += "L" + n + "x" + std::to_string(k) + " {B}bold{B} end";
      if (pick(10) == 0) text += " page " + number();
      // A page that numbers itself: the pages after it count on from it.
      if (pick(30) == 0) text += "{PAGE=" + std::to_string(pick(40)) + "}";
      if (pick(15) == 0) text += " " + std::string(600, 'w');  // a line of two records
      text += "{\\N}\r\n";
    }
    if (pick(8) == 0) text += "[FOOTER]\r\nFoot of " + n + " {PAG}{\\N}\r\n[DATA]\r\n";
    if (p == pages) break;
    // How the page ends: a break in a line of its own, ending a line or
    // leading one, a header of its own, or running over (no break).
    switch (pick(7)) {
      case 0: text += "{\\NP}\r\n"; break;
      case 1: text += "Last of " + n + "{\\NP}\r\n"; break;
      case 2: text += "Last of " + n + "{B;\\NP;B}\r\n"; break;
      case 3: text += "{\\N;\\NP}After " + n + "\r\n"; break;
      case 4: text += "[HEADER]\r\nHead " + n + "+ {PAG} of {OFPAG}{\\N}\r\n[DATA]\r\n"; break;
      case 5: text += "{\\NP}\r\n\r\n"; break;
      default: break;
    }
  }
  // Command blocks between other delimiters.
  if (pick(5) == 0) {
    for (char& c : text) c = c == '{' ? '<' : c == '}' ? '>' : c;
    text = "OPEN=<\r\nCLOSE=>\r\n" + text;
  }
  return text;
}

// A page list drawn from `rng` over `pages` pages and beyond: runs, single
// pages, reversed and repeated ranges, open ends, blanks.
std::string GeneratedPageList(std::mt19937& rng, int pages) {
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string list;
  const int items = 1 + pick(4);
  for (int i = 0; i < items; ++i) {
    const int a = 1 + pick(pages + 3), b = 1 + pick(pages + 3);
    std::string item;
    switch (pick(7)) {
      case 0: item = std::to_string(a); break;
      case 1: item = std::to_string(std::max(a, b)) + "-" + std::to_string(std::min(a, b)); break;  // reversed
      case 2: item = "-" + std::to_string(a); break;
      case 3: item = " " + std::to_string(a) + " "; break;
      default: item = std::to_string(std::min(a, b)) + "-" + std::to_string(std::max(a, b)); break;
    }
    list += (i ? "," : "") + item;
    if (pick(5) == 0) list += "," + item;  // repeated
  }
  return list;
}

}  // namespace

// Choices drawn from their whole range, sent to the remote printer through
// every route: the queued jobs, printed as the site prints them (each job
// with the copies it carries), give the pages the same choice prints here.
// KEX_REMOTE_SEEDS="FIRST LAST" runs more seeds.
TEST_F(RemoteJobs, GeneratedChoicesQueueWhatTheSameChoicePrintsHere) {
  unsigned first = 1, last = 3;
  if (const char* seeds = std::getenv("KEX_REMOTE_SEEDS")) std::sscanf(seeds, "%u %u", &first, &last);
  for (unsigned seed = first; seed <= last; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int pages = 0;
    const std::string text = GeneratedReport(rng, pages);
    kextest::RemoteJobRow row{"generated", "", "", 1, false, true, true, ""};
    if (pick(3) != 0) row.pages = GeneratedPageList(rng, pages);
    if (pick(4) == 0) row.section = "S" + std::to_string(1 + pick(4));
    row.odd = pick(4) != 0;
    row.even = pick(4) != 0;
    row.copies = pick(6) == 0 ? 1 + pick(999) : 1 + pick(3);
    row.collate = pick(2) == 0;
    report = dir / ("gen" + std::to_string(seed) + ".kex");
    kextest::WriteFile(report, text);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": pages " + row.pages + " section " + row.section + " odd " +
                 std::to_string(row.odd) + " even " + std::to_string(row.even) + " copies " +
                 std::to_string(row.copies) + " collate " + std::to_string(row.collate) + "\n" + text);

    // What the choice prints here, one copy, then as its copies print.
    const std::string local = dir / ("local" + std::to_string(seed) + ".pdf");
    kextest::RemoteJobRow one = row;
    one.copies = 1;
    std::string arguments = kextest::RemoteJobArguments(one, report, "") + "|0|" + local;
    kextest::ProgramRun run = kextest::RunProgram("kexprint", {arguments}, Environment(false), dir.path(), 120);
    const std::vector<std::string> here = Copied(PrintedPages(local), row.copies, row.collate);
    ASSERT_EQ(run.exitCode, here.empty() ? 1 : 0) << run.err;

    auto same = [&here](const std::vector<std::string>& printed) {
      if (printed == here) return std::string("same");
      std::string diff = std::to_string(printed.size()) + " pages, here " + std::to_string(here.size());
      for (size_t i = 0; i < std::min(printed.size(), here.size()); ++i)
        if (printed[i] != here[i]) return diff + "; page " + std::to_string(i + 1) + ":\n  " + printed[i] + "\n  here " + here[i];
      return diff;
    };

    // The window refuses in its field a page list it cannot read, when the
    // pages (not a section) are chosen.
    int32_t low = 0, high = 0;
    const bool windowTakesIt = row.pages.empty() || !row.section.empty() || kex::PageListSpan(row.pages, low, high);
    EmptyQueue();
    window.reset();
    engine.reset();
    const std::string said = ThroughTheDialog(row);
    if (!offered) {
      // A section the report does not have is one the dialog does not list.
      EXPECT_TRUE(here.empty());
    } else if (windowTakesIt) {
      EXPECT_EQ(same(PrintedAtTheSite("window")), "same") << "the window's print dialog\n" << said;
      EXPECT_EQ(said.empty(), !here.empty()) << said;
    } else {
      EXPECT_TRUE(kextest::FilesEndingIn(Queue(), ".data").empty());
      EXPECT_NE(said, "");
    }

    for (const bool host : {false, true}) {
      EmptyQueue();
      arguments = kextest::RemoteJobArguments(row, report);
      run = host ? kextest::RunProgram("kexhost", {"--print", arguments}, Environment(true), dir.path(), 120)
                 : kextest::RunProgram("kexprint", {arguments}, Environment(false), dir.path(), 120);
      EXPECT_EQ(same(PrintedAtTheSite(host ? "kexhost" : "kexprint")), "same") << (host ? "the library" : "kexprint") << "\n"
                                                                      << run.out << run.err;
    }
  }
}
