#pragma once
// A report session over a line store written from report text, on a
// recording surface, with a window that records what it is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/BarcodeDrawer.h"
#include "common/LanguageTable.h"
#include "document/Find.h"
#include "document/Paging.h"
#include "document/ReportCopy.h"
#include "document/ReportSession.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "document/StoreBytes.h"
#include "support/TestSupport.h"

namespace kextest {

class NoBarcodes : public kex::BarcodeDrawer {
 public:
  void DrawRunAsCode39(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsEan128(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsCode128B(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsModuleBarcode(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
};

class RecordingUi : public kex::ReportUi {
 public:
  std::vector<std::string> statuses, commands, sectionItems;
  std::string sectionText;
  int limitReached = 0;
  void SetPageStatus(const std::string& text) override { statuses.push_back(text); }
  void RunViewerCommand(const std::string& c) override { commands.push_back(c); }
  void ClearList() override { sectionItems.clear(); }
  void AddItem(const std::string& name) override { sectionItems.push_back(name); }
  void SetText(const std::string& name) override { sectionText = name; }
  void PageLimitReached(int32_t) override { ++limitReached; }
};

inline kex::LanguageTable PagingLanguage() {
  kex::LanguageTable t;
  t.entries[151] = "Page";
  t.entries[152] = "of";
  return t;
}

struct SessionFixture {
  TempDir dir;
  kex::RecordingSurface surface;
  NoBarcodes barcodes;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = PagingLanguage();
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 3, 4}};
  RecordingUi ui;
  kex::ReportSession session{surface, barcodes, boxes, language, clock, ui};

  // The store reads its records from the report's text, as after a load,
  // instead of from its file.
  bool holdText = false;
  // With holdText: the store takes a plan of the text made as the loader
  // makes it, the lines a find walk or pagination may not pass noted.
  bool planText = false;
  // With holdText: the report goes through the loader's include pass, and
  // the store is written from its copy with the plan that pass made.
  bool copyText = false;

  // Writes the store for `report` and prepares the page index as the loader does.
  void Open(const std::string& report, double maxY = 2000, int32_t maxPages = 100) {
    WriteFile(dir / "r.kex", report);
    if (holdText && copyText) {
      kex::ReportCopyRules rules;
      rules.WorkBase = dir / "copy";
      rules.IncludedFile = [&](const std::string& name) { return dir / name; };
      kex::ReportWorkCopy copy;
      std::string error;
      if (kex::WriteReportCopy(dir / "r.kex", rules, copy, error) != kex::ReportCopyFailure::None) ADD_FAILURE() << error;
      session.Store.Write(copy.expanded, nullptr, kex::StoreEnd::BlanksThenEnd, copy.Plan());
    } else if (holdText && planText) {
      kex::StorePlan plan;
      plan.NoteFindStops('{', '}');
      plan.NoteMeasureLines('{', '}');
      kex::LineReader reader(dir / "r.kex", kex::kMaxReportLineLength);
      size_t at = 0;
      std::string_view line;
      // The commands of the data lines, as the load tallies them.
      kex::CommandTally tally('{', '}');
      bool dataLines = false;
      while (reader.Next(line)) {
        if (!kex::FindMayPassLine(line, '{', '}')) plan.FindStop(at);
        plan.MeasureLine(at, line);
        const kex::SectionMarker marker = plan.Line(at, line);
        if (marker == kex::SectionMarker::None && dataLines) tally.Line(line);
        if (marker != kex::SectionMarker::None) dataLines = marker == kex::SectionMarker::Data;
        at += reader.Raw().size();
      }
      plan.NoteCommands(tally, '{', '}');
      plan.Finish(at);
      session.Store.Write(dir / "r.kex", nullptr, kex::StoreEnd::BlanksThenEnd, &plan);
    } else if (holdText) {
      session.Store.Write(dir / "r.kex");
    } else {
      auto w = kex::LineStore::WriteLineStore(dir / "r.kex", dir.path(), 1, 2, 3);
      session.Store.Open(w.path);
    }
    session.Pages.Reset(maxPages);
    // Labels for page 1 only: pagination makes room for the rest.
    session.Interp.Pages.PageLabels.assign(2, "");
    for (int32_t r = 1; r <= session.Store.RecordCount(); ++r) {
      int32_t at = r;
      if (session.Store.ReadLine(at) == "[DATA]") {
        session.Pages.PageStartIndex[1] = r;
        break;
      }
    }
    auto& l = session.Interp.Layout;
    l.MaxY = maxY;
    l.PageLength = maxY + 500;
    l.PageWidth = 12000;
  }

  // The texts printed on page p.
  std::vector<std::string> DrawPage(int32_t p) {
    surface.calls.clear();
    session.Interp.Pages.CurrentPage = p;
    kex::DrawCurrentPage(session, 0);
    return surface.PrintedTexts();
  }

  // Each page's recorded start is what drawing the pages before it in
  // order leaves (spacing and character set aside, pagination's own).
  void ExpectStartsAsDrawnInOrder() {
    const int32_t count = session.PageCount();
    kex::PageStartState drawn = kex::StartOfPage(session, 1);
    for (int32_t p = 1; p <= count; ++p) {
      const kex::PageStartState recorded = kex::StartOfPage(session, p);
      drawn.LineSpacing = recorded.LineSpacing;
      drawn.Charset = recorded.Charset;
      ASSERT_EQ(recorded, drawn) << "page " << p;
      drawn = kex::DrawnPageEnd(session, p, drawn);
    }
  }
};

}  // namespace kextest
