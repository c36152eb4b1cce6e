#pragma once
// The print job of the control: the report prepared for printing, its line
// store and page tables, the report's print settings, and the interpreter
// state the measure pass of pagination and the print pass share. It lives in
// the process state; the store stays open until the next job replaces it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "annot/AnnotationReader.h"
#include "annot/AnnotationTable.h"
#include "annot/CheckPicture.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "document/ReportSession.h"
#include "interp/InterpreterContext.h"
#include "output/PrintOptions.h"
#include "platform/RecordingSurface.h"
#include "printinterp/PrintAnnotations.h"
#include "printinterp/PrintContext.h"

namespace kex {

struct ControlProcess;

// The report's variables the control keeps: at most this many "$" lines.
constexpr int kControlReportVariables = 100;

// What the report's settings say about printing, read once per job.
struct ReportPrintSettings {
  std::string AlwaysFit = "N";  // "Y": a page larger than the paper is squeezed onto it
  std::string PaperToPrinter;   // the paper handed to the printer; "" or "N": none
  bool PaperByDefault = false;  // the paper is the default one: the report names none
  double LeftMargin = 0;        // negated, twips: the page origin
  double TopMargin = 0;
  int PrintOrientation = 1;
  std::optional<int> Duplex;
  double WidthScale = 100;  // DES, per cent
  int32_t PaperCode = 0;
  std::string ReportTitle;
};

enum class PrintStatus {
  Printed,         // printed, or queued for a remote printer
  NothingPrinted,  // no page to print; the reason is in the job's Error
  Cancelled,       // the print dialog was cancelled
  Failed,     // nothing (more) printed; the reason is in the job's Error
};

// What a job holds before the report session made of it.
struct PrintJobParts {
  RecordingSurface MeasureSurface;  // the measure pass draws nothing
  SurfaceBarcodeDrawer Barcodes;
  // No window: sections are listed nowhere, and the page limit is noted.
  struct NoWindow : ReportUi {
    void PageLimitReached(int32_t) override { LimitReached = true; }
    bool LimitReached = false;
  } Window;
};

// The report is loaded and laid out into pages as the window does it (the
// session's line store, page index and sections); the job adds what is the
// control's own.
struct PrintJob : PrintJobParts, ReportSession {
  explicit PrintJob(ControlProcess& process);
  ~PrintJob() override;

  ControlProcess& Process;
  AnnotationTable Marks;
  AnnotationReader MarkReader;
  CheckPictureCache CheckPictures;

  // EXEC targets run once, remembered for the life of the library.
  ExecOnceList ExecOnce;

  ReportPrintSettings Report;
  std::string ExpandedReport;  // the report with its includes, as printed
  std::string Error;           // why the last job failed

  // Entry p of PageStartIndex; 0 outside the table.
  int32_t PageStart(int32_t p) const;

  // InterpreterHost
  void ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) override;
  // Pictures named without a folder are found where printing finds them.
  ReportOrigin Origin() const override;
  void KeepMarksReadPoint() override { markPoint_ = MarkReader.Keep(Marks); }
  void BackToMarksReadPoint() override { MarkReader.Back(Marks, markPoint_); }

 private:
  AnnotationReader::Point markPoint_;
};

// The annotation layers of a printed page, drawn from the job's marks.
class JobAnnotationPrinter : public AnnotationPrinter {
 public:
  explicit JobAnnotationPrinter(PrintJob& job) : job_(job) {}
  void PrintPageAnnotations(Surface& printer, int pass, const AnnotationPrintState& state) override;

 private:
  PrintJob& job_;
};

// What the print interpreter asks of the control: report programs only when
// the host allows them, web pictures through the cache, charts drawn as
// pictures.
class ControlPrintHooks : public PrintHooks {
 public:
  explicit ControlPrintHooks(ControlProcess& process) : process_(process) {}
  void LaunchExecTarget(const std::string& target) override;
  std::optional<std::string> FetchPicture(const std::string& address, bool refresh) override;
  void SetChartProperty(const std::string& key, const ChartPropertyValue& value) override;
  bool DrawChart(Surface& printer, double x, double y) override;
  // Targets the report asked for and were not started (programs not allowed).
  std::vector<std::string> Refused;

 private:
  ControlProcess& process_;
  ChartPropertyMap chart_;
};

// Prints page `page` in `pass` (0 whole, 1 to 4 the layers of an annotated page).
void PrintPage(PrintJob& job, PrintContext& ctx, int32_t page, int pass);


}  // namespace kex
