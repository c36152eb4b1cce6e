// PrintReport: the kinds it prints, the expert-mode string, and the page
// loop's copies, collation, page lists, parity and sections, read back from
// the PDF files the jobs write.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "control/PrintFixture.h"
#include "output/OutputContext.h"
#include "document/PackFile.h"
#include "support/UsersFile.h"

namespace {

using kextest::PageMarkers;
using kextest::PagedReport;
using kextest::PrintFixture;
using kextest::ExpectKept;
using kextest::UsersFile;
using Pages = std::vector<std::string>;

// The first three outcomes must leave no PDF behind. The loop then deletes the PDF before each
// print, so every success is shown by a newly written file.
TEST(PrintReport, OutcomesByName) {
  PrintFixture f;
  EXPECT_EQ(f.Print(""), kex::kResponseNoFileName);
  // This file exists and holds a valid report, so the refusal can come only from its extension.
  f.Write("r.kexx", PagedReport(1));
  EXPECT_EQ(f.Print(f.dir / "r.kexx"), kex::kResponseUnknownKind);
  EXPECT_EQ(f.Print(f.dir / "missing.kex"), kex::kResponseNotFound);
  EXPECT_FALSE(kextest::Exists(f.pdf));
  // The extension counts in mixed case, and names ending in .$$1 or .$$1WM2 print as reports too.
  for (const char* name : {"mixed.kEx", "work.$$1", "work.$$1WM2"}) {
    ::unlink(f.pdf.c_str());
    EXPECT_EQ(f.PrintText(PagedReport(1), name), kex::kResponseDone) << name << f.kex->LastError();
    EXPECT_EQ(PageMarkers(f.pdf), Pages{"P1"}) << name;
    // The call leaves the host's property as it was set, even though it works on copies of its
    // own.
    EXPECT_EQ(f.kex->KexFileName, kex::Variant(f.dir / name));
  }
}

// Three files print one line apiece, and one report includes the other two, by a file address and
// by a home address. Every way of naming the report must therefore give all three lines, which
// shows that the report and its includes were both resolved.
TEST(PrintReport, FileAndHomeAddressesPrintTheFileTheyName) {
  PrintFixture f;
  ::mkdir((f.dir / "home").c_str(), 0700);
  ::mkdir((f.dir / "home/my reports").c_str(), 0700);
  f.Write("home/my reports/part one.txt", "By url{\\N}\n");
  f.Write("home/part two.txt", "By home{\\N}\n");
  // The file address writes the blanks as %20, while the home address has a plain blank. In these
  // expressions `/` binds tighter than `+`, so the path is joined before the text around it is
  // added.
  f.Write("home/my reports/r.kex", "[HEADER]\n[DATA]\nReport{\\N}\n{COPY=file://" + f.dir /
                                       "home/my%20reports/part%20one.txt}\n{COPY=~/part two.txt}\n");
  // HOME leads into the test's own folder, so `~/` in the report's address and in its include
  // finds the files written above.
  kextest::EnvGuard home("HOME", f.dir / "home");
  // Relative paths count from the folder the host runs in.
  kextest::FolderGuard in(f.dir / "home");
  for (const std::string& address :
       {"file://" + f.dir / "home/my%20reports/r.kex", std::string("~/my reports/r.kex"),
        "file:" + f.dir / "home/my%20reports/r.kex", "file://localhost" + f.dir / "home/my reports/r.kex",
        std::string("my reports/r.kex"), std::string("./my reports/r.kex")}) {
    ::unlink(f.pdf.c_str());
    // The PDF was deleted just before, so an address that fails cannot pass on the pages of the
    // previous one.
    EXPECT_EQ(f.Print(address), kex::kResponseDone) << address << " " << f.kex->LastError();
    const std::string text = f.Text();
    for (const char* line : {"Report", "By url", "By home"})
      EXPECT_NE(text.find(line), std::string::npos) << address << ": " << line << "\n" << text;
  }
}

// A report that cannot be opened is named with the cause in LastError.
TEST(PrintReport, OpenFailuresNameTheFileAndTheCause) {
  PrintFixture f;
  ::mkdir((f.dir / "folder.kex").c_str(), 0700);
  f.Write("locked.kex", PagedReport(1));
  ::chmod((f.dir / "locked.kex").c_str(), 0);
  // Addresses that fail to open and the exact text expected for them. A local file address is
  // reported by its plain path, but one naming another computer is kept as written, since it
  // stands for no path here.
  struct Case {
    std::string address;
    std::string error;
  } cases[] = {
      {f.dir / "missing.kex", f.dir / "missing.kex: No such file or directory"},
      {f.dir / "gone/missing.kex", f.dir / "gone/missing.kex: No such file or directory"},
      {f.dir / "folder.kex", f.dir / "folder.kex: is a folder, not a file"},
      {"file://" + f.dir / "missing.kex", f.dir / "missing.kex: No such file or directory"},
      {"file://otherhost/r.kex", "file://otherhost/r.kex: names a file on the computer \"otherhost\"; only file:// "
                                 "addresses of this computer open (file:///folder/report.kex)"},
      {f.dir / "locked.kex", f.dir / "locked.kex: Permission denied"},
  };
  for (const Case& c : cases) {
    // The administrator reads what is locked to others.
    if (c.address.ends_with("locked.kex") && ::geteuid() == 0) continue;
    // A folder, a locked file and an address on another computer answer with the same code as a
    // missing file; only LastError tells them apart.
    EXPECT_EQ(f.Print(c.address), kex::kResponseNotFound) << c.address;
    EXPECT_EQ(f.kex->LastError(), c.error);
    EXPECT_FALSE(kextest::Exists(f.pdf));
  }
}

// What stops a named file being printed is in LastError, in the words
// every reader of the system uses; a table that cannot be loaded is a note.
TEST(PrintReport, LastErrorSaysWhyAFileIsNotPrinted) {
  PrintFixture f;
  // Opening a FIFO for reading waits for a writer, and /dev/zero never ends. The kind of file has
  // to be checked before it is read, or this test would hang.
  const std::string fifo = f.dir / "pipe.kex", zero = f.dir / "zero.kex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  // The content is a valid report, but the name has no extension, so the refusal rests on the
  // name.
  const std::string plain = f.Write("plain", PagedReport(1));
  const std::string table = f.dir / "gone.cnv";
  const std::string converted = f.Write("c.kex", "CONVERSION=" + table + "\n" + PagedReport(1));
  // The same cause can come with different codes: a link named zero.kex has a report's extension
  // and gives kResponseFailed, while /dev/zero itself has none and gives kResponseUnknownKind.
  struct Case {
    std::string address;
    int response;
    std::string error;
  } cases[] = {
      {fifo, kex::kResponseFailed, fifo + ": is not a regular file"},
      {zero, kex::kResponseFailed, zero + ": is not a regular file"},
      {"/dev/zero", kex::kResponseUnknownKind, "/dev/zero: is not a regular file"},
      {plain, kex::kResponseUnknownKind, plain + ": not a report: reports (.kex), listings (.txt, .lst, .prn) and data "
                                                 "files (.kdn, .ktp) can be printed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(f.Print(c.address), c.response) << c.address;
    EXPECT_EQ(f.kex->LastError(), c.error);
    EXPECT_FALSE(kextest::Exists(f.pdf));
  }
  // A missing character table does not stop the print: the response is still kResponseDone and the
  // PDF is there. The single box checked below also shows that the refusals above opened none.
  EXPECT_EQ(f.Print(converted), kex::kResponseDone) << f.kex->LastError();
  EXPECT_TRUE(kextest::Exists(f.pdf));
  // Told in a box where one can be shown (a note without a display).
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  // Named for the report it was for.
  EXPECT_EQ(f.boxes.shown[0].text.rfind(converted + ": " + kex::EntryWithName(f.process->Language(271), table + ": "), 0),
            0u)
      << f.boxes.shown[0].text;
}

// The string carries its fields between bars: file, printer, pages, copies, collate, even, odd and
// section, then further ones. It stands in for both KexFileName and the dialog, and what it leaves
// out takes a default.
TEST(PrintReport, ExpertModeStringNamesTheFileAndTheOptions) {
  PrintFixture f;
  const std::string report = f.Write("r.kex", PagedReport(5));
  // Blanks before the marker and small letters are accepted. The string ends after the file name,
  // so even and odd both count as not asked for.
  f.kex->ViewerArguments = "   #expertmode|" + report + "|";
  int16_t prompt = 1;
  f.kex->KexFileName = kex::Variant();
  int16_t refresh = 0, noPrint = 0;
  f.kex->PrintReport(prompt, refresh, noPrint);
  // The prompt is passed by reference. It went in as 1 and comes back as 0, because the string
  // replaces the dialog.
  EXPECT_EQ(prompt, 0);
  EXPECT_TRUE(f.dialog.offers.empty());
  // The kind is that of the file printed, not of the empty name; neither
  // even nor odd pages asked for: nothing is printed, and the call says so.
  EXPECT_EQ(f.ResponseCode(), kex::kResponseNothingPrinted) << f.kex->LastError();
  EXPECT_NE(f.kex->LastError().find("odd"), std::string::npos) << f.kex->LastError();
  // The name taken from the string is not written back into the host's property.
  EXPECT_TRUE(f.kex->KexFileName.IsEmpty());
  const kex::ExpertFields& e = f.process->Request.Expert;
  EXPECT_FALSE(e.ExpertCopies);
  EXPECT_EQ(e.ExpertCollate, 0);
  EXPECT_EQ(e.ExpertPrinter, "");
  EXPECT_EQ(e.ExpertPageRange, "");
  EXPECT_FALSE(kextest::Exists(f.pdf));

  // Even pages only, two copies written with blanks around the count.
  f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Office Printer|| 2 |1|1|0||100||0";
  // Print sets KexFileName to the empty text here, so the string is the only thing that names a
  // report.
  EXPECT_EQ(f.Print(""), kex::kResponseDone) << f.kex->LastError();
  // Of five pages the even ones are 2 and 4, and with collation on that pair is gone through
  // twice. Without collation the order would be P2, P2, P4, P4.
  EXPECT_EQ(PageMarkers(f.pdf), (Pages{"P2", "P4", "P2", "P4"}));

  // Odd pages only of a list holding only an even page: the choice of
  // odd pages left it out, and the call says so, not that the report
  // lacks the page.
  ::unlink(f.pdf.c_str());
  f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Office Printer|2|1|0|0|1||100||0";
  EXPECT_EQ(f.Print(""), kex::kResponseNothingPrinted);
  EXPECT_EQ(f.kex->LastError(),
            report + ": only odd pages were asked for, and the pages asked for (2) hold none: nothing was printed.");
  // Both parities are asked for and the range 6-9 lies beyond the report's five pages, so the
  // message must blame the list and not the choice of odd or even pages.
  f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Office Printer|6-9|1|0|1|1||100||0";
  EXPECT_EQ(f.Print(""), kex::kResponseNothingPrinted);
  EXPECT_EQ(f.kex->LastError(), report + ": no page of the report is among the pages asked for (6-9): nothing was printed.");
  EXPECT_FALSE(kextest::Exists(f.pdf));

}

// The process outlives a call, so settings left over from one print would show in the next. The
// first call sets printer, range, copies, collation, parity and section; the second gives none of
// them and must find the defaults.
TEST(PrintReport, EachCallPrintsWithWhatItWasGiven) {
  PrintFixture f;
  const std::string report =
      f.Write("r.kex", "[HEADER]\n[DATA]\n:First\nP1{\\N}\n{\\NP}\nP2{\\N}\n{\\NP}\n:Second\nP3{\\N}\n{\\NP}\n"
                       "P4{\\N}\n{\\NP}\nP5{\\N}\n");
  // Section Second, even pages, two collated copies on the label printer.
  f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Label Printer|1-4|2|1|1|0|Second|50||0";
  EXPECT_EQ(f.Print(""), kex::kResponseDone) << f.kex->LastError();
  // Section Second starts on page 3, the list 1-4 shuts out page 5, and the even pages leave page
  // 4 alone. Two copies make P4, P4.
  EXPECT_EQ(PageMarkers(f.pdf), (Pages{"P4", "P4"}));

  // A later call without a string: every page once, on the default printer.
  f.kex->ViewerArguments.clear();
  ::unlink(f.pdf.c_str());
  EXPECT_EQ(f.Print(report), kex::kResponseDone) << f.kex->LastError();
  EXPECT_EQ(PageMarkers(f.pdf), (Pages{"P1", "P2", "P3", "P4", "P5"}));
  EXPECT_EQ(f.process->Printer.DeviceName(), "Office Printer");
  EXPECT_TRUE(f.process->Request.Expert.ExpertModeText.empty());
  EXPECT_EQ(f.process->Options.PrintMarks, "1");
}

// One row of the table below: a report of `pages` pages, the options it is printed with, and the
// jobs expected from it.
struct LoopCase {
  const char* name;
  int pages;
  // The text begins with a bar because it is joined straight onto the report's path. A field left
  // empty keeps its bars, so `||3` means no page list and three copies.
  std::string fields;  // printer|pages|copies|collate|even|odd|section
  // Each inner list holds the page markers of one job, in printing order. An empty outer list
  // means that no job was made.
  std::vector<Pages> jobs;
  int response = kex::kResponseDone;
};

TEST(PrintReport, CopiesCollationAndPageListsMakeTheJobs) {
  // Uncollated copies of a page follow each other within a job, but each copy of the last listed
  // page ends its job. Three copies of two pages give P1 three times and P2, then P2 and P2 as
  // jobs of their own. The list 3,1 prints in the report's order, yet it is page 1, listed last,
  // whose copies are split. Collated copies stay together in one job.
  const std::vector<LoopCase> cases = {
      {"three copies", 2, "|Office Printer||3|0|1|1|", {{"P1", "P1", "P1", "P2"}, {"P2"}, {"P2"}}},
      {"collated", 2, "|Office Printer||3|1|1|1|", {{"P1", "P2", "P1", "P2", "P1", "P2"}}},
      {"page list", 8, "|Office Printer|2-3,7|2|0|1|1|", {{"P2", "P2", "P3", "P3", "P7"}, {"P7"}}},
      {"list out of order", 4, "|Office Printer|3,1|2|0|1|1|", {{"P1"}, {"P1"}, {"P3", "P3"}}},
      {"odd pages", 5, "|Office Printer||1|0|0|1|", {{"P1", "P3", "P5"}}},
      {"no such pages", 3, "|Office Printer|7-9|1|0|1|1|", {}, kex::kResponseNothingPrinted},
      {"copies below one are refused", 2, "|Office Printer||0|0|1|1|", {}, kex::kResponseFailed},
      {"no copies named print the report's one", 2, "|Office Printer|||0|1|1|", {{"P1", "P2"}}},
  };
  for (const LoopCase& c : cases) {
    PrintFixture f;
    const std::string report = f.Write("r.kex", PagedReport(c.pages));
    f.kex->ViewerArguments = "#EXPERTMODE|" + report + c.fields + "|100||1";
    EXPECT_EQ(f.Print(""), c.response) << c.name << f.kex->LastError();
    // Jobs cuts the PDF's pages at the job ends the printer recorded, so a wrong split between
    // jobs fails here even when the order of the pages is right.
    EXPECT_EQ(f.Jobs(), c.jobs) << c.name;
    // Several jobs share the one PDF file; a further job does not open a numbered second file.
    EXPECT_FALSE(kextest::Exists(f.dir / "out-2.pdf")) << c.name;
  }
}

TEST(PrintReport, ASectionPrintsExactlyItsPages) {
  struct Case {
    std::string section;
    Pages pages;
  } cases[] = {{"One", {"P1", "P2"}}, {"Two", {"P3"}}, {"Three", {"P4"}}};
  for (const Case& c : cases) {
    PrintFixture f;
    // A section begins on the page where its colon line stands and runs to the next such line or
    // to the end of the report. One therefore covers pages 1 and 2, and Three covers just the last
    // page.
    const std::string report = f.Write(
        "r.kex", "[HEADER]\n[DATA]\n:One\nP1{\\N}\n{\\NP}\nP2{\\N}\n{\\NP}\n:Two\nP3{\\N}\n{\\NP}\n:Three\nP4{\\N}\n");
    f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Office Printer||1|0|1|1|" + c.section + "|100||1";
    EXPECT_EQ(f.Print(""), kex::kResponseDone) << c.section << f.kex->LastError();
    EXPECT_EQ(PageMarkers(f.pdf), c.pages) << c.section;
  }
  // A section the report does not have prints nothing, and says so.
  PrintFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\n:One\nP1{\\N}\n");
  f.kex->ViewerArguments = "#EXPERTMODE|" + report + "|Office Printer||1|0|1|1|Four|100||1";
  EXPECT_EQ(f.Print(""), kex::kResponseNothingPrinted);
  // The message names the missing section, so the user can tell a mistyped name from an empty
  // choice of pages.
  EXPECT_NE(f.kex->LastError().find("Four"), std::string::npos) << f.kex->LastError();
  EXPECT_FALSE(kextest::Exists(f.pdf));
}

// The scripted dialog returns `choice` unchanged and records what it was offered. `choice` lives
// on between prints, so a step that needs a fresh answer has to replace it.
TEST(PrintReport, TheDialogChoosesOrCancels) {
  PrintFixture f;
  const std::string report = f.Write("r.kex", PagedReport(4));
  f.dialog.choice.Cancelled = true;
  EXPECT_EQ(f.Print(report, 1), kex::kResponseCancelled);
  EXPECT_EQ(f.kex->LastError(), report + ": the print dialog was cancelled: nothing was printed.");
  EXPECT_FALSE(kextest::Exists(f.pdf));
  ASSERT_EQ(f.dialog.offers.size(), 1u);
  // The installed printers come first in their own order, and the entry for printing to a PDF file
  // follows them.
  EXPECT_EQ(f.dialog.offers[0].Printers,
            (std::vector<std::string>{"Office Printer", "Label Printer", "Print to file (PDF)"}));
  EXPECT_FALSE(f.dialog.offers[0].NoPrinterInstalled);

  f.dialog.choice = kex::PrintSetupChoice();
  f.dialog.choice.PrinterName = "Label Printer";
  // The page list goes with EntireDocument switched off, and of the four pages only 2 and 3 are
  // printed.
  f.dialog.choice.EntireDocument = false;
  f.dialog.choice.Pages = "2-3";
  EXPECT_EQ(f.Print(report, 1), kex::kResponseDone) << f.kex->LastError();
  EXPECT_EQ(PageMarkers(f.pdf), (Pages{"P2", "P3"}));
  // The pages still land in the fixture's PDF file, so the choice of printer shows in the device
  // name and not in where the output goes.
  EXPECT_EQ(f.process->Printer.DeviceName(), "Label Printer");

  // After a cancel, a print without the dialog answers 0 again.
  f.dialog.choice.Cancelled = true;
  EXPECT_EQ(f.Print(report, 1), kex::kResponseCancelled);
  // The script still says Cancelled, so kResponseDone shows both that the dialog was not consulted
  // and that the earlier response was not kept.
  EXPECT_EQ(f.Print(report, 0), kex::kResponseDone);

  // A printer nobody has: the box, and nothing printed.
  ::unlink(f.pdf.c_str());
  f.dialog.choice = kex::PrintSetupChoice();
  f.dialog.choice.PrinterName = "Nowhere";
  EXPECT_EQ(f.Print(report, 1), kex::kResponseFailed);
  EXPECT_FALSE(kextest::Exists(f.pdf));
  // This has to be an ASSERT, because back() on an empty vector is undefined.
  ASSERT_FALSE(f.boxes.shown.empty());
  EXPECT_EQ(f.boxes.shown.back().title, f.process->Language(122));
  EXPECT_EQ(f.boxes.shown.back().text, f.process->Language(133) + " Nowhere");
}

// The PDF file the host named is the dialog's: its PDF entry is offered
// first and takes that file without asking for another.
TEST(PrintReport, TheDialogTakesTheHostsPdfFileWithoutAskingAgain) {
  PrintFixture f;
  const std::string report = f.Write("r.kex", PagedReport(2));
  f.dialog.choice.PrinterName = kex::kPrintToPdfEntry;
  f.dialog.choice.PdfFile = f.pdf;
  // This first part uses the scripted dialog to capture the offer, which is then handed to the
  // real window further down.
  EXPECT_EQ(f.Print(report, 1), kex::kResponseDone) << f.kex->LastError();
  ASSERT_EQ(f.dialog.offers.size(), 1u);
  EXPECT_EQ(f.dialog.offers[0].CurrentPrinter, kex::kPrintToPdfEntry);
  EXPECT_EQ(f.dialog.offers[0].PdfFile, f.pdf);
  EXPECT_TRUE(f.dialog.offers[0].PdfFileGiven);
  EXPECT_EQ(PageMarkers(f.pdf), (Pages{"P1", "P2"}));

  // The library's own window, answered with Print.
  int fileDialogs = 0;
  // Show blocks in the window's own event loop, so everything that answers it must be set up
  // beforehand. This timer runs inside that loop and closes any file dialog that appears, so an
  // unwanted question is counted and does not hang the test.
  QTimer fileDialogWatch;
  QObject::connect(&fileDialogWatch, &QTimer::timeout, [&] {
    if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
      ++fileDialogs;
      d->reject();
    }
  });
  fileDialogWatch.start(2);
  // A zero timer fires once the event loop is running, by which time the window is up and can be
  // found among the top-level widgets by its object name.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (!d || d->objectName() != "printersetup" || !d->isVisible()) continue;
      d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      // If Ok did not close the window, rejecting it lets Show return, and the check on Cancelled
      // fails instead of the test waiting forever.
      if (d->isVisible()) d->reject();
    }
  });
  kex::QtPrintSetupDialog window;
  const kex::PrintSetupChoice choice = window.Show(f.dialog.offers[0]);
  EXPECT_FALSE(choice.Cancelled);
  EXPECT_EQ(choice.PdfFile, f.pdf);
  EXPECT_EQ(fileDialogs, 0);
}

// This fixture is built without a printer list, unlike PrintFixture, so the PDF entry is the only
// way left to print.
TEST(PrintReport, WithoutAPrinterTheDialogSaysSoOrPrintsIntoAPdfFile) {
  kextest::ControlFixture f;
  kextest::ScriptedPrintDialog dialog;
  f.process->Dialog = &dialog;
  const std::string report = f.Write("r.kex", PagedReport(2));
  f.kex->KexFileName = report;
  int16_t prompt = 1, refresh = 0, noPrint = 0;
  // An empty printer name stands for a dialog that was confirmed with no printer to choose.
  dialog.choice.PrinterName = "";
  f.kex->PrintReport(prompt, refresh, noPrint);
  ASSERT_EQ(dialog.offers.size(), 1u);
  EXPECT_TRUE(dialog.offers[0].NoPrinterInstalled);
  EXPECT_EQ(dialog.offers[0].CurrentPrinter, "Print to file (PDF)");
  EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
  EXPECT_EQ(f.kex->LastError(), report + ": " + f.process->Language(130));
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].title, f.process->Language(131));

  dialog.choice.PrinterName = "Print to file (PDF)";
  dialog.choice.PdfFile = f.dir / "chosen.pdf";
  // PrintReport takes the prompt by reference and may change it, so it is set again before the
  // second call.
  prompt = 1;
  f.kex->PrintReport(prompt, refresh, noPrint);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone) << f.kex->LastError();
  EXPECT_EQ(PageMarkers(f.dir / "chosen.pdf"), (Pages{"P1", "P2"}));
}

// Without a display the dialog's boxes become notes: a choice that cannot
// be carried out is said once, naming the report, never as a line of it.
TEST(PrintReport, AChoiceOfTheDialogThatFailsIsSaidOnceNamingTheReport) {
  kextest::ControlFixture f;
  // The process is built with a null box handler, which leaves CanShowWindows false. It borrows
  // the fixture's catalogue and clock, so the fixture has to be declared first and outlive it.
  kex::ControlProcess process(f.catalog.get(), nullptr, &f.clock);
  ASSERT_FALSE(process.CanShowWindows);
  process.Dirs.ProgramFolder = f.programFolder;
  // The variable shares its name with the namespace. Before `::` the language looks up only
  // namespaces, types and templates, so names such as kex::PrintSetupChoice below still resolve.
  kex::Kex kex(process);
  kextest::ScriptedPrintDialog dialog;
  process.Dialog = &dialog;
  // This makes Far a known remote printer. The second case thereby gets past the choice of printer
  // and fails on its section, which is why its message speaks of queueing and not of printing.
  kextest::WriteFile(f.dataFolder + "/E-PRINTER.INI",
                     "[REMOTE PRINTERS]\r\nPRINTER_NAME=Far\r\nEMAIL=far@example.com\r\nPRINTER=HQ\r\n");
  const std::string report = f.Write("r.kex", PagedReport(2));
  const std::string pdf = f.dir / "gone/x.pdf";
  struct Case {
    const char* what;
    std::string printer, section, pdf, said;
  } cases[] = {
      {"no printer at all", "Nowhere", "", "", report + ": " + process.Language(130)},
      {"a section not in the report", "Far", "Nope", "",
       report + ": the report has no section named Nope: nothing was queued."},
      {"a PDF file in a missing folder", kex::kPrintToPdfEntry, "", pdf,
       "cannot write " + pdf + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialog.choice = kex::PrintSetupChoice();
    dialog.choice.PrinterName = c.printer;
    dialog.choice.Section = c.section;
    dialog.choice.PdfFile = c.pdf;
    kex.KexFileName = report;
    int16_t prompt = 1, refresh = 0, noPrint = 0;
    kex.PrintReport(prompt, refresh, noPrint);
    EXPECT_EQ(kex.Response, kex::Variant(kex::kResponseFailed));
    // The whole text is compared, so a message said twice, or one with a line number in front,
    // would fail.
    EXPECT_EQ(kex.LastError(), c.said);
  }
}

TEST(PrintReport, DataFilesAndListingsArePrintedThroughTheirReports) {
  PrintFixture f;
  f.Write("tpl.kex", "[HEADER]\n[DATA]\nCustomer @NAME\n");
  // The data file names its template without a folder, and it is found beside the data file. The
  // value given for @NAME replaces that word in the template, so "Customer @NAME" prints as
  // "Customer Smith".
  const std::string kdn = f.Write("orders.kdn", "TEMPLATE=tpl.kex\n@NAME=Smith\nDOIT\n");
  EXPECT_EQ(f.Print(kdn), kex::kResponseDone) << f.kex->LastError();
  EXPECT_NE(f.Text().find("Customer Smith"), std::string::npos) << f.Text();
  // The report a call converts goes with the call.
  EXPECT_EQ(f.WorkFilesLeft(), "");

  ::unlink(f.pdf.c_str());
  // In a report braces enclose commands. A listing has none, so its braces must come through as
  // text when it is turned into a report.
  const std::string listing = f.Write("list.txt", "alpha {braces}\nbeta\n");
  EXPECT_EQ(f.Print(listing), kex::kResponseDone) << f.kex->LastError();
  EXPECT_NE(f.Text().find("alpha {braces}"), std::string::npos) << f.Text();
  EXPECT_EQ(f.WorkFilesLeft(), "");

  // A missing data file is not found.
  EXPECT_EQ(f.Print(f.dir / "none.kdn"), kex::kResponseNotFound);
}

TEST(PrintReport, APackIsUnpackedAndItsReportPrinted) {
  PrintFixture f;
  const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nPacked text{\\N}\n");
  f.kex->KexFileName = report;
  kex::Variant pack = f.dir / "packed.kex";
  f.kex->SaveAsPack(pack);
  ASSERT_EQ(f.ResponseCode(), kex::kResponseDone) << f.kex->LastError();
  // Without this check a plain copy of the report would print the same text and the unpacking
  // would go untested.
  ASSERT_EQ(kex::IsPackFile(pack.Text()), kex::kIsPackFile);
  EXPECT_EQ(f.Print(pack.Text()), kex::kResponseDone) << f.kex->LastError();
  EXPECT_NE(f.Text().find("Packed text"), std::string::npos);
  // What the call unpacked and wrote for itself is gone with it.
  EXPECT_EQ(kextest::RunCommand("find '" + f.workFolder + "' -mindepth 1 -not -name Cache -not -name E-Queue "
                                "-not -name E-Queue-in -not -name Temp" + f.NotOwnLock()),
            "");
}

// A PDF that cannot be written fails the call, naming the file and the
// cause, before anything is printed.
TEST(PrintReport, APdfTargetThatCannotBeWrittenFailsTheCall) {
  PrintFixture f;
  const std::string report = f.Write("r.kex", PagedReport(1));
  // The first target lies in a folder that does not exist and the second is a folder itself, so
  // the two fail for different causes.
  for (const auto& [target, cause] : {std::pair{f.dir / "missing/r.pdf", "No such file or directory"},
                                      std::pair{f.dir.path(), "Is a directory"}}) {
    f.kex->PrintToPdf = target;
    EXPECT_EQ(f.Print(report), kex::kResponseFailed) << target;
    EXPECT_EQ(f.kex->LastError(), "cannot write " + target + ": " + cause);
  }
}

// Each way the control writes a file the host names, on a two-page report.
struct ControlWriter {
  const char* name;
  const char* extension;
  const char* begins;  // how the finished file begins
  // A plain function pointer, so the lambdas in the table cannot capture anything and get the
  // fixture and both paths as arguments.
  void (*run)(PrintFixture&, const std::string& report, const std::string& target);
  // The response that means success for this writer. Copying a pack answers with a code of its
  // own, so the tests compare with this field and not with kResponseDone.
  int done = kex::kResponseDone;
};

const ControlWriter kControlWriters[] = {
    {"PDF target", ".pdf", "%PDF",
     [](PrintFixture& f, const std::string& report, const std::string& target) {
       f.kex->PrintToPdf = target;
       f.Print(report);
     }},
    {"PDF file of the print dialog", ".pdf", "%PDF",
     [](PrintFixture& f, const std::string& report, const std::string& target) {
       // The host's own target is cleared, so the file chosen in the dialog is the only one that
       // can be written.
       f.kex->PrintToPdf.clear();
       f.dialog.choice.PrinterName = "Print to file (PDF)";
       f.dialog.choice.PdfFile = target;
       f.Print(report, 1);
     }},
    {"pack", ".kex", "22",
     [](PrintFixture& f, const std::string& report, const std::string& target) {
       f.kex->KexFileName = report;
       kex::Variant name = target;
       f.kex->SaveAsPack(name);
     }},
    {"copy of a pack", ".kex", "22",
     [](PrintFixture& f, const std::string& report, const std::string& target) {
       // The source pack goes into the program folder, because the tests compare the names in the
       // main folder exactly and would stumble over an extra file there.
       const std::string pack = f.programFolder + "/source.kex";
       // A test may run the writer twice on one fixture; the source pack is made the first time
       // and used again after that.
       if (!kextest::Exists(pack)) {
         f.kex->KexFileName = report;
         kex::Variant name = pack;
         f.kex->SaveAsPack(name);
       }
       f.kex->KexFileName = pack;
       kex::Variant name = target;
       f.kex->SaveAsPack(name);
     },
     kex::kResponseAlreadyPacked},
};

// Every writer runs twice on the same fixture, once through a link and once onto a plain file, and
// both existing files must be rewritten in place of being swapped for new ones with other
// attributes.
TEST(PrintReport, AFileTheHostNamesKeepsItsLinkModeAndOwner) {
  for (const ControlWriter& w : kControlWriters) {
    SCOPED_TRACE(w.name);
    PrintFixture f;
    const std::string report = f.Write("r.kex", PagedReport(2));
    const std::string ext = w.extension;
    const kextest::UsersFiles files(f.dir, ext);

    w.run(f, report, files.link);
    EXPECT_EQ(f.ResponseCode(), w.done) << f.kex->LastError();
    w.run(f, report, files.plain);
    EXPECT_EQ(f.ResponseCode(), w.done) << f.kex->LastError();
    files.ExpectRewritten(w.begins);
    // The set of names is compared exactly, so a temporary file left beside either target makes
    // this fail.
    EXPECT_EQ(kextest::FolderNames(f.dir.path()),
              (std::set<std::string>{"r.kex", "program", "data", "temp", "elsewhere", "linked" + ext, "plain" + ext}));
    EXPECT_EQ(f.WorkFilesLeft(), "");
  }
}

TEST(PrintReport, AReadOnlyFileTheHostNamesIsRefusedBeforeAnythingIsPrinted) {
  for (const ControlWriter& w : kControlWriters) {
    SCOPED_TRACE(w.name);
    PrintFixture f;
    const std::string report = f.Write("r.kex", PagedReport(2));
    const std::string locked = f.dir / ("locked" + std::string(w.extension));
    // Root may write to a file of mode 0444, so when the tests run as root the refusal cannot come
    // from a failed open and has to rest on the mode itself.
    UsersFile(locked, 0444, 1234, 5678);
    w.run(f, report, locked);
    EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
    EXPECT_NE(f.kex->LastError().find(locked + ": the file is read-only"), std::string::npos) << f.kex->LastError();
    EXPECT_TRUE(kextest::ReadFile(locked) == "old");
    ExpectKept(locked, 0444, 1234, 5678);
    EXPECT_EQ(kextest::FolderNames(f.dir.path()),
              (std::set<std::string>{"r.kex", "program", "data", "temp", "locked" + std::string(w.extension)}));
  }
}

// A clock that ends the process when it is asked the time while pages are
// being drawn.
class DyingClock : public kex::FixedClock {
 public:
  DyingClock() : FixedClock(kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2}) {}
  kex::LocalDateTime Now() override {
    // SIGKILL cannot be caught, so no destructor or clean-up handler gets to tidy up. The null
    // check covers the time before the printer is known, as the clock is handed over while the
    // process is still being built.
    if (printer && printer->JobRunning()) ::raise(SIGKILL);
    return now;
  }
  // Set after construction, since the printer is a member of the process that takes this clock.
  kex::ControlPrinter* printer = nullptr;
};

TEST(PrintReport, APrintThatDiesOnTheWayLeavesThePdfFileAndNothingBesideIt) {
  for (const ControlWriter& w : kControlWriters) {
    if (std::string(w.extension) != ".pdf") continue;
    SCOPED_TRACE(w.name);
    PrintFixture f;
    DyingClock dying;
    // The control holds a reference to the process, so it has to go before the process is
    // replaced, and it is made anew once the new process is set up.
    f.kex.reset();
    f.process = std::make_unique<kex::ControlProcess>(f.catalog.get(), &f.boxes, &dying);
    f.process->Dirs.ProgramFolder = f.programFolder;
    f.process->Dialog = &f.dialog;
    f.kex = std::make_unique<kex::Kex>(*f.process);
    dying.printer = &f.process->Printer;
    // The date on the second page is asked for once the first is drawn.
    const std::string report = f.Write("r.kex", "[HEADER]\n[DATA]\nP1{\\N}\n{\\NP}\n@@date{\\N}\n");
    const std::string target = f.dir / "out.pdf";
    UsersFile(target, 0640, 1234, 5678);
    // The print runs in a child, so the signal ends that process alone, and the parent can look at
    // the files it left.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      w.run(f, report, target);
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child reaches its exit code 3 only if the clock never fired, and then it counts as
    // exited and not as killed. This check therefore shows that the print really died halfway.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    // The old content is still there after pages were drawn, so an unfinished print must not touch
    // the target.
    EXPECT_TRUE(kextest::ReadFile(target) == "old");
    ExpectKept(target, 0640, 1234, 5678);
    EXPECT_EQ(kextest::FolderNames(f.dir.path()), (std::set<std::string>{"r.kex", "program", "data", "temp", "out.pdf"}));
  }
}

TEST(PrintReport, WithoutAnyPrinterTheCallFails) {
  kextest::ControlFixture f;
  const std::string report = f.Write("r.kex", PagedReport(1));
  f.kex->KexFileName = report;
  // With the prompt at 0 there is no dialog to offer the PDF entry, so the missing printer ends
  // the call.
  int16_t prompt = 0, refresh = 0, noPrint = 0;
  f.kex->PrintReport(prompt, refresh, noPrint);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
  EXPECT_NE(f.kex->LastError().find("No printer"), std::string::npos);
}

}  // namespace
