#pragma once
// The print job of the control: the report prepared for printing, its line
// store and page tables, the report's print settings, and the interpreter
// state the measure pass of pagination and the print pass share. It lives in
// the process state; the store stays open until the next job replaces it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "annot/AnnotationReader.h"
#include "annot/AnnotationTable.h"
#include "annot/CheckPicture.h"
#include "barcode/SurfaceBarcodeDrawer.h"
#include "document/ReportSession.h"
#include "interp/InterpreterContext.h"
#include "output/PrintOptions.h"
#include "platform/ChartRenderer.h"
#include "platform/RecordingSurface.h"
#include "printinterp/PaperHost.h"
#include "printinterp/PaperSurface.h"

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

  ReportPrintSettings Report;
  std::string ExpandedReport;  // the report with its includes, as printed
  std::string Error;           // why the last job failed

  // Lines, and marks, the sheet cut where the window shows them, each once
  // with the pages that cut it, told as the page's own notes are. Past the
  // first lines, one read again where it stands keeps no text.
  struct CutLine {
    std::string Line;  // as the report holds it; empty: read again at Record
    int32_t Record = 0;
    uint64_t Key = 0;     // FitLineKey of the line
    std::string Element;  // the mark's name ("the text note"); empty: the line
    uint8_t Edges = 0;
    std::vector<int32_t> Pages;
  };
  std::vector<CutLine> PaperCuts;
  std::unordered_map<std::string, size_t> PaperCutAt;  // by element and line key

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

// The marks of a printed page, drawn from the job's marks as the window
// draws its own: bands under the page's lines, check marks and notes over
// them, painted.
class JobMarks : public AnnotationHooks {
 public:
  explicit JobMarks(PrintJob& job) : job_(job) {}
  std::vector<MarkerBand> PageMarkerBands(double lineSpacing) override;
  void DrawPageAnnotations() override;

 private:
  PrintJob& job_;
};

// What printing asks of the control: report programs only when the host
// allows them, web pictures through the cache, charts drawn as work files.
class ControlPaperHost : public PaperHost {
 public:
  explicit ControlPaperHost(ControlProcess& process) : process_(process) {}
  void LaunchExecTarget(const std::string& target) override;
  std::string FetchPicture(const std::string& address) override;
  void NotePicture(const std::string& said) override;
  std::string ChartPictureFile(int32_t index, int32_t page, double x, double y) override;
  // Targets the report asked for and were not started (programs not allowed).
  std::vector<std::string> Refused;

 private:
  ControlProcess& process_;
};

// The job's interpreter drawing onto paper while its pages print: the
// paper's transform of the printer's sheets as its page, printing's rules
// and hooks; laying the report out again when it ends.
class PaperPainting {
 public:
  PaperPainting(ControlProcess& process, PrintJob& job);
  ~PaperPainting();
  PaperPainting(const PaperPainting&) = delete;
  PaperPainting& operator=(const PaperPainting&) = delete;
  PaperSurface& Paper() { return paper_; }

 private:
  PrintJob& job_;
  ControlPaperHost host_;
  PaperSurface paper_;
  std::unique_ptr<ChartRenderer> charts_;
};

// Where the job's pages land on its sheets: moved by the print-only margins
// (and the printer's calibration) against the window's.
PaperTransform PaperTransformOf(const PrintJob& job);

// Prints page `page` of the job onto `paper`, begun on the printer's sheet:
// the one painter's page, then the EXEC targets its lines met, then the
// sheet ends. What the sheet cut of the page's text joins PaperCuts.
void PrintPage(PrintJob& job, PaperSurface& paper, int32_t page);

// Tells each line the sheets cut, as a note of the job naming the line.
void TellPaperCuts(ControlProcess& process, PrintJob& job);
// Tells notes of what pages could not hold whole, as the window's page
// status tells them.
void TellFitNotes(ControlProcess& process, const std::vector<PageIndex::FitNote>& notes);

}  // namespace kex
