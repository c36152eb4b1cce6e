// What the window's prints, exports and saves leave on the disk and show
// while they work: the one file the user named, whole or not at all, and
// how far a long one got.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <set>

#include "annot/AnnotationTable.h"
#include "common/Folders.h"
#include "annot/PageCanvas.h"
#include "output/dialogs/XLSFormat.h"
#include "viewer/WindowBars.h"
#include "OutputWiringFixture.h"
#include "support/ProgramRun.h"
#include "support/RemoteJobTable.h"

using namespace kex;
using kextest::OnNextModal;
using kextest::OutputWiring;

namespace {

// The text of each page of a PDF, read by pdftotext, blanks around it gone.
std::vector<std::string> PageTexts(const std::string& pdf) {
  const std::string text = kextest::RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  std::vector<std::string> pages;
  for (size_t from = 0, ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) {
    std::string page = text.substr(from, ff - from);
    page.erase(0, page.find_first_not_of(" \n"));
    page.erase(page.find_last_not_of(" \n") + 1);
    pages.push_back(page);
  }
  return pages;
}

// `pages` pages of `rows` lines of two cells each.
std::string LongReport(int pages, int rows) {
  const std::string maxY = std::to_string(rows * 300);
  std::string text = "REPORT_TITLE=Long\r\nPAGELENGTH=" + std::to_string(rows * 300 + 1000) +
                     "\r\nPAGEWIDTH=12000\r\nMAXY=" + maxY + "\r\n[HEADER]\r\n[DATA]\r\n";
  for (int page = 1; page <= pages; ++page)
    for (int row = 1; row <= rows; ++row)
      text += "{1}Page " + std::to_string(page) + " row " + std::to_string(row) + "{3000}" + std::to_string(row) +
              ".50" + (row == rows && page < pages ? "{\\NP}" : "{\\N}") + "\r\n";
  return text;
}

}  // namespace

// The print dialog's PDF file with copies: they all go into the one file
// named, in the order a printer gets them; a file named as a second copy
// once was stays as it was.
TEST_F(OutputWiring, CopiesPrintedIntoAPdfFileGoIntoTheOneFileNamed) {
  rpg_01& w = Open();
  const std::string pdf = dir / "out.pdf";
  kextest::WriteFile(dir / "out-2.pdf", "unrelated");
  std::set<std::string> names = kextest::FolderNames(dir.path());
  for (bool collate : {false, true}) {
    SCOPED_TRACE(collate ? "collated" : "not collated");
    // The second time over the file the first one wrote.
    boxes.shown.clear();
    if (collate) boxes.answers.push_back(BoxAnswer::Yes);
    OnNextModal<printersetup>([&](printersetup* d) {
      d->Combo1->setEditText(kPrintToPdfEntry);
      d->Check1->click();  // a page list
      d->pagefrom->setText("2-3");
      d->Text1->setText("2");
      d->Check3->setChecked(collate);
      OnNextModal<QFileDialog>([&](QFileDialog* f) {
        f->selectFile(PathToQt(pdf));
        static_cast<QDialog*>(f)->accept();
      });
      d->imprimir->click();
    });
    w.Toolbar1Button(kextest::kPrintSetupButton).Action->trigger();
    EXPECT_EQ(BoxTexts(), collate ? std::vector<std::string>{pdf + " " + ctx.language(165)} : std::vector<std::string>{});
    EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + pdf);
    const std::vector<std::string> second{"Second page", "Second page", "Third page", "Third page"};
    const std::vector<std::string> collated{"Second page", "Third page", "Second page", "Third page"};
    EXPECT_EQ(PageTexts(pdf), collate ? collated : second);
    EXPECT_EQ(kextest::ReadFile(dir / "out-2.pdf"), "unrelated");
    names.insert("out.pdf");
    EXPECT_EQ(kextest::FolderNames(dir.path()), names);
  }
}

// The status bar says what a print to a printer at another site did:
// how many jobs it queued, or that it queued none; never what a print
// before it did.
TEST_F(OutputWiring, TheStatusBarSaysWhatAPrintToAnotherSiteDid) {
  kextest::WriteFile(ctx.folders.DataFolder + "/E-PRINTER.INI", kextest::RemoteJobPrinters());
  // As the window's start makes them.
  std::string error;
  ASSERT_TRUE(CreateWorkFolders(ctx.folders, FolderOwner::Viewer, &error)) << error;
  rpg_01& w = Open();
  const struct Case {
    const char* pages;
    bool even;
    std::string said;
  } cases[] = {
      {"2", true, "1 " + ctx.language(446) + " Branch"},
      {"1,3", true, "2 " + ctx.language(447) + " Branch"},
      {"2", false, ctx.language(448) + " Branch"},  // page 2 is no odd page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pages) + (c.even ? "" : ", odd pages"));
    const std::string pdf = dir / ("pages " + std::to_string(&c - cases) + ".pdf");
    PrintIntoPdf(w, pdf);
    ASSERT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + pdf);
    boxes.shown.clear();
    OnNextModal<printersetup>([&c](printersetup* d) {
      d->Combo1->setEditText("Branch");
      d->Check1->click();  // a page list
      d->pagefrom->setText(c.pages);
      d->pares->setChecked(c.even);
      d->imprimir->click();
      if (d->isVisible()) d->salir->click();  // a field refused
    });
    w.Toolbar1Button(kextest::kPrintSetupButton).Action->trigger();
    EXPECT_EQ(ToCp1252(w.StatusText()), c.said) << ::testing::PrintToString(BoxTexts());
  }
}

// A workbook the library wrote only in part (its rows went into a work
// file that could not grow) is read back and refused: the user's file
// stays, and the window says it was not written, and why.
TEST_F(OutputWiring, AWorkbookCutShortLeavesTheFileAsItWasAndSaysSo) {
  kextest::WriteFile(report, LongReport(60, 50));
  rpg_01& w = Window();
  w.LoadReport(report);
  ASSERT_GT(engine->PageCount(), 0);
  const std::string book = dir / "t.xlsx";
  kextest::WriteFile(book, "precious");
  boxes.answers.push_back(BoxAnswer::Yes);  // replace it
  AnswerSaveDialog(book, 2);
  OnNextModal<XLSFormat>([](XLSFormat* d) {
    d->Check2->setChecked(false);  // no spreadsheet program opened afterwards
    kextest::FileSizeLimit limit(100 << 10);
    d->Command1->click();
  });
  w.MenuEntry("menu_export")->trigger();
  EXPECT_EQ(kextest::ReadFile(book), "precious");
  EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(158) + " " + book);
  ASSERT_EQ(boxes.shown.size(), 2u) << ::testing::PrintToString(BoxTexts());
  // The cause named as the other writers name it.
  EXPECT_NE(boxes.shown[1].text.find(book + ": cannot be written (File too large)"), std::string::npos)
      << boxes.shown[1].text;
  EXPECT_NE(boxes.shown[1].text.find("it was left as it is"), std::string::npos) << boxes.shown[1].text;
}

namespace {

// What the status bar and a progress bar showed each time either was
// painted: the window's events need not run for a long output to show.
class PaintLog : public QObject {
 public:
  struct Shown {
    std::string status;
    bool bar;
    int value;
  };
  explicit PaintLog(rpg_01& w) : w_(w) {
    w.StatusPanel1->installEventFilter(this);
    Watch(w.Progressbar1);
  }
  // The bar that shows the progress: the window's, or a dialog's own.
  void Watch(QProgressBar* bar) {
    bar_ = bar;
    bar->installEventFilter(this);
  }
  std::vector<Shown> shown;
  // The bar's values, in thousandths of its range, while it was shown;
  // each once.
  std::vector<int> BarValues() const {
    std::vector<int> values;
    for (const Shown& s : shown)
      if (s.bar && (values.empty() || values.back() != s.value)) values.push_back(s.value);
    return values;
  }
  bool Said(const std::string& text) const {
    for (const Shown& s : shown)
      if (s.status == text) return true;
    return false;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && bar_) {
      const int range = std::max(1, bar_->maximum() - bar_->minimum());
      shown.push_back({ToCp1252(w_.StatusPanel1->text()), bar_->isVisible(),
                       static_cast<int>(int64_t{bar_->value() - bar_->minimum()} * kProgressSteps / range)});
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  rpg_01& w_;
  QProgressBar* bar_ = nullptr;
};

}  // namespace

// A long export, a print into a PDF file and a save of the marks move a
// progress bar as they go and say how many pages they have, painted while
// they work; at the end the window's bar goes and the status says where
// the file went.
TEST_F(OutputWiring, EveryLongOutputShowsHowFarItIsWhileItWorks) {
  kextest::WriteFile(report, LongReport(12, 50));
  rpg_01& w = Window();
  w.LoadReport(report);
  ASSERT_EQ(engine->PageCount(), 12);
  w.show();
  struct Case {
    const char* name;
    std::string target;
    std::function<void(PaintLog&)> start;
    std::string saidOnTheWay;  // a status painted while it worked; "": none in particular
    size_t steps;              // how many values the bar showed at least
  };
  const std::string pdf = dir / "long.pdf", printed = dir / "page.pdf";
  auto spreadsheet = [&](const std::string& target, int filter) {
    return [&, target, filter](PaintLog& log) {
      AnswerSaveDialog(target, filter);
      OnNextModal<XLSFormat>([&log](XLSFormat* d) {
        d->Check2->setChecked(false);  // no spreadsheet program opened afterwards
        log.Watch(d->Progressbar1);
        d->Command1->click();
      });
      w.MenuEntry("menu_export")->trigger();
    };
  };
  auto exported = [&](const std::string& target, int filter) {
    return [&, target, filter](PaintLog&) {
      AnswerSaveDialog(target, filter);
      w.MenuEntry("menu_export")->trigger();
    };
  };
  const std::vector<Case> cases = {
      {"PDF export", pdf,
       [&](PaintLog&) {
         AnswerSaveDialog(pdf);
         w.Toolbar1Button(kextest::kPdfButton).Action->trigger();
       },
       ctx.language(159) + " " + pdf + ": 12 " + ctx.language(412), 2},
      {"delimited text", dir / "long.csv", exported(dir / "long.csv", 3), "", 10},
      {"plain text", dir / "long.txt", exported(dir / "long.txt", 4), "", 10},
      {"spreadsheet", dir / "long.xls", spreadsheet(dir / "long.xls", 1), "", 10},
      {"workbook", dir / "long.xlsx", spreadsheet(dir / "long.xlsx", 2), "", 10},
      {"a page printed into a PDF file", printed,
       [&](PaintLog&) {
         OnNextModal<printersetup>([&](printersetup* d) {
           d->Combo1->setEditText(kPrintToPdfEntry);
           d->Check1->click();
           d->pagefrom->setText("5");
           OnNextModal<QFileDialog>([&](QFileDialog* f) {
             f->selectFile(PathToQt(printed));
             static_cast<QDialog*>(f)->accept();
           });
           d->imprimir->click();
         });
         w.Toolbar1Button(kextest::kPrintSetupButton).Action->trigger();
       },
       ctx.language(488) + " " + printed + ": 1 " + ctx.language(411), 1},
      {"the marks saved", report,
       [&](PaintLog&) {
         AnnotationTable& marks = w.Canvas()->Table;
         AnnotationEntry& mark = marks.Slot(marks.NewSlot());
         mark.Kind = kMarkerKind;
         mark.X = 900, mark.Y = 600, mark.Width = 3000, mark.Height = 200;
         mark.BackColour = "65535";
         mark.Page = 7;
         marks.AnnotationsChanged = 1;
         EXPECT_TRUE(w.WriteAnnotatedReport(report, dir.path(), true));
       },
       "", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.shown.clear();
    PaintLog log(w);
    c.start(log);
    EXPECT_TRUE(boxes.shown.empty()) << BoxTexts().front();
    const std::vector<int> values = log.BarValues();
    // On its way the bar was painted moving on, near to its end.
    EXPECT_GE(values.size(), c.steps);
    // It only moved on: one bar for all the passes of the work.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GE(values.empty() ? 0 : *std::max_element(values.begin(), values.end()), kProgressSteps * 9 / 10);
    if (!c.saidOnTheWay.empty()) EXPECT_TRUE(log.Said(c.saidOnTheWay)) << c.saidOnTheWay;
    EXPECT_FALSE(w.Progressbar1->isVisible());
    if (c.target != report) EXPECT_EQ(ToCp1252(w.StatusText()), ctx.language(441) + " " + c.target);
  }
}

// One report gives one export wherever the window stands: from any page,
// at any zoom, each writer writes the same file, and the same as kexexport,
// whose window never left page 1. The page words and codes of every row,
// the header's and the footer's among them, read as on the report's first
// page. A workbook is compared by its sheet and its texts (the library
// dates the file), a PDF by the text of its pages.
TEST_F(OutputWiring, AnExportIsTheSameFileFromWhateverPageTheWindowShows) {
  std::string text = "REPORT_TITLE=Pages\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=1500\r\nSPACING=240\r\n"
                     "PAGAUX=10\r\n[HEADER]\r\n{1}{B=Y}Pages @@pag of @@ofpag{B=N;\\N}\r\n"
                     "[FOOTER]\r\n{1}Page @@pag of @@ofpag{4000}{PAG}{OFPAG}{PAGAUX}{\\N}\r\n[DATA]\r\n";
  for (int row = 1; row <= 30; ++row)
    text += "{1}Row " + std::to_string(row) + " on @@pag{3000}" + std::to_string(row) + ".50{\\N}\r\n";
  kextest::WriteFile(report, text);
  rpg_01& w = Window();
  w.LoadReport(report);
  const int32_t pages = engine->PageCount();
  ASSERT_GE(pages, 5);
  const struct Kind {
    const char* extension;
    int filter;
  } kinds[] = {{"csv", 3}, {"txt", 4}, {"xls", 1}, {"xlsx", 2}, {"pdf", 0}};
  // What a file holds, as far as it is the report's.
  auto content = [](const std::string& file) {
    if (file.ends_with(".xlsx"))
      return kextest::RunCommand("unzip -p '" + file + "' xl/worksheets/sheet1.xml xl/sharedStrings.xml");
    if (file.ends_with(".pdf")) return kextest::RunCommand("pdftotext -layout '" + file + "' - 2>/dev/null");
    return kextest::ReadFile(file);
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.extension);
    const std::string theirs = dir / (std::string("kexexport.") + k.extension);
    const kextest::ProgramRun run = kextest::RunProgram("kexexport", {report, theirs}, {}, dir.path(), kextest::kHangSeconds);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = content(theirs);
    ASSERT_FALSE(expected.empty());
    if (std::string_view(k.extension) == "txt")
      EXPECT_NE(expected.find("Page 1 of " + std::to_string(pages)), std::string::npos) << expected;
    // Standing on the first page, the last one, one between, zoomed in.
    const struct Stand {
      int32_t page;
      double zoom;
    } stands[] = {{1, 1}, {pages, 1}, {2, 2}, {pages - 1, 0.5}};
    for (const Stand& s : stands) {
      SCOPED_TRACE("page " + std::to_string(s.page) + " at " + std::to_string(s.zoom));
      w.RunViewerCommand("ZULCMDZOOM=" + std::to_string(static_cast<int>(s.zoom * 100)));
      w.GoToPageNumber(s.page);
      ASSERT_EQ(engine->CurrentPage(), s.page);
      const std::string ours = dir / ("window." + std::string(k.extension));
      boxes.shown.clear();
      boxes.answers = {BoxAnswer::Yes};  // the file of the stand before is replaced
      AnswerSaveDialog(ours, std::max(k.filter, 1));
      if (k.filter == 0) {
        w.Toolbar1Button(kextest::kPdfButton).Action->trigger();
      } else {
        if (std::string_view(k.extension).starts_with("xls"))
          OnNextModal<XLSFormat>([](XLSFormat* d) {
            d->Check2->setChecked(false);  // no spreadsheet program opened afterwards
            d->Command1->click();
          });
        w.MenuEntry("menu_export")->trigger();
      }
      EXPECT_EQ(content(ours), expected);
      // The window still shows the page it stood on.
      EXPECT_EQ(engine->CurrentPage(), s.page);
    }
  }
}
