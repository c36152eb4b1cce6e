#pragma once
// A fresh printer-side interpreter on a recording surface, with hooks that
// record what the interpreter asks of the layers above.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/LanguageTable.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "printinterp/PrintCommand.h"
#include "printinterp/PrintContext.h"
#include "printinterp/PrintReportLine.h"

namespace kextest {

class RecordingPrintHooks : public kex::PrintHooks {
 public:
  std::vector<std::string> launched;
  // Web address -> local copy handed out; fetches in order with their refresh flag.
  std::map<std::string, std::string> webCopies;
  std::vector<std::pair<std::string, bool>> fetches;
  std::vector<std::pair<std::string, kex::ChartPropertyValue>> chartProperties;
  struct Chart {
    double x, y;
  };
  std::vector<Chart> charts;

  void LaunchExecTarget(const std::string& target) override { launched.push_back(target); }
  std::optional<std::string> FetchPicture(const std::string& address, bool refresh) override {
    fetches.emplace_back(address, refresh);
    auto it = webCopies.find(address);
    if (it == webCopies.end()) return std::nullopt;
    return it->second;
  }
  void SetChartProperty(const std::string& key, const kex::ChartPropertyValue& value) override {
    chartProperties.emplace_back(key, value);
  }
  bool DrawChart(kex::Surface& printer, double x, double y) override {
    charts.push_back({x, y});
    // A chart draws with its own colours and leaves the pen elsewhere.
    printer.ForeColor = 0x123456;
    printer.FilledBox(x, y, x + 2000, y + 1000);
    return true;
  }
};

// Language entries as markers, so a test sees how a message is composed.
inline kex::LanguageTable MarkerLanguage() {
  kex::LanguageTable table;
  table.entries[0] = "Kex";
  for (int n : {197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 274})
    table.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  return table;
}

struct PrintFixture {
  kex::RecordingSurface printer;
  kex::LayoutState layout;
  kex::PageNumbering pages;
  kex::ReportVariables variables;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = MarkerLanguage();
  // 5 March 2024, 09:05:03.
  kex::FixedClock clock{kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
  RecordingPrintHooks hooks;
  kex::PrintContext ctx{printer, layout, pages, variables, boxes, language, clock, hooks};

  PrintFixture() {
    // A single page of a one-page report unless a test says otherwise.
    pages.CurrentPage = 1;
    pages.PageCount = 1;
    layout.ShowNonPrinting = 0;
    layout.MaxY = 15000;
  }

  void Print(const std::string& line, int pass = kex::kPassWholePage) {
    layout.CurrentLine = line;
    kex::PrintReportLine(ctx, pass);
  }
  void Command(const std::string& command, int pass = kex::kPassWholePage) {
    kex::ApplyPrintCommand(ctx, command, pass);
  }
  void SetVariable(int slot, const std::string& name, const std::string& value) {
    variables.Slots[static_cast<size_t>(slot)] = {name, value};
  }
  // Report error boxes are shown (the viewer's way), answered No.
  void ShowErrors() {
    ctx.ShowInterpreterErrors = 'Y';
    boxes.answers.assign(64, kex::BoxAnswer::No);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.shown) texts.push_back(box.text);
    return texts;
  }
};

}  // namespace kextest
