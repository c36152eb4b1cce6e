#pragma once
// What every save, send, print and export path works with: the shown report
// and its loader state, the folders, the window's progress and status texts,
// and the page canvas's writer of annotated copies. The window code builds
// one and passes it to the functions of this library; a test builds its own.
#include <string>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "document/LineStore.h"
#include "document/ReportLoader.h"
#include "document/ReportSession.h"
#include "interp/LayoutState.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"

namespace kex {

// Language entries of the output paths.
namespace outtext {
constexpr int kTitle = 0;
constexpr int kNoAccess = 47;
constexpr int kNoPrinter = 130;
constexpr int kNoPrinterTitle = 131;
constexpr int kBadValue = 132;
constexpr int kPrinterNotFound = 133;
constexpr int kBoxTitle = 140;
constexpr int kPrintForbidden = 150;
constexpr int kExportForbidden = 155;
constexpr int kCannotCreate = 158;
constexpr int kExporting = 159;
constexpr int kSaveForbidden = 162;
constexpr int kReplaceQuestion = 165;
constexpr int kSaving = 166;
constexpr int kSaveFailed = 170;
constexpr int kMailFailed = 288;
constexpr int kPackFailed = 290;
constexpr int kMailSessionFailed = 317;
constexpr int kUrlNotSaved = 346;
constexpr int kPagePrinted = 411;
constexpr int kPagesWritten = 412;
constexpr int kPageWritten = 413;
constexpr int kPdfCannotCreate = 440;
constexpr int kWritten = 441;
constexpr int kJobQueued = 446;
constexpr int kJobsQueued = 447;
constexpr int kNothingQueued = 448;
constexpr int kProgramNotInstalled = 460;
constexpr int kPrintingInto = 488;
constexpr int kPagesPrinted = 489;
constexpr int kSendForbidden = 490;
constexpr int kSectionNotFound = 491;
constexpr int kPagesNotInReport = 492;
constexpr int kPdfFailed = 493;
constexpr int kQueueSendFailed = 494;
constexpr int kReportUnreadable = 495;
}  // namespace outtext

// The entry of a printer list that prints into a PDF file (Qt's own PDF
// output), listed beside the printers CUPS offers.
constexpr const char* kPrintToPdfEntry = "Print to file (PDF)";

// The text CurrentReportFile holds while no report is loaded.
constexpr const char* kNoReportLoaded = ".kex";

// What the output paths ask of the main window. Every member defaults to
// doing nothing, so a caller without a window passes a plain OutputUi.
class OutputUi : public EventPump, public BusyPointer {
 public:
  // The window's progress bar; none by default.
  virtual ProgressSink* Progress() { return nullptr; }
  // The status bar's simple text, kept and put back by long operations.
  virtual std::string StatusText() { return status_; }
  virtual void SetStatusText(const std::string& text) { status_ = text; }
  // Lets the window handle a click on Cancel while an export runs.
  void ProcessPendingEvents() override {}
  void SetBusy(bool busy) override {}
  // The page picture as shown, as the bytes of a bitmap file; false with
  // `error` set when there is none.
  virtual bool PagePicture(std::string& bitmap, std::string& error) {
    error = "no page picture";
    return false;
  }

 private:
  std::string status_;
};

// The page canvas's part in saving and sending: the report with its marks
// written in. Without a canvas the report file itself is what is packed.
class AnnotatedReportWriter {
 public:
  virtual ~AnnotatedReportWriter() = default;
  // True after any change of the marks since the load or the last pack.
  virtual bool AnnotationsChanged() const { return false; }
  // Writes the report with its marks into a working copy beside
  // `currentReportFile` and gives its path; empty when that failed, the
  // user told why.
  virtual std::string WriteAnnotatedCopy(const std::string& currentReportFile) {
    return currentReportFile;
  }
  // The marks went into a pack: nothing is left unsaved.
  virtual void MarkPacked() {}
};

struct OutputContext {
  ReportSession& Session;  // line store, page index, sections, interpreter state
  ReportLoader& Loader;    // CurrentReportFile, ReportAddress, the report's settings
  const Folders& Dirs;
  OutputUi& Ui;
  AnnotatedReportWriter& Annotations;
  // The folder the open dialog remembers; relative picture names are also
  // looked for there when a report is packed.
  std::string LastFolder;

  MessageBoxes& Boxes() const { return *Session.Interp.Boxes; }
  const LanguageTable& Language() const { return *Session.Interp.Language; }
  const std::string& Text(int entry) const { return Language()(entry); }
  Clock& Time() const { return *Session.Interp.Time; }
  LayoutState& Layout() const { return Session.Interp.Layout; }
  bool ReportLoaded() const { return Loader.CurrentReportFile != kNoReportLoaded; }
  // The files the shown report was made from: no output may replace one.
  SourceFiles Sources() const { return Loader.ReportSources(); }
  const ReportSettings& Report() const { return Loader.Report; }
};

// State the output paths keep from one call to the next, for the whole run
// of the viewer.
struct OutputStateBase {
  std::string ExportFileName;     // the target of the current export
  std::string ExportMethod = "NEW";  // "OLD" for reports in the older E convention
  bool SpreadsheetCancelled = false;  // set by the spreadsheet dialog's Cancel
  bool MailInProgress = false;        // the toolbar starts no mail meanwhile
};

// What an output path came to.
enum class OutputStatus {
  Done,
  NothingLoaded,  // no report shown: nothing happens, no message
  NotAllowed,     // the report forbids it; the refusal was shown
  Declined,       // the user said No, or chose no usable name
  Cancelled,      // stopped by Cancel; nothing was written
  Failed,         // shown to the user in a message box
};

enum class Permission { Save, Send, Print, Export };

// The report's SAVE_ALLOWED, SEND_ALLOWED, PRINT_ALLOWED or EXPORT_ALLOWED:
// "Y" permits; anything else shows the refusal and gives false.
bool PermissionGranted(OutputContext& ctx, Permission permission);

// The message box of a failure: `entry`, and `detail` after a blank when given.
void ShowOutputError(OutputContext& ctx, int entry, const std::string& detail = {},
                     int titleEntry = outtext::kBoxTitle);

// A count of pages for the status bar: "1 page printed", "12 pages written";
// `one` and `many` are the language entries after the number.
std::string PagesText(const LanguageTable& language, int64_t pages, int one, int many);

// What the status bar says once a file was written at `path`.
std::string WrittenText(const LanguageTable& language, const std::string& path);
// ... and once it was not.
std::string NotWrittenText(const LanguageTable& language, const std::string& path);

// The status bar after an export to `path`: written, or not written when it
// failed or was refused, so no earlier success stays there; other outcomes
// leave it as it is.
void ShowExportOutcome(OutputContext& ctx, OutputStatus status, const std::string& path);

// Asks whether an existing `path` is to be replaced (entry 165, Yes/No);
// true when nothing is there or the answer is Yes.
bool ConfirmReplace(OutputContext& ctx, const std::string& path, int titleEntry = outtext::kTitle);

// True when a file can be written at `path`, tested without touching a
// file that is there already, and `path` is none of `sources`; else
// `error` tells why.
bool CanWriteFile(const std::string& path, std::string& error, const SourceFiles* sources = nullptr);

// Restores the interpreter's layout, the page picture's colour and the page
// shown when an export pass is done, so an export never leaves a pending
// link, a moved position or an open block behind for the screen. The pass
// starts with no block open, and on the report's first page: its page words
// and codes read as there, whatever page the window shows, so one report
// gives one file.
class ExportLayoutGuard {
 public:
  explicit ExportLayoutGuard(InterpreterContext& ctx);
  ~ExportLayoutGuard();
  ExportLayoutGuard(const ExportLayoutGuard&) = delete;
  ExportLayoutGuard& operator=(const ExportLayoutGuard&) = delete;

 private:
  InterpreterContext& ctx_;
  LayoutState saved_;
  int32_t foreColor_;
  int32_t currentPage_;
};

// Shows the progress bar for a pass over the report and hides it at the end.
class ProgressScope {
 public:
  ProgressScope(OutputUi& ui, const std::string& caption, int64_t maximum);
  ~ProgressScope();
  void Step();
  void AdvanceTo(int64_t value);
  void Finish();

 private:
  ProgressSink* sink_;
  int64_t value_ = 0;
};

}  // namespace kex
