#pragma once
// The control's print dialog: what it offers, what the user chose, and what
// the choice does to the print options (a local printer made current, or a
// job queued for a remote printer).
#include <cstdint>
#include <string>
#include <vector>

namespace kex {

struct ControlProcess;
struct PrintJob;

struct PrintSetupOffer {
  std::vector<std::string> Printers;        // installed, in the platform's order, then the PDF file
  std::vector<std::string> RemotePrinters;  // shown names of e-printer.ini
  std::vector<std::string> Sections;        // the report's named sections
  std::string CurrentPrinter;
  bool NoPrinterInstalled = false;  // the dialog says so, in these words
  std::string NoPrinterText;
  std::string Zoom = "100";
  bool Collate = false;
  std::string Pages;  // "1-" and the current page
  std::string PdfFile;  // offered for the PDF file: the report's name in its folder
  // The host named the PDF file (PdfFile): the PDF entry is the current
  // printer and takes that file without asking for one.
  bool PdfFileGiven = false;
};

struct PrintSetupChoice {
  bool Cancelled = false;
  std::string PrinterName;
  bool EntireDocument = true;
  std::string Pages;
  bool EvenPages = true;
  bool OddPages = true;
  std::string Zoom = "100";
  std::string Section;
  int32_t Copies = 1;
  bool Collate = false;
  bool Fit = false;
  std::string PdfFile;  // "Print to file (PDF)": the file the pages go into
};

class PrintSetupDialog {
 public:
  virtual ~PrintSetupDialog() = default;
  // Shown modally; closing it in any way but Print is a cancel.
  virtual PrintSetupChoice Show(const PrintSetupOffer& offer) = 0;
};

// The library's own dialog, a Qt window (needs a widget application).
class QtPrintSetupDialog : public PrintSetupDialog {
 public:
  PrintSetupChoice Show(const PrintSetupOffer& offer) override;
};

// What the dialog offers for the job.
PrintSetupOffer MakePrintSetupOffer(ControlProcess& process, PrintJob& job);

// Carries out the choice: the options, the printer made current, a remote
// job queued, or the printer-not-found box. PrintConfirmed ends 1 only for
// a local print. False, with `error` set, when the choice could not be
// carried out (no such printer, pages not in the report, a job not queued).
bool ApplyPrintSetupChoice(ControlProcess& process, PrintJob& job, const PrintSetupChoice& choice,
                           std::string& error);

}  // namespace kex
