#pragma once
// The print dialog: printer (installed, or remote through the e-mail print
// queue), copies, zoom, collation, the pages (all, a page list or one
// section), odd and even pages and the print marks. Print leaves the choice
// in the print options for the print program, or queues a remote job at
// once; the dialog itself prints nothing.
//
// The window's print-setup command:
//   PrintDialogInputs in{ctx, currentPrinter};
//   if (ShowPrintDialog(window, in, options)) ... start the print program ...
#include <QDialog>
#include <QWidget>
#include <array>
#include <memory>
#include <cstdint>
#include <functional>
#include <string>

#include "output/OutputContext.h"
#include "output/PrintOptions.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kex {

class PrinterCatalog;

// Language entries of the print dialog.
namespace printtext {
constexpr int kConfig = 3;
constexpr int kCancel = 10;
constexpr int kTitle = 122;
constexpr int kSelectPrinter = 123;
constexpr int kPrinter = 124;
constexpr int kCopies = 125;
constexpr int kWholeDocument = 126;
constexpr int kPages = 127;
constexpr int kPrint = 129;
constexpr int kNoPrinter = outtext::kNoPrinter;
constexpr int kNoPrinterTitle = outtext::kNoPrinterTitle;
constexpr int kBadValue = outtext::kBadValue;
constexpr int kPrinterNotFound = outtext::kPrinterNotFound;
constexpr int kCollate = 267;
constexpr int kSelectPages = 306;
constexpr int kSelectSection = 307;
constexpr int kEvenPages = 341;
constexpr int kOddPages = 342;
constexpr int kPrintMarks = 387;
constexpr int kCalibrate = 435;
constexpr int kProgramMissing = outtext::kProgramNotInstalled;
constexpr int kPagesNotInReport = outtext::kPagesNotInReport;
constexpr int kZoom = 496;
constexpr int kBadPageList = 497;
}  // namespace printtext

// Limits of the zoom field, in per cent; copies go up to kMaxPrintCopies.
constexpr double kMinPrintZoom = 1;
constexpr double kMaxPrintZoom = 1000;
// Printers whose name holds this are PDF converters, not offered here.
constexpr const char* kPdfPrinterMark = "NOVAPDF";
// The margin calibration program in the program folder.
constexpr const char* kCalibrationProgramName = "edgeset";

struct PrintDialogInputs {
  // The shown report, its sections and page count, the folders (remote
  // printers, the queue, the calibration program), boxes and texts.
  OutputContext& Output;
  // The program's current printer: shown when the dialog opens, replaced by
  // the installed printer chosen. Empty: the report's printer, else the
  // system's default.
  std::string& CurrentPrinter;
  // The installed printers; null: the system's.
  const PrinterCatalog* Printers = nullptr;
  // Asks where the PDF of "Print to file (PDF)" goes; "" when the user
  // gives no file. Null: the desktop's save dialog.
  std::function<std::string(const std::string& suggested)> AskPdfFile{};
};

// One page of the collation picture: a small sheet with its page number.
class CollatePage : public QWidget {
 public:
  CollatePage(const QString& digit, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString digit_;
};

class printersetup : public QDialog {
  Q_OBJECT
 public:
  printersetup(PrintDialogInputs& inputs, PrintOptions& options, QWidget* parent = nullptr);
  ~printersetup() override;

  void Form_Load();      // captions
  void Form_Activate();  // fills the dialog from the options and the report
  void Check1_Click();   // whole document on or off
  void Option1_Click();  // a page list
  void Option2_Click();  // a section
  void Check2_Click();   // print marks
  void Check3_Click();   // collate, and its picture
  void Check4_Click();   // fit to the paper
  void Config_Click();   // the system's page set-up for the printer named
  void calibrate_Click();
  void imprimir_Click();  // Print
  void salir_Click();     // Cancel

  QGroupBox* Frame1;
  QLabel* Label1;
  QComboBox* Combo1;
  QPushButton* Config;
  QPushButton* calibrate;
  QLabel* Label4;  // says that no printer is installed, when none is
  QGroupBox* Frame3;
  QCheckBox* Check1;
  QRadioButton* Option1;
  QLabel* Label3;
  QLineEdit* pagefrom;
  QLabel* Labela;
  QCheckBox* pares;
  QCheckBox* impares;
  QRadioButton* Option2;
  QComboBox* Combosection;
  QCheckBox* Check2;
  QCheckBox* Check4;
  QGroupBox* Frame2;
  QLabel* Label2;
  QLineEdit* Text1;
  QGroupBox* Frame4;
  QLabel* Label5;
  QLineEdit* Text2;
  QLabel* Label6;
  QCheckBox* Check3;
  std::array<CollatePage*, 6> page{};
  QPushButton* imprimir;
  QPushButton* salir;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void reject() override { salir_Click(); }

 private:
  // The range the whole document prints: "1-" and the count, or empty
  // (the whole document) while the pages are still being counted.
  std::string WholeRange() const;
  void LayOutCollatePages();
  void ShowFieldError(QLineEdit* field, int entry, const std::string& detail = {});
  // A remote printer named `name`: queues the job; false when there is none.
  bool QueueForRemotePrinter(const std::string& name);
  // The PDF file to print into, asked for; "" when none was given.
  std::string AskPdfFile();

  PrintDialogInputs& in_;
  PrintOptions& options_;
  const PrinterCatalog* printers_;
  std::unique_ptr<PrinterCatalog> ownCatalog_;
};

// Shows the dialog modally. True when the user chose an installed printer:
// `options` then holds what to print (PrintConfirmed is 1). A remote job has
// been queued, and sent when e-printer.ini names a mail server, by the time
// the dialog returns false.
bool ShowPrintDialog(QWidget* parent, PrintDialogInputs& inputs, PrintOptions& options);

}  // namespace kex
