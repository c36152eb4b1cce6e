#pragma once
// The printer object of the control: the current printer (one of the
// printers CUPS offers, through Qt PrintSupport), its page settings, and the
// print job drawn on it. A job begins with the first thing drawn and goes to
// the spooler as one document at EndDoc; the next drawing begins a new job.
// Output can be sent to a PDF file instead of a printer.
#include <QPageSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Surface.h"

class QPagedPaintDevice;
class QPrinter;

namespace kex {

class QtSurface;
class PdfOutputFile;

// The installed printers, in the platform's order.
class PrinterDirectory {
 public:
  virtual ~PrinterDirectory() = default;
  virtual std::vector<std::string> PrinterNames() = 0;
  // The system's default printer; "" when there is none.
  virtual std::string DefaultPrinter() = 0;
};

// The printers CUPS offers, through QPrinterInfo.
class QtPrinterDirectory : public PrinterDirectory {
 public:
  std::vector<std::string> PrinterNames() override;
  std::string DefaultPrinter() override;
};

// A fixed list, for tests and for hosts that print to PDF only.
class FixedPrinterDirectory : public PrinterDirectory {
 public:
  explicit FixedPrinterDirectory(std::vector<std::string> names = {}) : names_(std::move(names)) {}
  std::vector<std::string> PrinterNames() override { return names_; }
  std::string DefaultPrinter() override { return names_.empty() ? std::string() : names_.front(); }

 private:
  std::vector<std::string> names_;
};

// Where printed pages go instead of a printer: the one PDF file `File`.
// A file has no spooler jobs: every job of the print goes on in it, on a
// new page, so it holds every page of every copy in the order a printer
// gets them, and no other file is written. The pages are drawn into an
// unnamed file beside it, which takes its place once the print has ended
// and the file read back holds every page drawn (CommitPdf).
struct PdfTarget {
  std::string File;
  // The files the print reads, which the PDF file may not replace; null: none.
  const SourceFiles* Sources = nullptr;
};

// Why pages cannot go into the PDF file `path` (a read-only file, a
// folder, a missing folder, one of `sources`), naming it; empty when they can.
std::string PdfTargetRefusal(const std::string& path, const SourceFiles* sources = nullptr);

// Duplex modes as report settings give them: 1 one-sided, 2 long edge,
// 3 short edge.
constexpr int kDuplexSimplex = 1;
constexpr int kDuplexVertical = 2;
constexpr int kDuplexHorizontal = 3;

// The PDF file of the print cannot be written where it is to go: nothing of
// the print is written. The text names the file and the cause.
class PdfTargetRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ControlPrinter {
 public:
  explicit ControlPrinter(PrinterDirectory& catalog);
  ~ControlPrinter();
  ControlPrinter(const ControlPrinter&) = delete;
  ControlPrinter& operator=(const ControlPrinter&) = delete;

  PrinterDirectory& Catalog() { return catalog_; }

  // The current printer: the default one until another is chosen; "" when
  // no printer is installed.
  const std::string& DeviceName();
  // Makes the installed printer `name` current (as written in the catalog).
  void SetCurrentPrinter(const std::string& name);
  // True when pages can go somewhere: a printer, or a PDF target.
  bool CanPrint();

  void SetPdfTarget(std::optional<PdfTarget> target);
  const std::optional<PdfTarget>& Pdf() const { return pdf_; }
  // Why the PDF file could not be written; the first such failure since
  // the target was set.
  const std::string& PdfError() const { return pdfError_; }
  // Ends the PDF document and puts it in place of the target once it is
  // whole: every write succeeded, and read back it holds every page drawn.
  // False, with PdfError set and the target as it was, when it is not.
  bool CommitPdf();
  // Whether the PDF file took its place since the target was set.
  bool PdfWritten() const { return pdfWritten_; }
  // Whether the failure was a print that drew no page.
  bool PdfNothingPrinted() const { return pdfNothingPrinted_; }

  // Page settings; each job takes those in force when it begins.
  int Orientation = 1;  // 2: landscape
  std::optional<int> Duplex;
  std::optional<QPageSize> Paper;  // none: the printer's own paper
  double Zoom = 100;               // per cent
  // A report page larger than the paper squeezed onto it: the twips the
  // paper's width and height stand for (0: the paper's own).
  double FitWidth = 0, FitHeight = 0;
  std::string DocumentName = "Kex";

  // The printer object's state, kept between jobs like the classic object:
  // font, colours, origin.
  SurfaceFont Font;
  int32_t ForeColor = 0;
  bool FontTransparent = true;
  double ScaleLeft = 0;

  // Width and height of the paper in twips, as the current settings give it.
  double Width();
  double Height();
  // The orientation that lays the paper (Paper, else the printer's own) the
  // way a page of this width and length lies: 2 when the sheet as it comes
  // is turned from the page, else 1.
  int OrientationFor(double pageWidth, double pageLength);

  // Called as each page is begun, with the number of pages begun so far.
  std::function<void(int64_t)> OnPageBegun;
  // The pages begun when each job ended, in order: where a printer's jobs
  // part what a PDF file holds as one.
  const std::vector<int64_t>& JobEnds() const { return jobEnds_; }

  // The job's drawing surface; begins a job when none is running.
  Surface& Page();
  bool JobRunning() const { return surface_ != nullptr; }
  // The running job's surface as it stands (no page begun); null when none.
  Surface* Current();
  // Ends the page; the next one begins when something is drawn on it.
  void NewPage();
  // Ends the job: its pages go to the spooler. With a PDF target the file
  // stays open and the next job goes on in it, until CommitPdf.
  void EndDoc();
  // Throws the running job away, and the PDF file not yet committed; never
  // throws itself, as it ends jobs that failed (memory short among them).
  void KillDoc() noexcept;

  // A surface over the current printer for measuring text, drawing nothing;
  // null when no printer is installed.
  Surface* Measuring();

 private:
  void ApplySettings(QPagedPaintDevice& device);
  QSizeF PaperPoints();
  QSizeF SheetPoints();  // the paper as it comes, not turned
  void KeepState();
  void FinishDocument();

  PrinterDirectory& catalog_;
  std::optional<std::string> device_;
  std::optional<PdfTarget> pdf_;
  // The print's pages, written once into the file that takes the target's
  // place when the print has ended; how many pages were begun in it.
  std::unique_ptr<PdfOutputFile> pdfFile_;
  int64_t pdfPages_ = 0;
  std::string pdfError_;
  bool pdfNothingPrinted_ = false;
  bool pdfWritten_ = false;
  std::unique_ptr<QPagedPaintDevice> job_;
  std::unique_ptr<QtSurface> surface_;
  bool pendingNewPage_ = false;
  int64_t pagesBegun_ = 0;
  std::vector<int64_t> jobEnds_;
  std::unique_ptr<QPrinter> measuringPrinter_;
  std::unique_ptr<QtSurface> measuring_;
  std::string measuringDevice_;
};

}  // namespace kex
