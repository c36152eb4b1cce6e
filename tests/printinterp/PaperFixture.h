#pragma once
// The one painter drawing onto paper: an interpreter with printing's rules
// and hooks, its page a PaperSurface over a recording sheet.
#include <map>
#include <string>
#include <vector>

#include "barcode/SurfaceBarcodeDrawer.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "interp/DrawReportLine.h"
#include "interp/InterpreterContext.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "printinterp/PaperHost.h"
#include "printinterp/PaperSurface.h"
#include "support/TestSupport.h"

namespace kextest {

// Records what printing asks of its owner: the programs a report starts and
// the web pictures it fetches, each address giving the copy named here.
class RecordingPaperHost : public kex::PaperHost {
 public:
  std::vector<std::string> launched;
  std::map<std::string, std::string> webCopies;
  std::vector<std::string> fetched;
  std::string chartFolder;  // "" : charts have no picture
  void LaunchExecTarget(const std::string& target) override { launched.push_back(target); }
  std::string FetchPicture(const std::string& address) override {
    fetched.push_back(address);
    auto it = webCopies.find(address);
    return it == webCopies.end() ? std::string() : it->second;
  }
  std::string ChartPictureFile(int32_t index, int32_t page, double, double) override {
    if (chartFolder.empty()) return {};
    return chartFolder + "/chart" + std::to_string(page) + "-" + std::to_string(index) + ".bmp";
  }
};

// Language entries as markers, so a test sees how a message is composed.
inline kex::LanguageTable MarkerLanguage() {
  kex::LanguageTable table;
  table.entries[0] = "Kex";
  for (int n : {205, 206, 207, 208, 424, 425}) table.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  return table;
}

struct PaperFixture {
  kex::RecordingSurface sheet;
  kex::SurfaceBarcodeDrawer barcodes;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = MarkerLanguage();
  kex::FixedClock clock{kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
  RecordingPaperHost host;
  kex::RecordingSurface unused;
  kex::InterpreterContext ctx{unused, barcodes, boxes, language, clock, host};
  int32_t record = 0;
  kex::PaperSurface paper{ctx.Layout, record};

  // A one-page report printed unattended, as the print driver sets it up.
  PaperFixture() {
    ctx.Page = &paper;
    ctx.Paper = &host;
    ctx.ExecArmed = 1;
    ctx.ShowInterpreterErrors = 'N';
    ctx.Pages.CurrentPage = 1;
    ctx.Pages.PageCount = 1;
    ctx.Layout.ShowNonPrinting = 0;
    ctx.Layout.MaxY = 15000;
    kex::PaperTransform t;
    t.PageWidth = 11900;
    t.PageLength = 16840;
    paper.Use(t);
    paper.Begin(sheet);
  }

  void Print(const std::string& line) {
    ctx.Layout.CurrentLine = line;
    kex::DrawReportLine(ctx);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.shown) texts.push_back(box.text);
    return texts;
  }
};

}  // namespace kextest
