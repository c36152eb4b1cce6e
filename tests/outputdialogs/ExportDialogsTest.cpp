/*
 * Drives the export, PDF and spreadsheet commands from a loaded report to the file written, and
 * checks the name offered, the kind chosen, the questions asked and the refusals. The commands
 * block inside their modal windows, so each answer is armed on a timer before the call that opens
 * the window. Results are then read from the status returned, the fixture's recorded message boxes
 * and status text, and the files in its temporary folder. The later tests work the spreadsheet
 * window directly, including a cancel in mid-writing and the handing over of the finished workbook
 * to the desktop.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <chrono>
#include <thread>

#include "output/OutputFixture.h"
#include "output/dialogs/DialogSupport.h"
#include "output/dialogs/ExportDialogs.h"
#include "output/dialogs/XLSFormat.h"
#include "outputdialogs/DialogTestSupport.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtDesktop.h"
#include "support/UsersFile.h"

using namespace kex;
using kextest::OnNextModal;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

// Two rows of two fields placed by position, with no columns declared. The exports below must find
// the fields "Name" and "Amount" from the positions alone.
const std::string kBody =
    "PAGELENGTH=30000\r\nPAGEWIDTH=12000\r\nMAXY=29000\r\n[HEADER]\r\n[DATA]\r\n"
    "{1}Name{3000}Amount{\\N}\r\n{1}Widget{3000}12.50{\\N}\r\n";

// A loaded report with the filter texts the dialogs need. Tests change its loader, state and boxes
// freely, so cases that must not affect each other build their own.
struct ExportFixture : kextest::OutputFixture {
  // The settings are put straight before the body, so they must end with a line break. The default
  // title holds "/", ":" and a dot, while the names offered below come from the report's file,
  // sales.kex.
  ExportFixture(const std::string& settings = "REPORT_TITLE=Sales 3/2024: Q1.final\r\n") {
    // Labels and patterns alternate, and a bar ends each list. The general export shows the two
    // kinds of 372 followed by the two of 373, which makes delimited text the third filter.
    language.entries[372] = "Spreadsheet (*.xls)|*.xls|Spreadsheet 2007 (*.xlsx)|*.xlsx|";
    language.entries[373] = "Delimited text (*.csv)|*.csv|Plain text (*.txt)|*.txt|";
    EXPECT_TRUE(Load("sales.kex", settings + kBody)) << LastBox();
  }
  void InstallConverter() {
    // The script writes a fixed line to its second argument, so finding that line in a file proves
    // the command passed the right target. The shell's printf turns "%%" into a single "%".
    kextest::WriteScript(folders.ProgramFolder + "/kex2pdf", "printf '%%PDF-1.4 made\\n' > \"$2\"\n");
  }
};

// Answers the next save dialog with `name`, or cancels it when empty.
void AnswerSaveDialog(const std::string& name) {
  // The name is captured by value because the timer runs this after AnswerSaveDialog has returned.
  OnNextModal<QFileDialog>([name](QFileDialog* d) {
    if (name.empty()) return d->reject();
    d->selectFile(PathToQt(name));
    // The cast is needed because accept is protected in QFileDialog but public in QDialog. The
    // call is virtual, so it still runs the file dialog's version.
    static_cast<QDialog*>(d)->accept();  // QFileDialog's own takes the name typed
  });
}

// Answers the spreadsheet window: Start, without opening the result.
void StartSpreadsheet(bool withFonts = true) {
  OnNextModal<XLSFormat>([withFonts](XLSFormat* d) {
    d->Check1->setChecked(withFonts);
    // The window opens with this box checked; left so, the test would hand the result to the
    // desktop.
    d->Check2->setChecked(false);
    d->Command1->click();
  });
}

}  // namespace

TEST(ExportDialogs, FiltersBecomeQtNameFilters) {
  // The patterns in brackets come from the second half of each pair: "*.txt;*.lst" becomes "(*.txt
  // *.lst)", and a label that already ends with its pattern does not get it twice.
  EXPECT_EQ(NameFiltersFromPairs("Spreadsheet (*.xls)|*.xls|Text|*.txt;*.lst|PDF file (*.pdf)|*.pdf|"),
            (QStringList{"Spreadsheet (*.xls)", "Text (*.txt *.lst)", "PDF file (*.pdf)"}));
  // A label without a pattern still makes a filter, with empty brackets.
  EXPECT_EQ(NameFiltersFromPairs("Odd|"), QStringList{"Odd ()"});
  EXPECT_TRUE(NameFiltersFromPairs("").isEmpty());
}

TEST(ExportDialogs, SaveDialogsOfTheThreeCommandsOfferTheReportsNameInItsFolder) {
  ExportFixture f;
  struct Case {
    const char* name;
    SaveDialogRequest request;
    QStringList filters;
    const char* offered;
  } cases[] = {
      {"export",
       ExportDialogRequest(f.ctx, false),
       {"Spreadsheet (*.xls)", "Spreadsheet 2007 (*.xlsx)", "Delimited text (*.csv)", "Plain text (*.txt)"},
       "sales.xls"},
      {"export with PDF",
       ExportDialogRequest(f.ctx, true),
       {"Spreadsheet (*.xls)", "Spreadsheet 2007 (*.xlsx)", "Delimited text (*.csv)", "Plain text (*.txt)",
        "PDF file (*.pdf)"},
       "sales.xls"},
      {"PDF", PdfDialogRequest(f.ctx), {"PDF file (*.pdf)"}, "sales.pdf"},
      {"spreadsheet",
       SpreadsheetDialogRequest(f.ctx),
       {"Spreadsheet (*.xls)", "Spreadsheet 2007 (*.xlsx)"},
       "sales.xls"},
      {"PDF of a print", PrintPdfRequest(f.ctx), {"PDF (*.pdf)"}, "sales.pdf"},
  };
  for (const Case& c : cases) {
    // The dialog is built but not shown, so its settings can be read without arming an answer.
    std::unique_ptr<QFileDialog> d = MakeSaveDialog(nullptr, c.request);
    EXPECT_EQ(d->nameFilters(), c.filters) << c.name;
    EXPECT_EQ(d->selectedNameFilter(), c.filters.first()) << c.name;
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave) << c.name;
    ASSERT_FALSE(d->selectedFiles().isEmpty()) << c.name;
    EXPECT_EQ(PathFromQt(d->selectedFiles().first()), f.dir / c.offered) << c.name;
  }
  EXPECT_EQ(MakeSaveDialog(nullptr, ExportDialogRequest(f.ctx, false))->windowTitle(), "<156>");

  // The delimited-text button: the same dialog on delimited text, "csv" for a bare name.
  std::unique_ptr<QFileDialog> csv = MakeSaveDialog(nullptr, ExportDialogRequest(f.ctx, true, ExportKind::Csv));
  EXPECT_EQ(csv->selectedNameFilter(), "Delimited text (*.csv)");
  EXPECT_EQ(PathFromQt(csv->selectedFiles().first()), f.dir / "sales.csv");
  // A name without an extension takes that of the preselected filter, so "bare" is written as
  // "bare.csv".
  AnswerSaveDialog(f.dir / "bare");
  EXPECT_EQ(ExportReport(nullptr, f.ctx, f.state, "", ExportKind::Csv), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(ReadFile(f.dir / "bare.csv"), "\"Name\",\"Amount\"\r\n\"Widget\",\"12.50\"\r\n");
  EXPECT_EQ(f.ui.StatusText(), "<441> " + f.dir / "bare.csv");

  // A report made from a text listing offers the text kinds alone.
  f.loader.ReportAddress = f.dir / "LISTING.Prn";
  // Only the address has changed, not the loaded report: the request judges by the address, and
  // the ending ".Prn" counts whatever its letter case.
  SaveDialogRequest listing = ExportDialogRequest(f.ctx, false);
  EXPECT_EQ(NameFiltersFromPairs(listing.Filter), (QStringList{"Delimited text (*.csv)", "Plain text (*.txt)"}));
  EXPECT_EQ(listing.Folder, f.dir.path());
  EXPECT_EQ(listing.FileName, "LISTING.csv");
  // Filter numbers start at 1. Without the two spreadsheet kinds, delimited text moves from third
  // place to first, so a fixed number would select the wrong one.
  EXPECT_EQ(ExportDialogRequest(f.ctx, false, ExportKind::Csv).FilterIndex, 1);

  // A folder that takes no new file, or is not there, would only refuse the
  // name: the dialog opens in the user's documents (or home).
  f.loader.ReportAddress = "/reports/LISTING.Prn";
  EXPECT_EQ(ExportDialogRequest(f.ctx, false).Folder, DocumentsFolder());
  const std::string shelf = f.dir / "shelf";
  ::mkdir(shelf.c_str(), 0755);
  f.loader.ReportAddress = shelf + "/sales.kex";
  ::chmod(shelf.c_str(), 0555);
  // Bits alone do not stop a process run as root.
  const bool locked = kextest::SetFileAttribute(shelf, FS_IMMUTABLE_FL, true);
  // Left out only when running as root without the immutable flag having been set, because the
  // folder would then still take new files.
  if (locked || ::geteuid() != 0) EXPECT_EQ(PdfDialogRequest(f.ctx).Folder, DocumentsFolder());
  // The flag must come off before the mode is changed: an immutable folder refuses the chmod, and
  // the temporary folder could not be cleared away either.
  kextest::SetFileAttribute(shelf, FS_IMMUTABLE_FL, false);
  ::chmod(shelf.c_str(), 0755);
  // The folder is tried anew for each request, so it is offered again as soon as it takes files.
  EXPECT_EQ(PdfDialogRequest(f.ctx).Folder, shelf);

  // A report from the web: its name, in the user's documents (or home).
  f.loader.ReportAddress = "http://example.com/sales/q1.final.kex?x=1";
  const SaveDialogRequest web = PdfDialogRequest(f.ctx);
  // The query after "?" is dropped and only the last extension is replaced, so the inner dot of
  // "q1.final" survives.
  EXPECT_EQ(web.FileName, "q1.final.pdf");
  EXPECT_EQ(web.Folder, DocumentsFolder());
}

TEST(ExportDialogs, ANameWithoutAnOfferedExtensionTakesTheChosenFilters) {
  const std::string exports = "Sheet|*.xls|Book|*.xlsx|Text|*.csv;*.txt|PDF|*.pdf|";
  // An extension offered by any of the filters is kept, whatever its letter case and whichever
  // filter is chosen: "out.csv" stays under the PDF filter. Any other ending is treated as part of
  // the name and added to, so "q1.final" becomes "q1.final.pdf". A trailing dot is not doubled, a
  // dot in a folder's name does not count, and neither does the leading dot of ".hidden".
  struct Case {
    const char* typed;
    int filter;
    const char* chosen;
  } cases[] = {
      {"/d/out", 1, "/d/out.xls"},          {"/d/out", 4, "/d/out.pdf"},
      {"/d/out.", 2, "/d/out.xlsx"},        {"/d/q1.final", 4, "/d/q1.final.pdf"},
      {"/d/out.TXT", 1, "/d/out.TXT"},      {"/d/out.csv", 4, "/d/out.csv"},
      {"/d.v2/out", 3, "/d.v2/out.csv"},    {"/d/.hidden", 1, "/d/.hidden.xls"},
      {"/d/notes.doc", 1, "/d/notes.doc.xls"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithFilterExtension(c.typed, exports, c.filter), c.chosen) << c.typed;
  // A filter that names no extension adds none.
  EXPECT_EQ(WithFilterExtension("/d/out", "All|*|", 1), "/d/out");
  // The third filter has two patterns, "*.csv;*.txt"; the first of them gives the extension.
  EXPECT_EQ(FilterExtension(exports, 3), "csv");
}

TEST(ExportDialogs, TheNameChosenSelectsTheKind) {
  struct Case {
    const char* typed;
    const char* written;  // "" when nothing is to be written
    OutputStatus status;
    const char* begins;
  } cases[] = {
      {"out.Csv", "out.Csv", OutputStatus::Done, "\"Name\",\"Amount\"\r\n"},
      {"out.txt", "out.txt", OutputStatus::Done, "\r\n"},
      {"book.xlsx", "book.xlsx", OutputStatus::Done, "PK\x03\x04"},  // a workbook: a zip archive
      {"bare", "bare.xls", OutputStatus::Done, "<HTML"},  // the filter chosen adds "xls"
      {"notes.doc", "notes.doc.xls", OutputStatus::Done, "<HTML"},
      {"", "", OutputStatus::Declined, ""},  // cancelled
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so that the boxes and the export name checked below come from
    // this case alone.
    ExportFixture f;
    f.ctx.LastFolder = f.dir.path();
    AnswerSaveDialog(*c.typed ? f.dir / c.typed : "");
    // The search for ".xls" also finds ".xlsx", as both kinds open the spreadsheet window. Both
    // answers are armed beforehand; each waits for its own window type, so this one leaves the
    // save dialog alone.
    if (std::string(c.written).find(".xls") != std::string::npos) StartSpreadsheet();
    EXPECT_EQ(ExportReport(nullptr, f.ctx, f.state, ","), c.status) << c.typed << ": " << f.LastBox();
    if (*c.written) {
      const std::string text = ReadFile(f.dir / c.written);
      // The first characters tell the kinds apart: the extension alone would not show that the
      // right writer ran.
      EXPECT_TRUE(text.starts_with(c.begins)) << c.typed << ": " << text.substr(0, 40);
      EXPECT_EQ(f.state.ExportFileName, f.dir / c.written);
    } else {
      EXPECT_FALSE(kextest::Exists(f.dir / "notes.doc"));
    }
    EXPECT_TRUE(f.boxes.shown.empty()) << c.typed << ": " << f.LastBox();
  }
}

TEST(ExportDialogs, ReplacingAFileIsAsked) {
  for (BoxAnswer answer : {BoxAnswer::No, BoxAnswer::Yes}) {
    ExportFixture f;
    WriteFile(f.dir / "old.csv", "kept");
    // The answer is queued before the export starts, since the question comes up inside the call.
    f.boxes.answers.push_back(answer);
    AnswerSaveDialog(f.dir / "old.csv");
    const OutputStatus status = ExportReport(nullptr, f.ctx, f.state, ";");
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text, f.dir / "old.csv <165>");
    EXPECT_EQ(f.boxes.shown[0].buttons, BoxButtons::YesNo);
    // No must leave both the file and its content as they were; Yes replaces the content, here
    // with the semicolon passed in as separator.
    if (answer == BoxAnswer::No) {
      EXPECT_EQ(status, OutputStatus::Declined);
      EXPECT_EQ(ReadFile(f.dir / "old.csv"), "kept");
    } else {
      EXPECT_EQ(status, OutputStatus::Done);
      // No "$" columns: the position commands moving right cut the fields.
      EXPECT_EQ(ReadFile(f.dir / "old.csv"), "\"Name\";\"Amount\"\r\n\"Widget\";\"12.50\"\r\n");
    }
  }
}

TEST(ExportDialogs, RefusedBeforeAnyDialog) {
  // The unary plus turns each lambda into a plain function pointer. The three lambdas have
  // different types, and the list needs a single one.
  for (auto run : {+[](ExportFixture& f) { return ExportReport(nullptr, f.ctx, f.state, ","); },
                   +[](ExportFixture& f) { return ExportToPdf(nullptr, f.ctx, f.state); },
                   +[](ExportFixture& f) { return ExportToSpreadsheet(nullptr, f.ctx, f.state); }}) {
    ExportFixture forbidden("EXPORT_ALLOWED=N\r\n");
    // With the converter present, the PDF command cannot stop for the lack of it, so the refusal
    // seen is the one for the setting.
    forbidden.InstallConverter();
    // Lives to the end of the round, so it watches the forbidden report and the missing one alike.
    kextest::NoModalExpected noDialog;
    EXPECT_EQ(run(forbidden), OutputStatus::NotAllowed);
    EXPECT_EQ(forbidden.LastBox(), "<155>");
    EXPECT_EQ(forbidden.boxes.shown.back().title, "<140>");

    ExportFixture none;
    // The report was loaded normally; only this mark says there is none. Unlike the forbidden
    // export, this refusal shows no box.
    none.loader.CurrentReportFile = kNoReportLoaded;
    EXPECT_EQ(run(none), OutputStatus::NothingLoaded);
    EXPECT_TRUE(none.boxes.shown.empty());
    EXPECT_EQ(noDialog.Shown(), 0);
  }
}

TEST(ExportDialogs, PdfButton) {
  ExportFixture f;
  {
    // Without the converter it says so and asks for no name.
    kextest::NoModalExpected noDialog;
    EXPECT_EQ(ExportToPdf(nullptr, f.ctx, f.state), OutputStatus::Failed);
    EXPECT_EQ(f.LastBox(), "<460> " + f.folders.ProgramFolder + "/kex2pdf");
    EXPECT_EQ(noDialog.Shown(), 0);
  }
  f.InstallConverter();
  // Drops the message about the missing converter, so that the last check covers only the two
  // successful exports.
  f.boxes.shown.clear();
  AnswerSaveDialog(f.dir / "sales.csv");  // only a PDF name will do: it becomes one
  EXPECT_EQ(ExportToPdf(nullptr, f.ctx, f.state), OutputStatus::Done) << f.LastBox();
  EXPECT_FALSE(kextest::Exists(f.dir / "sales.csv"));
  EXPECT_EQ(ReadFile(f.dir / "sales.csv.pdf"), "%PDF-1.4 made\n");
  // The extension is recognised in capitals and kept as typed, with no second ".pdf" added.
  AnswerSaveDialog(f.dir / "sales.PDF");
  EXPECT_EQ(ExportToPdf(nullptr, f.ctx, f.state), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(ReadFile(f.dir / "sales.PDF"), "%PDF-1.4 made\n");
  EXPECT_EQ(f.ui.StatusText(), "<441> " + f.dir / "sales.PDF");
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(ExportDialogs, SpreadsheetButtonWritesSpreadsheetsOnly) {
  ExportFixture f;
  for (const char* typed : {"sales.csv", "sales", "sales.xls"}) {
    // Only spreadsheet extensions are offered here, so "sales.csv" is written as "sales.csv.xls"
    // and "sales" as "sales.xls".
    const std::string written = std::string(typed).ends_with(".xls") ? typed : std::string(typed) + ".xls";
    AnswerSaveDialog(f.dir / typed);
    StartSpreadsheet(false);
    EXPECT_EQ(ExportToSpreadsheet(nullptr, f.ctx, f.state), OutputStatus::Done) << typed << ": " << f.LastBox();
    const std::string text = ReadFile(f.dir / written);
    EXPECT_NE(text.find(">Widget<"), std::string::npos) << typed << ": " << text;
    // The closing tags show that the table was written to its end.
    EXPECT_TRUE(text.ends_with("   </TABLE>\r\n   </BODY>\r\n   </HTML>\r\n")) << typed;
    EXPECT_EQ(f.ui.StatusText(), "<441> " + f.dir / written);
  }
  EXPECT_FALSE(kextest::Exists(f.dir / "sales.csv"));
  // The window's font choice is left in the shared export state, where it can be read after the
  // window has gone.
  EXPECT_FALSE(f.state.Cells.ExportWithFontFormat);
}

TEST(SpreadsheetWindow, StartCancelAndCancelWhileWriting) {
  ExportFixture f;
  const std::string target = f.dir / "book.xls";
  {
    XLSFormat d(f.ctx, f.state, target);
    // The window is not run by its command here, so its loading step is called by hand before the
    // captions and defaults are read.
    d.Form_Load();
    EXPECT_EQ(ToCp1252(d.windowTitle()), "<156>");
    EXPECT_EQ(ToCp1252(d.Command1->text()), "<229>");
    EXPECT_TRUE(d.Check1->isChecked() && d.Check2->isChecked());
    d.show();
    d.Command2->click();  // Cancel before Start
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.Outcome(), OutputStatus::Cancelled);
    EXPECT_FALSE(kextest::Exists(target));
  }
  WriteFile(target, "the old book");
  {
    // Cancel pressed while the rows are written: the old file stays.
    XLSFormat d(f.ctx, f.state, target);
    d.show();
    // Opening is asked for on purpose: a cancelled export must not open anything even then.
    d.Check2->setChecked(true);
    // The click on Start does not return until the export ends. This timer can fire only when the
    // writing lets events run, so Cancel arrives in the middle of the work.
    QTimer::singleShot(0, &d, [&d] { d.Command2->click(); });
    d.Command1->click();
    EXPECT_EQ(d.Outcome(), OutputStatus::Cancelled);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.OpenedAfterwards());
    EXPECT_EQ(ReadFile(target), "the old book");
  }
  {
    XLSFormat d(f.ctx, f.state, target);
    d.show();
    d.Check2->setChecked(false);
    d.Command1->click();
    EXPECT_EQ(d.Outcome(), OutputStatus::Done);
    // The controls stay disabled after the finish, so this window cannot be started a second time.
    EXPECT_FALSE(d.Command1->isEnabled() || d.Check1->isEnabled() || d.Check2->isEnabled());
    EXPECT_EQ(d.Progressbar1->value(), d.Progressbar1->maximum());
    EXPECT_TRUE(f.state.Cells.ExportWithFontFormat);
    EXPECT_TRUE(ReadFile(target).ends_with("   </HTML>\r\n"));
    EXPECT_TRUE(f.ui.captions.empty());  // the window's own bar, not the main window's
  }
}

namespace {

// Lets the window's events run until `done` holds, for as long as a hang
// takes to be called one.
template <class Done>
bool RunEventsUntil(Done done) {
  // A steady clock, so that a change of the system's time neither shortens nor stretches the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kextest::kHangSeconds);
  while (!done() && std::chrono::steady_clock::now() < until)
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A short rest between rounds, as processEvents returns at once when nothing is waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asked once more, so a condition met in the last round still counts after the time has run out.
  return done();
}

}  // namespace

// "Open when finished" hands the workbook to the desktop without waiting:
// when nothing on this computer opens it, the window says so, naming the
// file, once the desktop's handler has ended; when it opens, nothing is said.
TEST(SpreadsheetWindow, AWorkbookNothingOpensIsSaid) {
  ExportFixture f;
  kextest::TempDir bin;
  // The temporary folder comes first in the search path, so its xdg-open is found before any
  // installed one, while the script can still reach the system's tools.
  kextest::EnvGuard path("PATH", bin.path() + ":" + std::getenv("PATH"));
  const std::string target = f.dir / "book.xls";
  QWidget window;  // the main window, which outlives the dialog
  // The dialog is destroyed when this returns, before the desktop's handler need have ended.
  // Whatever reports on the handler must therefore belong to the main window.
  auto exportAndOpen = [&] {
    XLSFormat d(f.ctx, f.state, target, &window);
    d.show();
    d.Check2->setChecked(true);
    d.Command1->click();
    EXPECT_EQ(d.Outcome(), OutputStatus::Done);
    EXPECT_TRUE(d.OpenedAfterwards());
  };
  const auto watching = [&window] { return window.findChildren<QObject*>(Qt::FindDirectChildrenOnly).size(); };
  // Counted before the first export, as the number to return to once nothing watches a handler any
  // more.
  const qsizetype alone = watching();

  kextest::WriteScript(bin / "xdg-open", "exit 3\n");
  exportAndOpen();
  ASSERT_TRUE(RunEventsUntil([&] { return !f.boxes.shown.empty(); }));
  EXPECT_EQ(f.LastBox(), "<430>\n" + target + "\n(xdg-open: no program of this computer opens files of this kind)");
  EXPECT_EQ(f.boxes.shown.back().icon, BoxIcon::Exclamation);

  f.boxes.shown.clear();
  // Writes its first argument without a line break, so the file must equal the target path
  // exactly.
  kextest::WriteScript(bin / "xdg-open", "printf '%s' \"$1\" > '" + bin / "opened" + "'\n");
  exportAndOpen();
  // Success shows nothing that could be waited for, so the end is told by the window's children:
  // the one added to watch the handler has gone again. Only then is the missing box a result and
  // not merely early.
  ASSERT_TRUE(RunEventsUntil([&] { return watching() == alone; }));
  EXPECT_EQ(ReadFile(bin / "opened"), target);
  EXPECT_TRUE(f.boxes.shown.empty()) << f.LastBox();
}
