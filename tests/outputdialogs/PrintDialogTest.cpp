/*
 * Opens the print dialog on a three-page report with a fixed list of printers, works its controls
 * and checks what it hands back. The fixture's options and current printer outlive each dialog, so
 * they show both what an opening changes and what a print or a cancel leaves. An installed printer
 * or a PDF file ends with PrintConfirmed at 1 for the caller to act on. A remote printer leaves it
 * at 0 and puts its jobs in the E-Queue folder instead. A field that is refused keeps the dialog
 * open, with one message recorded.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "output/OutputFixture.h"
#include "output/dialogs/PrinterCatalog.h"
#include "output/dialogs/printersetup.h"
#include "platform/qt/Encoding.h"

using namespace kex;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

// Each section fills exactly one page, so a choice of section and a choice of page can be checked
// by the same texts.
const std::string kReport =
    "PAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n[HEADER]\r\n[DATA]\r\n"
    ":One\r\nFirst page{\\NP}\r\n:Two\r\nSecond page{\\NP}\r\n:Three\r\nThird page{\\N}\r\n";

// The second printer has no TO line: it is listed like the first, but choosing it must end as for
// an unknown printer.
const std::string kRemotePrinters =
    "MY_NAME=Ann Lee\r\nMY_E-MAIL_ADDRESS=ann@example.com\r\n[REMOTE PRINTERS]\r\n"
    "PRINTER_NAME=Branch office\r\nTO=branch@example.com\r\nREMOTE=HP 4\r\n"
    "PRINTER_NAME=No address\r\n";

// Keeps everything the dialog refers to. The order of the members matters: inputs is built from
// the printers and the current printer, so both must be declared before it, and the dialog comes
// last so that it is destroyed first.
struct PrintFixture : kextest::OutputFixture {
  FixedPrinterCatalog printers{{"Office Laser", "NovaPDF Writer", "Label printer"}, "Label printer"};
  std::string currentPrinter;
  PrintDialogInputs inputs{ctx, currentPrinter, &printers};
  PrintOptions options;
  std::unique_ptr<printersetup> dialog;

  PrintFixture() {
    // The remote printers are read from this file, so it must be there before a dialog is opened.
    WriteFile(folders.DataFolder + "/e-printer.ini", kRemotePrinters);
    EXPECT_TRUE(Load("sales.kex", kReport)) << LastBox();
  }
  // Opens the dialog as the window does, shown but without its own loop.
  printersetup& Open() {
    // Opening again destroys the dialog before it, so a reference from an earlier call must not be
    // used afterwards.
    dialog = std::make_unique<printersetup>(inputs, options);
    dialog->Form_Load();
    dialog->Form_Activate();
    dialog->show();
    return *dialog;
  }
  // Print; true when the dialog closed.
  bool Print() {
    // The click runs the whole print action before it returns, so visibility tells at once whether
    // the dialog accepted.
    dialog->imprimir->click();
    return !dialog->isVisible();
  }
  std::vector<std::string> Items(QComboBox* box) const {
    std::vector<std::string> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(ToCp1252(box->itemText(i)));
    return items;
  }
  std::vector<std::string> QueueFiles() const {
    std::vector<std::string> names;
    // A folder that was never made gives an empty list, which is what the tests of refused
    // printers look for.
    if (DIR* d = ::opendir((folders.WorkFolder + "/E-Queue").c_str())) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      ::closedir(d);
    }
    // readdir promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The report inside the queued pack.
  std::string QueuedReport(const std::string& stamp = "20260305090503") {
    // The default stamp is that of the first job of a print; a second job is asked for by its own.
    const std::string data = folders.WorkFolder + "/E-Queue/" + stamp + ".data";
    std::string container;
    UnpackedContainer unpacked;
    // Undone in two steps: the pack file gives the container, and the container gives the report.
    // If either fails, the text returned matches no expected report and shows up in the failure
    // message.
    if (!OpenPackFile(data, dir.path(), container) ||
        !UnpackPackContainer(container, dir.path(), language.BuiltInShiftKey, unpacked))
      return "(unreadable)";
    return ReadFile(unpacked.report);
  }
  QPoint PagePosition(int i) const { return dialog->page[static_cast<size_t>(i)]->pos(); }
};

}  // namespace

TEST(PrintDialog, OpeningFillsTheDialog) {
  PrintFixture f;
  ASSERT_EQ(f.session.PageCount(), 3);
  // Three values the opening must replace: zoom 0 becomes 100, 4 copies become 1, and the marks
  // are switched on again.
  f.options.PrintZoom = 0;
  f.options.Copies = 4;
  f.options.PrintMarks = 0;
  printersetup& d = f.Open();

  EXPECT_EQ(ToCp1252(d.windowTitle()), "<122>");
  // Installed printers without the PDF converter, the PDF file, then the remote ones.
  EXPECT_EQ(f.Items(d.Combo1), (std::vector<std::string>{"Office Laser", "Label printer", "Print to file (PDF)",
                                                          "Branch office", "No address"}));
  // The label warns that there is no printer, so it stays hidden while one is installed.
  EXPECT_FALSE(d.Label4->isVisible());
  EXPECT_EQ(ToCp1252(d.Combo1->currentText()), "Label printer");  // the system's default
  EXPECT_EQ(f.Items(d.Combosection), (std::vector<std::string>{"One", "Two", "Three"}));
  // The sections are listed but none is picked, so an untouched dialog prints the whole report.
  EXPECT_EQ(d.Combosection->currentText(), "");
  EXPECT_EQ(d.pagefrom->text(), "1-3");
  EXPECT_EQ(d.Text2->text(), "100");
  EXPECT_EQ(d.Text1->text(), "1");
  EXPECT_EQ(f.options.PrintZoom, 100);
  EXPECT_EQ(f.options.Copies, 1);
  EXPECT_EQ(f.options.PrintMarks, 1);

  // Whole document: no page choice, even and odd pages checked but not to change.
  EXPECT_TRUE(d.Check1->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{d.Option1, d.Option2, d.pagefrom, d.Label3, d.pares, d.impares})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_FALSE(d.Option1->isChecked() || d.Option2->isChecked());
  EXPECT_TRUE(d.pares->isChecked() && d.impares->isChecked());
  // The section list stays open to choice even for the whole document, and a section picked then
  // is taken over on printing.
  EXPECT_TRUE(d.Combosection->isEnabled());
  EXPECT_FALSE(d.Check3->isChecked());
  EXPECT_FALSE(d.Check4->isVisible());

  // The current printer of the run is shown next time; the report's printer
  // stands in until there is one.
  f.options.PrinterName = "From the report";
  // The name need not be in the list to be shown. The order of preference is the run's current
  // printer, the report's own, then the system's default.
  EXPECT_EQ(ToCp1252(f.Open().Combo1->currentText()), "From the report");
  f.currentPrinter = "Office Laser";
  EXPECT_EQ(ToCp1252(f.Open().Combo1->currentText()), "Office Laser");
}

TEST(PrintDialog, PageChoiceEnablesItsControls) {
  PrintFixture f;
  printersetup& d = f.Open();

  // A click on a box that is checked clears it, which moves the choice to the page list.
  d.Check1->click();  // off: a page list
  EXPECT_TRUE(d.Option1->isChecked());
  EXPECT_TRUE(d.Option1->isEnabled() && d.Option2->isEnabled());
  EXPECT_TRUE(d.pagefrom->isEnabled() && d.Label3->isEnabled() && d.pares->isEnabled() && d.impares->isEnabled());
  EXPECT_FALSE(d.Combosection->isEnabled());

  d.pagefrom->setText("2");
  d.Option2->click();  // a section
  EXPECT_FALSE(d.pagefrom->isEnabled() || d.Label3->isEnabled() || d.pares->isEnabled() || d.impares->isEnabled());
  EXPECT_TRUE(d.Combosection->isEnabled());
  EXPECT_EQ(d.pagefrom->text(), "2");  // no choice empties the other's field

  d.Option1->click();
  EXPECT_TRUE(d.pagefrom->isEnabled());
  EXPECT_FALSE(d.Combosection->isEnabled());

  d.Check1->click();  // back to the whole document
  // Returning to the whole document puts the full range back in place of the "2" typed before.
  EXPECT_EQ(d.pagefrom->text(), "1-3");
  EXPECT_FALSE(d.Option1->isEnabled() || d.pagefrom->isEnabled());
}

TEST(PrintDialog, CopiesAndZoomAreChecked) {
  // Copies run from 1 to 999 and must be whole, so "2.5" is refused. Zoom runs from 1 to 1000 and
  // is rounded, a half going to the even neighbour: 999.5 gives 1000 and 150.5 gives 150. With
  // both fields wrong, as in "0" and "0", the copies are reported.
  struct Case {
    const char* copies;
    const char* zoom;
    bool closes;
    int32_t wantCopies, wantZoom;
    const char* field;  // the field with the focus when refused
  } cases[] = {
      {"0", "100", false, 0, 0, "Text1"},      {"abc", "100", false, 0, 0, "Text1"},
      {"2.5", "100", false, 0, 0, "Text1"},    {"1000", "100", false, 0, 0, "Text1"},
      {"0", "0", false, 0, 0, "Text1"},        {"1", "0", false, 0, 0, "Text2"},
      {"1", "1001", false, 0, 0, "Text2"},     {"1", "x", false, 0, 0, "Text2"},
      {"999", "1000", true, 999, 1000, ""},    {"3", "999.5", true, 3, 1000, ""},
      {" 2 ", "150.5", true, 2, 150, ""},      {"1", "1", true, 1, 1, ""},
      // A count with more after it is no count: none is read out of it.
      {"1,5", "100", false, 0, 0, "Text1"},    {"3x", "100", false, 0, 0, "Text1"},
      {"999x", "100", false, 0, 0, "Text1"},   {"1e2", "100", false, 0, 0, "Text1"},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    // Neither 0 nor the usual 100, so the check after a refusal can tell an untouched zoom from a
    // reset one.
    f.options.PrintZoom = 80;
    printersetup& d = f.Open();
    d.Combo1->setEditText("Office Laser");
    d.Text1->setText(c.copies);
    d.Text2->setText(c.zoom);
    const std::string label = std::string(c.copies) + " / " + c.zoom;
    EXPECT_EQ(f.Print(), c.closes) << label;
    if (c.closes) {
      EXPECT_TRUE(f.boxes.shown.empty()) << label;
      EXPECT_EQ(f.options.Copies, c.wantCopies) << label;
      EXPECT_EQ(f.options.PrintZoom, c.wantZoom) << label;
      EXPECT_EQ(f.options.PrintConfirmed, 1) << label;
    } else {
      // One message, for the first field at fault; nothing taken over.
      ASSERT_EQ(f.boxes.shown.size(), 1u) << label;
      EXPECT_EQ(f.boxes.shown[0].text, "<132>") << label;
      EXPECT_EQ(f.boxes.shown[0].title, "<122>") << label;
      EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Critical) << label;
      // Guards against there being no focused field, so that case fails as a mismatch instead of
      // crashing the test.
      EXPECT_EQ(d.focusWidget() ? d.focusWidget()->objectName().toStdString() : "", c.field)
          << label;
      EXPECT_EQ(f.options.PrintZoom, 80) << label;
      EXPECT_EQ(f.options.Copies, 1) << label;
      EXPECT_EQ(f.options.PrintConfirmed, 0) << label;
    }
  }
}

TEST(PrintDialog, PageListIsCheckedWhenPagesAreChosen) {
  // The list may name pages beyond the report's three as long as some exist, so "1,2,3,5-9,15"
  // passes. "4-9" is well formed but names none, and gets a message of its own, 492. Lists that
  // cannot be read get 497, including the open range "3-".
  struct Case {
    const char* list;
    const char* box;  // "" when accepted
  } cases[] = {
      {"1,2,3,5-9,15", ""}, {" 2 ", ""},         {"3-", "<497> 3-"}, {"a", "<497> a"},
      {"", "<497>"},        {"2-1", "<497> 2-1"}, {"4-9", "<492>"},   {"1,,2", "<497> 1,,2"},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    printersetup& d = f.Open();
    d.Combo1->setEditText("Office Laser");
    d.Check1->click();
    d.pagefrom->setText(c.list);
    const bool closed = f.Print();
    if (!*c.box) {
      EXPECT_TRUE(closed) << c.list;
      // The list is handed on as typed, with the blanks around " 2 " still there.
      EXPECT_EQ(f.options.PageRange, c.list);
      EXPECT_EQ(f.options.PrintConfirmed, 1);
    } else {
      EXPECT_FALSE(closed) << c.list;
      ASSERT_EQ(f.boxes.shown.size(), 1u) << c.list;
      // For an empty list the message ends in a blank with nothing after it; trimming makes it
      // comparable.
      EXPECT_EQ(TrimBlanks(f.boxes.shown[0].text), c.box);
      EXPECT_EQ(d.focusWidget(), d.pagefrom) << c.list;
      EXPECT_EQ(f.options.PrintConfirmed, 0);
    }
  }

  // A section chosen: the page field is not read as a list.
  PrintFixture f;
  printersetup& d = f.Open();
  d.Combo1->setEditText("Office Laser");
  d.Check1->click();
  // Typed while the page list is still chosen, because the next click disables the field without
  // emptying it.
  d.pagefrom->setText("rubbish");
  d.Option2->click();
  d.Combosection->setCurrentIndex(1);
  EXPECT_TRUE(f.Print()) << f.LastBox();
  EXPECT_EQ(f.options.PrintSection, "Two");
}

TEST(PrintDialog, InstalledPrinterIsChosenByItsExactName) {
  PrintFixture f;
  printersetup& d = f.Open();
  d.Combo1->setEditText("Office Laser");
  d.Text1->setText("2");
  d.pares->setChecked(false);  // disabled, yet read as it stands
  d.Check2->click();           // print marks off
  // Index 2 is the third section, expected below as "Three" although the page range still covers
  // the whole report.
  d.Combosection->setCurrentIndex(2);  // picked while the whole document is chosen
  ASSERT_TRUE(f.Print());
  EXPECT_EQ(f.options.PrintConfirmed, 1);
  EXPECT_EQ(f.options.PrinterName, "Office Laser");
  EXPECT_EQ(f.currentPrinter, "Office Laser");
  EXPECT_EQ(f.options.PageRange, "1-3");
  EXPECT_EQ(f.options.Copies, 2);
  EXPECT_EQ(f.options.EvenPages, 0);
  EXPECT_EQ(f.options.OddPages, 1);
  EXPECT_EQ(f.options.PrintMarks, 0);
  EXPECT_EQ(f.options.PrintSection, "Three");
  EXPECT_TRUE(f.boxes.shown.empty());

  // A name differing in letter case only, or no printer at all: said, nothing queued.
  for (const char* name : {"office laser", "Nowhere", "No address"}) {
    PrintFixture g;
    g.Open().Combo1->setEditText(name);
    EXPECT_TRUE(g.Print()) << name;
    EXPECT_EQ(g.options.PrintConfirmed, 0) << name;
    EXPECT_EQ(g.options.PrinterName, "") << name;
    EXPECT_EQ(g.LastBox(), std::string("<133> ") + name);
    EXPECT_EQ(g.boxes.shown.back().icon, BoxIcon::Critical);
    EXPECT_TRUE(g.QueueFiles().empty()) << name;
  }
}

TEST(PrintDialog, WithoutAPrinterItSaysSoAndPrintsToAPdfFile) {
  PrintFixture f;
  FixedPrinterCatalog none{{}, ""};
  // Swapped before Open, since the dialog fills its list while it loads.
  f.inputs.Printers = &none;
  std::vector<std::string> asked;
  std::string answer;
  // Stands in for the save dialog: it notes each name suggested and returns the current answer.
  // Both are captured by reference, so the test can change the answer between prints; while it is
  // empty, no file has been given.
  f.inputs.AskPdfFile = [&](const std::string& suggested) {
    asked.push_back(suggested);
    return answer;
  };
  printersetup& d = f.Open();
  EXPECT_EQ(f.Items(d.Combo1), (std::vector<std::string>{"Print to file (PDF)", "Branch office", "No address"}));
  EXPECT_EQ(ToCp1252(d.Combo1->currentText()), "Print to file (PDF)");
  EXPECT_TRUE(d.Label4->isVisible());
  EXPECT_EQ(ToCp1252(d.Label4->text()), "<130>");

  // A name typed that is no printer: said, and the dialog stays for the PDF file.
  d.Combo1->setEditText("");
  EXPECT_FALSE(f.Print());
  EXPECT_EQ(f.LastBox(), "<130>");
  EXPECT_EQ(f.boxes.shown.back().title, "<131>");
  // The message also puts the list back on the PDF entry, so the next click on print asks for a
  // file.
  EXPECT_EQ(ToCp1252(d.Combo1->currentText()), "Print to file (PDF)");

  // The PDF file: no file given keeps the dialog, and so does the report
  // itself under another name, said in a box; a file given is the print.
  EXPECT_FALSE(f.Print());
  // The link's target is relative, so it leads to the report in the same folder. The PDF name then
  // looks different but is the same file.
  ASSERT_EQ(::symlink("sales.kex", (f.dir / "sales.pdf").c_str()), 0);
  const size_t before = kextest::FileHash(f.dir / "sales.kex");
  answer = f.dir / "sales.pdf";
  EXPECT_FALSE(f.Print());
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins and leaves its end open.
  EXPECT_EQ(f.LastBox().rfind("<440> " + f.dir / "sales.pdf: the same file as ", 0), 0u) << f.LastBox();
  EXPECT_EQ(kextest::FileHash(f.dir / "sales.kex"), before);
  // The extension is added for a bare name, giving "out.pdf".
  answer = f.dir / "out";
  ASSERT_TRUE(f.Print());
  // Asked three times, for no file, for the report itself and for "out". The empty printer name
  // did not get as far as asking.
  EXPECT_EQ(asked, (std::vector<std::string>{f.dir / "sales.pdf", f.dir / "sales.pdf", f.dir / "sales.pdf"}));
  EXPECT_EQ(f.options.PrintConfirmed, 1);
  EXPECT_EQ(f.options.PrintToFile, f.dir / "out.pdf");
  EXPECT_EQ(f.options.PrinterName, "");
  // One box for the missing printer and one for the same file; giving no file is not remarked on.
  EXPECT_EQ(f.boxes.shown.size(), 2u);
}

TEST(PrintDialog, RemotePrinterQueuesTheChosenPages) {
  struct Case {
    const char* name;
    std::function<void(printersetup&)> choose;
    std::vector<std::string> in, out;
  } cases[] = {
      {"whole", [](printersetup&) {}, {"First page", "Second page", "Third page"}, {}},
      {"pages",
       [](printersetup& d) {
         d.Check1->click();
         d.pagefrom->setText("2,3");
       },
       {"Second page", "Third page"},
       {"First page"}},
      {"section",
       [](printersetup& d) {
         d.Check1->click();
         d.Option2->click();
         d.Combosection->setCurrentIndex(0);
       },
       {"First page"},
       {"Third page"}},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    printersetup& d = f.Open();
    d.Combo1->setEditText("Branch office");
    c.choose(d);
    ASSERT_TRUE(f.Print()) << c.name << ": " << f.LastBox();
    // The jobs are already queued, so the caller must not print as well.
    EXPECT_EQ(f.options.PrintConfirmed, 0) << c.name;
    EXPECT_EQ(f.options.PrinterName, "") << c.name;
    // Each job is a pair of files with one stamp. "Printjob" sorts before "data" because capitals
    // come first in byte order.
    EXPECT_EQ(f.QueueFiles(), (std::vector<std::string>{"20260305090503.Printjob", "20260305090503.data"})) << c.name;
    EXPECT_EQ(ReadFile(f.folders.WorkFolder + "/E-Queue/20260305090503.Printjob"),
              "TO=branch@example.com\r\nSUBJECT=Kex Business Reports Print Job. Do not reply\r\n"
              "MSG=Print job generated by Ann Lee<ann@example.com>\r\n");
    const std::string report = f.QueuedReport();
    // The name after REMOTE= in the printer's entry becomes the first line of the queued report.
    EXPECT_TRUE(report.starts_with("PRINTER=HP 4\r\n")) << report;
    for (const auto& line : c.in) EXPECT_NE(report.find(line), std::string::npos) << c.name << ": " << line;
    for (const auto& line : c.out) EXPECT_EQ(report.find(line), std::string::npos) << c.name << ": " << line;
  }
}

// Pages with a gap between them go as a job a run: "1,3" queues page 1,
// then page 3, and page 2 in neither.
TEST(PrintDialog, RemotePagesWithAGapAreAJobARun) {
  PrintFixture f;
  printersetup& d = f.Open();
  d.Combo1->setEditText("Branch office");
  d.Check1->click();
  // Given in reverse on purpose: the jobs follow the order of the pages, so page 1 comes first.
  d.pagefrom->setText("3,1");
  ASSERT_TRUE(f.Print()) << f.LastBox();
  // Two jobs of one print need names of their own, so the second takes the stamp one higher.
  EXPECT_EQ(f.QueueFiles(), (std::vector<std::string>{"20260305090503.Printjob", "20260305090503.data",
                                                       "20260305090504.Printjob", "20260305090504.data"}));
  const std::string first = f.QueuedReport();
  EXPECT_NE(first.find("First page"), std::string::npos) << first;
  EXPECT_EQ(first.find("Second page"), std::string::npos) << first;
  EXPECT_EQ(first.find("Third page"), std::string::npos) << first;
  const std::string second = f.QueuedReport("20260305090504");
  EXPECT_NE(second.find("Third page"), std::string::npos) << second;
  EXPECT_EQ(second.find("Second page"), std::string::npos) << second;
  EXPECT_EQ(second.find("First page"), std::string::npos) << second;
}

TEST(PrintDialog, CollationAndCancel) {
  PrintFixture f;
  f.options.PrintConfirmed = 0;
  printersetup& d = f.Open();
  // Flat, the six pictures are three pairs 40 apart, the upper of each pair 8 to the right and 12
  // higher. Stacked, they form two piles of three with the same step, the second pile 67 to the
  // right of the first: 24 against 91.
  const QPoint flat[] = {{24, 124}, {64, 124}, {104, 124}, {32, 112}, {72, 112}, {112, 112}};
  const QPoint stacked[] = {{24, 124}, {32, 112}, {40, 100}, {91, 124}, {99, 112}, {107, 100}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.PagePosition(i), flat[i]) << i;

  d.Check3->click();
  // The option changes with the click itself and does not wait for print, which is why cancelling
  // cannot take it back.
  EXPECT_EQ(f.options.Collate, 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.PagePosition(i), stacked[i]) << i;
  d.Text1->setText("5");
  d.salir->click();
  EXPECT_FALSE(d.isVisible());
  // Cancel keeps the collation clicked, and nothing else.
  EXPECT_EQ(f.options.Collate, 1);
  EXPECT_EQ(f.options.Copies, 1);
  EXPECT_EQ(f.options.PrintConfirmed, 0);

  // Collated copies open collated.
  printersetup& again = f.Open();
  EXPECT_TRUE(again.Check3->isChecked());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(f.PagePosition(i), stacked[i]) << i;
}

TEST(PrintDialog, PagesStillBeingCountedPrintAsTheWholeDocument) {
  PrintFixture f;
  // An empty count is the state while pages are still being counted; the dialog then shows a range
  // without an end.
  f.session.Interp.Pages.PageCount.reset();
  printersetup& d = f.Open();
  EXPECT_EQ(d.pagefrom->text(), "1-");
  d.Combo1->setEditText("Office Laser");
  ASSERT_TRUE(f.Print());
  // The "1-" shown is not passed on, nor refused as an open range typed by hand would be: an empty
  // range stands for the whole document.
  EXPECT_EQ(f.options.PageRange, "");
  EXPECT_EQ(f.options.PrintConfirmed, 1);
}

TEST(PrintDialog, CalibrationProgramMissingIsSaid) {
  PrintFixture f;
  printersetup& d = f.Open();
  d.calibrate->click();
  EXPECT_EQ(f.LastBox(), "<460> " + f.folders.ProgramFolder + "/edgeset");
  // A missing helper program costs only the calibration; the dialog stays open for printing.
  EXPECT_TRUE(d.isVisible());
}
