#pragma once
// A fresh interpreter context on a recording surface, with recording fakes
// for the barcode drawers and the layers above.
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "barcode/BarcodeDrawer.h"
#include "common/LanguageTable.h"
#include "interp/DrawReportLine.h"
#include "interp/InterpreterContext.h"
#include "interp/MeasureReportLine.h"
#include "platform/ChartRenderer.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "support/CyrillicFormsClock.h"

namespace kextest {

class RecordingBarcodes : public kex::BarcodeDrawer {
 public:
  struct Call {
    std::string drawer;
    std::string text;
    double x = 0, y = 0, zoom = 0;
    int16_t mode = 0;
    int32_t angle = 0;
  };
  std::vector<Call> calls;

  void DrawRunAsCode39(kex::Surface& s, kex::BarcodeFields& f, double zoom, std::string_view text) override {
    Record("Code39", s, f, zoom, text);
  }
  void DrawRunAsEan128(kex::Surface& s, kex::BarcodeFields& f, double zoom, std::string_view text) override {
    Record("Ean128", s, f, zoom, text);
  }
  void DrawRunAsCode128B(kex::Surface& s, kex::BarcodeFields& f, double zoom, std::string_view text) override {
    Record("Code128B", s, f, zoom, text);
  }
  void DrawRunAsModuleBarcode(kex::Surface& s, kex::BarcodeFields& f, double zoom,
                              std::string_view text) override {
    Record("Module", s, f, zoom, text);
  }

 private:
  void Record(const char* drawer, kex::Surface& s, kex::BarcodeFields& f, double zoom,
              std::string_view text) {
    calls.push_back({drawer, std::string(text), s.CurrentX, s.CurrentY, zoom, f.BarcodeMode, f.TextAngle});
  }
};

class RecordingHost : public kex::InterpreterHost {
 public:
  std::vector<std::string> sections;
  std::vector<std::string> viewerCommands;
  std::vector<kex::LinkArea> frozenCopies;
  const kex::LayoutState* layout = nullptr;
  std::vector<bool> passActiveAtCopy;

  void AddSection(std::string& line) override {
    InterpreterHost::AddSection(line);
    sections.push_back(line);
  }
  struct Annotation {
    kex::AnnotationCommandKind kind;
    std::string command;
    bool operator==(const Annotation&) const = default;
  };
  std::vector<Annotation> annotations;

  // What each viewer command saw: whether a pass was running.
  std::vector<bool> passActiveAtCommand;
  // Runs after a viewer command was recorded (a command that shows a page).
  std::function<void(const std::string&)> onCommand;
  void RunViewerCommand(const std::string& command) override {
    viewerCommands.push_back(command);
    if (layout) passActiveAtCommand.push_back(layout->PassActive);
    if (onCommand) onCommand(command);
  }

  kex::ReportOrigin origin;
  kex::ReportOrigin Origin() const override { return origin; }
  // Web pictures asked for, and the cache copy each address gives.
  std::vector<std::string> fetched;
  std::map<std::string, std::string> cacheCopies;
  std::string FetchPicture(const std::string& address) override {
    fetched.push_back(address);
    auto it = cacheCopies.find(address);
    return it == cacheCopies.end() ? std::string() : it->second;
  }
  void ReadAnnotationCommand(kex::AnnotationCommandKind kind, const std::string& command) override {
    annotations.push_back({kind, command});
  }
  void CopyLinkToFrozenPanes(const kex::LinkArea& area) override {
    frozenCopies.push_back(area);
    if (layout) passActiveAtCopy.push_back(layout->PassActive);
  }
};

// A chart renderer that writes a few bytes where the picture goes and keeps
// what it was asked to draw.
class RecordingCharts : public kex::ChartRenderer {
 public:
  struct Call {
    kex::ChartSpec chart;
    std::string file;
  };
  std::vector<Call> calls;
  bool fail = false;
  bool RenderChart(const kex::ChartSpec& chart, const std::string& file) override {
    calls.push_back({chart, file});
    if (fail) return false;
    std::ofstream(file, std::ios::binary) << "BM";
    return true;
  }
};

// Language entries as markers, so a test sees how a message is composed.
inline kex::LanguageTable TestLanguage() {
  kex::LanguageTable table;
  table.entries[0] = "Kex";
  for (int n : {197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 274})
    table.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  return table;
}

struct InterpFixture {
  kex::RecordingSurface surface;
  RecordingBarcodes barcodes;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = TestLanguage();
  // 5 March 2024, 09:05:03.
  kex::FixedClock clock{kex::LocalDateTime{2024, 3, 5, 9, 5, 3, 2}};
  RecordingHost host;
  kex::InterpreterContext ctx{surface, barcodes, boxes, language, clock, host};

  // Error boxes are answered No (keep showing them) unless a test says otherwise.
  InterpFixture() {
    host.layout = &ctx.Layout;
    boxes.answers.assign(64, kex::BoxAnswer::No);
  }

  kex::LayoutState& layout() { return ctx.Layout; }

  void Draw(const std::string& line) {
    ctx.Layout.CurrentLine = line;
    kex::DrawReportLine(ctx);
  }

  void Measure(const std::string& line) {
    ctx.Layout.CurrentLine = line;
    kex::MeasureReportLine(ctx);
  }

  // The texts of the error boxes shown, without the closing question.
  std::vector<std::string> ErrorTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.shown) {
      std::string t = box.text;
      const std::string tail = "\r\r<208>";
      if (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
        t.resize(t.size() - tail.size());
      texts.push_back(t);
    }
    return texts;
  }
};

}  // namespace kextest
