// PRINTSETUP: the print dialog, the thirteen fields and kexprint, a fake
// in the program folder that logs its argument vector.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "CommandFixture.h"
#include "document/WorkFileUse.h"
#include "viewer/commands/PrintSetup.h"

using Calls = std::vector<std::string>;

namespace {

// The leading "#EXPERTMODE" counts as the first of the thirteen fields, and the report file
// follows it. Options left alone show their defaults, such as an empty section and a zoom of 100.
// FitPage is the last of the thirteen: it is the option that goes from 0 to 1 between the first
// two calls.
TEST(ExpertModeArguments, FieldsInOrder) {
  kex::PrintOptions o;
  o.PrinterName = "Printer A";
  o.PageRange = "1-3";
  o.Copies = 2;
  o.Collate = 1;
  EXPECT_EQ(kex::ExpertModeArguments("/r/sales.kex", o, "/r/"),
            "#EXPERTMODE|/r/sales.kex|Printer A|1-3|2|1|1|1||100|/r/|1|0");
  o.PrintSection = "North";
  o.PrintZoom = 75;
  o.PrintMarks = 0;
  o.FitPage = 1;
  o.EvenPages = 0;
  EXPECT_EQ(kex::ExpertModeArguments("/r/sales.kexwm2", o, "/w/Cache/"),
            "#EXPERTMODE|/r/sales.kexwm2|Printer A|1-3|2|1|0|1|North|75|/w/Cache/|0|1");
  // Into a PDF file: its name is a fourteenth field.
  o.PrintToFile = "/r/sales.pdf";
  EXPECT_EQ(kex::ExpertModeArguments("/r/sales.kex", o, "/r/"),
            "#EXPERTMODE|/r/sales.kex|Printer A|1-3|2|1|0|1|North|75|/r/|0|1|/r/sales.pdf");
  std::string bad;
  o.PrinterName = "Office|2";
  // A value that holds the separator would shift the fields after it, so no argument is built at
  // all. The offending value comes back through the last parameter, which lets the caller name it
  // in a message box.
  EXPECT_FALSE(kex::ExpertModeArguments("/r/sales.kex", o, "/r/", &bad));
  EXPECT_EQ(bad, "Office|2");
}

// A page count of 0 leaves the range open at its end instead of giving "1-0". The copy's name is
// the whole report name with "wm2" added, so the copy lies in the report's own folder.
TEST(ExpertModeArguments, WholeDocumentAndAnnotatedCopy) {
  EXPECT_EQ(kex::WholeDocumentRange(12), "1-12");
  EXPECT_EQ(kex::WholeDocumentRange(0), "1-");
  EXPECT_EQ(kex::AnnotatedCopyName("/r/sales.kex"), "/r/sales.kexwm2");
}

// Holds an open report of 12 pages and a logging script in the program folder. PrintDialog plays
// the user: it writes the choices into the options it is handed. The log path and the script need
// dir, which the base class has already built by then.
struct PrintFixture : kextest::CommandFixture {
  std::string log = dir / "kexprint.log";
  PrintFixture() {
    kextest::WriteLoggingProgram(dir / "kexprint", log);
    target.ReportFile = "/r/sales.kex";
    target.Address = "/r/sales.kex";
    target.Pictures = "/r/";
    target.Pages = 12;
    target.PrintDialog = [](kex::PrintOptions& o) {
      o.PrinterName = "Printer A";
      o.PageRange = "1-3";
      o.Copies = 2;
      o.Collate = 1;
      // This flag tells the command that the user agreed to print; the other choices alone start
      // nothing.
      o.PrintConfirmed = 1;
    };
  }
};

// The log shows argc=1, so a blank inside a value, as in "Printer A", cannot break the fields
// apart. The command does not wait for the print program to end, so the log has to be awaited.
TEST(PrintSetup, HandsTheFieldsToKexprintAsOneArgument) {
  PrintFixture f;
  EXPECT_EQ(f.Run("ZULCMDPRINTSETUP"), (Calls{"ShowPrintDialog", "RefreshWindow"}));
  EXPECT_EQ(kextest::AwaitLog(f.log),
            "argc=1\n[#EXPERTMODE|/r/sales.kex|Printer A|1-3|2|1|1|1||100|/r/|1|0]\n");
  EXPECT_EQ(f.interp.Print.PrintConfirmed, 0);  // consumed
  EXPECT_TRUE(f.boxes.shown.empty());
}

// The address is a web address here, yet the copy is made from the local ReportFile and named
// after it. The dialog leaves the page range alone, so the 12 pages of the report give "1-12".
TEST(PrintSetup, ChangedMarksPrintFromTheAnnotatedCopy) {
  PrintFixture f;
  f.target.Address = "https://example.org/r/sales.kex";
  f.target.Pictures = f.folders.WorkFolder + "/Cache/";
  f.target.Changed = true;
  f.target.PrintDialog = [](kex::PrintOptions& o) { o.PrintConfirmed = 1; };  // the defaults
  EXPECT_EQ(f.Run("KEXCMDPRINTSETUP"),
            (Calls{"ShowPrintDialog", "RefreshWindow", "WriteAnnotatedReport [/r/sales.kex] [] 0"}));
  EXPECT_EQ(kextest::AwaitLog(f.log), "argc=1\n[#EXPERTMODE|/r/sales.kexwm2||1-12|1|0|1|1||100|" +
                                          f.folders.WorkFolder + "/Cache/|1|0]\n");
  EXPECT_TRUE(f.target.Changed);  // a copy for printing saves nothing
}

TEST(PrintSetup, APdfFileChosenServesThatPrintOnly) {
  PrintFixture f;
  f.interp.Print.PrintToFile = "/old/left.pdf";
  // Only the dialog can replace "unset", so finding "" later proves both that the dialog was
  // called and that the old file name was cleared before it.
  std::string seen = "unset";
  f.target.PrintDialog = [&](kex::PrintOptions& o) {
    seen = o.PrintToFile;
    o.PrintToFile = "/r/out.pdf";
    o.PrintConfirmed = 1;
  };
  // The window prints into the file itself and waits, so it can say where it went.
  EXPECT_EQ(f.Run("KEXCMDPRINTSETUP"),
            (Calls{"ShowPrintDialog", "RefreshWindow",
                   "PrintIntoPdf #EXPERTMODE|/r/sales.kex||1-12|1|0|1|1||100|/r/|1|0|/r/out.pdf"}));
  EXPECT_EQ(seen, "");
  // Cleared once more after printing; otherwise the name chosen here would still be in the options
  // afterwards.
  EXPECT_EQ(f.interp.Print.PrintToFile, "");
}

TEST(PrintSetup, SectionIsClearedBeforeEveryDialog) {
  PrintFixture f;
  f.interp.Print.PrintSection = "North";
  std::string seen = "unset";
  f.target.PrintDialog = [&](kex::PrintOptions& o) { seen = o.PrintSection; };
  f.Run("KEXCMDPRINTSETUP");
  EXPECT_EQ(seen, "");
}

// A missing report and a forbidden print stop the command before the dialog; a cancel, a failed
// copy and a bad field stop it afterwards. The forbidden print and the bad field show a box, the
// others end silently.
TEST(PrintSetup, CasesThatStartNothing) {
  struct Case {
    const char* name;
    std::function<void(PrintFixture&)> setUp;
    Calls expected;
    std::vector<std::string> boxes;
  } cases[] = {
      {"no report", [](PrintFixture& f) { f.target.ReportFile = ".kex"; }, {}, {}},
      {"forbidden", [](PrintFixture& f) { f.target.Print = "N"; }, {}, {"<150>"}},
      {"forbidden by any no", [](PrintFixture& f) { f.target.Print = "NO"; }, {}, {"<150>"}},
      {"cancelled", [](PrintFixture& f) { f.target.PrintDialog = nullptr; },
       {"ShowPrintDialog", "RefreshWindow"}, {}},
      {"copy not written",
       [](PrintFixture& f) {
         // Both settings are needed: without changed marks no copy is written, and the failing
         // write would not be reached.
         f.target.Changed = true;
         f.target.WriteSucceeds = false;
       },
       {"ShowPrintDialog", "RefreshWindow", "WriteAnnotatedReport [/r/sales.kex] [] 0"}, {}},
      {"separator in a field",
       [](PrintFixture& f) { f.target.ReportFile = f.target.Address = "/r/a|b.kex"; },
       {"ShowPrintDialog", "RefreshWindow"}, {"<485>\n/r/a|b.kex"}},
  };
  for (const Case& c : cases) {
    PrintFixture f;
    c.setUp(f);
    EXPECT_EQ(f.Run("KEXCMDPRINTSETUP"), c.expected) << c.name;
    EXPECT_EQ(f.BoxTexts(), c.boxes) << c.name;
    EXPECT_FALSE(kextest::Exists(f.log)) << c.name;
  }
}

// Discarding a report that is being printed is put off, not refused: the file disappears once the
// print program ends, without a second call.
TEST(PrintSetup, TheReportPrintedStaysUntilKexprintHasEnded) {
  PrintFixture f;
  const std::string report = f.folders.WorkFolder + "/957.$$1", go = f.dir / "go";
  kextest::WriteFile(report, "report");
  f.target.ReportFile = report;
  // A print program still busy when the window loads another report.
  kextest::WriteFile(f.dir / "kexprint", "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.05; done\n");
  ::chmod((f.dir / "kexprint").c_str(), 0755);
  f.Run("ZULCMDPRINTSETUP");
  // The text after "<<" is evaluated only when the check fails, and then at least one box exists,
  // so index 0 is valid.
  ASSERT_TRUE(f.boxes.shown.empty()) << f.BoxTexts()[0];
  kex::DiscardReportCopies(report);
  EXPECT_TRUE(kextest::Exists(report));
  kextest::WriteFile(go, "");
  // The file is removed some time after the script ends, so the test polls, with a deadline that
  // turns a hang into a failure.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kextest::kHangSeconds);
  while (kextest::Exists(report) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(kextest::Exists(report));

  // A print program that cannot be started holds nothing.
  ::unlink((f.dir / "kexprint").c_str());
  // The first half ended with the report deleted, so it is written anew. This time the discard
  // must take effect at once.
  kextest::WriteFile(report, "report");
  f.Run("ZULCMDPRINTSETUP");
  kex::DiscardReportCopies(report);
  EXPECT_FALSE(kextest::Exists(report));
}

TEST(PrintSetup, MissingPrintProgramIsSaid) {
  PrintFixture f;
  ::unlink((f.dir / "kexprint").c_str());
  f.Run("ZULCMDPRINTSETUP");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  // "/" binds tighter than "+", so the program's path is put together first and then added to the
  // message.
  EXPECT_EQ(f.boxes.shown[0].text, "<483>\n" + f.dir / "kexprint");
  EXPECT_EQ(f.boxes.shown[0].title, "<140>");
}

}  // namespace
