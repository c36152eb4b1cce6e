#pragma once
// The main window over the real report engine with a three-page report,
// for tests of its print, export, save and mail paths.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>
#include <string>
#include <vector>

#include "output/dialogs/PrinterCatalog.h"
#include "output/dialogs/printersetup.h"
#include "output/OutputContext.h"
#include "outputdialogs/DialogTestSupport.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/qt/Encoding.h"
#include "viewer/DocumentEngine.h"
#include "viewer/OutputActions.h"
#include "viewer/ViewerContext.h"
#include "viewer/rpg_01.h"
#include "ViewerTestSupport.h"

namespace kextest {

// Main toolbar positions.
constexpr int kPrintButton = 17;
constexpr int kPrintSetupButton = 18;
constexpr int kMailButton = 19;
constexpr int kSaveButton = 22;
constexpr int kCsvButton = 23;
constexpr int kPdfButton = 24;
constexpr int kSpreadsheetButton = 25;
constexpr int kColoursButton = 28;  // annotation toolbar

// Three pages, sections on pages 1 and 3; two columns a delimited export
// cuts at the "$" command.
inline std::string SalesReport(const std::string& settings = "") {
  return "REPORT_TITLE=Sales\r\nPAGELENGTH=3000\r\nPAGEWIDTH=12000\r\nMAXY=2500\r\n" + settings +
         "$AMOUNT=3000\r\ndelete_after=N\r\n[HEADER]\r\n[DATA]\r\n"
         ":North\r\n{1}Name{$AMOUNT}Amount{\\N}\r\n{1}Widget{$AMOUNT}12.50{\\NP}\r\n"
         "{1}Second page{\\NP}\r\n:South\r\n{1}Third page{\\N}\r\n";
}

struct OutputWiring : ::testing::Test {
  OutputWiring() {
    PrepareContext(ctx, dir);
    ctx.files.settings.MaxYDefault = "500";
    ctx.bars.MainToolbarHeight = 360;
    ctx.bars.StatusBarHeight = 390;
    report = dir / "sales.kex";
    WriteFile(report, SalesReport());
  }
  kex::rpg_01& Window() {
    if (!window) {
      engine = std::make_unique<kex::DocumentEngine>(ctx, boxes, busy, clock);
      window = std::make_unique<kex::rpg_01>(ctx, *engine, boxes, busy);
      window->resize(1000, 700);
      window->Output().Printers = &printers;
    }
    return *window;
  }
  kex::rpg_01& Open(const std::string& settings = "") {
    if (!settings.empty()) WriteFile(report, SalesReport(settings));
    kex::rpg_01& w = Window();
    w.LoadReport(report);
    EXPECT_EQ(engine->PageCount(), 3) << (boxes.shown.empty() ? "" : boxes.shown.back().text);
    return w;
  }
  // Programs the window starts are looked for in a folder of the test's own.
  void UseProgramFolder() {
    ctx.folders.ProgramFolder = programs.path();
    ::mkdir((programs / "icons").c_str(), 0700);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> t;
    for (const auto& b : boxes.shown) t.push_back(b.text);
    return t;
  }
  // The print button, the PDF file entry and `pdf` chosen: kexprint prints
  // into it on its own.
  static void PrintIntoPdf(kex::rpg_01& w, const std::string& pdf) {
    OnNextModal<kex::printersetup>([pdf](kex::printersetup* d) {
      d->Combo1->setEditText(kex::kPrintToPdfEntry);
      OnNextModal<QFileDialog>([pdf](QFileDialog* f) {
        f->selectFile(kex::PathToQt(pdf));
        static_cast<QDialog*>(f)->accept();
      });
      d->imprimir->click();
    });
    w.Toolbar1Button(kPrintSetupButton).Action->trigger();
  }
  static void AnswerSaveDialog(const std::string& path, int filterIndex = 1) {
    OnNextModal<QFileDialog>([path, filterIndex](QFileDialog* d) {
      d->selectNameFilter(d->nameFilters().at(filterIndex - 1));
      d->selectFile(kex::PathToQt(path));
      static_cast<QDialog*>(d)->accept();
    });
  }

  TempDir dir;
  TempDir programs;
  std::string report;
  kex::ViewerContext ctx;
  kextest::WatchedBoxes boxes;
  kex::RecordingBusyPointer busy;
  kex::SystemClock clock;
  kex::FixedPrinterCatalog printers{{"Office Laser", "Label printer"}, "Label printer"};
  std::unique_ptr<kex::DocumentEngine> engine;
  std::unique_ptr<kex::rpg_01> window;
};

}  // namespace kextest
