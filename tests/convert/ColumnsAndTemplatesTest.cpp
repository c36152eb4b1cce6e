/*
 * Checks two uses of a report's column variables: markers drawn over the page, and values written
 * back into a saved copy of the template. The overlay tests build a ColumnOverlay from variable
 * slots and draw it on a recording surface whose calls are inspected. The save tests run
 * SaveTemplateAs on real files in a ConvertFixture folder and compare outcome, file contents,
 * message boxes and busy pointer.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "convert/ColumnOverlay.h"
#include "convert/ConvertFixture.h"
#include "convert/TemplateSave.h"
#include "platform/Desktop.h"

using namespace kex;
using kextest::ConvertFixture;
using kextest::Lines;

namespace {

// Slots are filled from 1, because the index is raised before use: the first pair lands in
// Slots[1] and Slots[0] keeps its default.
ReportVariables Variables(std::initializer_list<std::pair<std::string, std::string>> slots) {
  ReportVariables v;
  int i = 0;
  for (const auto& [name, value] : slots) v.Slots[static_cast<size_t>(++i)] = {name, value};
  return v;
}

}  // namespace

TEST(ColumnOverlay, MarkersOfTheColumnVariables) {
  ReportVariables v = Variables({{"$A", "850"}, {"@WHO", "X"}, {"$B ", " 2000"}, {"$C", "100ABC"}, {"", ""}, {"$D", "9"}});
  // At zoom 2 the values double: 850 gives 1700, the 100 leading "100ABC" gives 200, and the
  // spacing 250 gives 500. "$D" stands behind the empty slot 5, where the scan ends.
  ColumnOverlay o = BuildColumnOverlay(v, 11900, 16840, 250, 2, true);
  ASSERT_EQ(o.Markers.size(), 3u);  // "@" variables and those after a free slot are left out
  EXPECT_EQ(o.Markers[0].X, 1700);
  EXPECT_EQ(o.Markers[0].HandleLeft, 1700);
  // A marker keeps its variable's slot, not its own position: "$B " is the second marker but
  // stands in slot 3, after "@WHO". Its tooltip drops the blanks around name and value.
  EXPECT_EQ(o.Markers[1].Slot, 3);
  EXPECT_EQ(o.Markers[1].Tooltip, "$B=2000");
  EXPECT_EQ(o.Markers[2].X, 200);               // its leading number
  EXPECT_EQ(o.Markers[2].HandleLeft, std::nullopt);  // but no handle
  EXPECT_EQ(o.GridStep, 500);
  EXPECT_FALSE(BuildColumnOverlay(v, 11900, 16840, 250, 1, false).Shown);
  // A line spacing of 0 draws no grid rather than never ending.
  EXPECT_EQ(BuildColumnOverlay(v, 11900, 16840, 0, 1, true).GridStep, 0);
  EXPECT_EQ(BuildColumnOverlay(v, 11900, 16840, -5, 1, true).GridStep, 0);
}

TEST(ColumnOverlay, DrawsGridEdgesLinesAndLabels) {
  RecordingSurface s;
  // Set before drawing so that the last checks can tell restored settings from ones the drawing
  // left behind.
  s.ForeColor = 255;
  s.Font.name = "Tahoma";
  s.DrawWidth = 3;
  ColumnOverlay o = BuildColumnOverlay(Variables({{"$A", "850"}}), 1000, 600, 250, 2, true);
  DrawColumnMarkers(s, o);
  // Dots at 1, 501, 1001 and 1501 across, 1, 501 and 1001 down.
  EXPECT_EQ(s.CountOf(SurfaceCallKind::FilledBox), 12u);
  // Calls are kept in drawing order and the column's line comes last: across at 850 * 2 = 1700,
  // and down to 600 * 2 = 1200.
  auto lines = s.CallsOf(SurfaceCallKind::Line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].state.Style, DrawStyle::Dot);
  EXPECT_EQ(lines[2].x1, 1700);
  EXPECT_EQ(lines[2].y2, 1200);
  auto name = s.PrintsOf("$A");
  ASSERT_EQ(name.size(), 1u);
  EXPECT_EQ(name[0].state.CurrentY, 100);  // labels are not zoomed
  EXPECT_EQ(name[0].state.Font.name, "arial");
  EXPECT_EQ(name[0].state.Font.size, 8);
  EXPECT_EQ(s.PrintsOf("850")[0].state.CurrentY, 300);
  // The surface's own settings come back.
  EXPECT_EQ(s.ForeColor, 255);
  EXPECT_EQ(s.Font.name, "Tahoma");
  EXPECT_EQ(s.DrawWidth, 3);
  EXPECT_EQ(s.Style, DrawStyle::Solid);
}

TEST(TemplateSave, WritesMovedColumnsIntoACopy) {
  ConvertFixture f;
  // Only lines before "[HEADER]" are settings. "$a" finds "$A" whatever its case and loses the
  // blanks before it; the text up to "=" is kept, so "$B = 200" becomes "$B =200". Body lines are
  // copied as they stand.
  std::string templ = f.Write("t.ktt", Lines({"REPORT_TITLE=x", "  $a=100", "$B = 200", "$UNKNOWN=5", "[HEADER]",
                                              "$A=in the body", "  kept  "}));
  ReportVariables v = Variables({{"$A", "837.5"}, {"$B", "200"}});
  RecordingBusyPointer busy;
  std::string copy = f.dir / "copy.kex";
  EXPECT_EQ(SaveTemplateAs(templ, copy, v, f.ctx.ErrorBoxes(), busy), TemplateSaveOutcome::Saved);
  EXPECT_EQ(f.Read("copy.kex"), Lines({"REPORT_TITLE=x", "$a=837.5", "$B =200", "$UNKNOWN=5", "[HEADER]",
                                       "$A=in the body", "  kept  "}));
  EXPECT_FALSE(busy.busy);
  // The names no column answers to are reported by the column lookup.
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_NE(f.boxes.shown[0].text.find("<209>: $UNKNOWN"), std::string::npos);
}

TEST(TemplateSave, AsksBeforeReplacingAndRefusesWhatItCannotSave) {
  ConvertFixture f;
  ReportVariables v = Variables({{"$A", "5"}});
  RecordingBusyPointer busy;
  std::string templ = f.Write("t.ktt", "$A=1\r\n[HEADER]\r\n");
  // Its own name: the question, and No keeps the template.
  f.boxes.answers = {BoxAnswer::No};
  EXPECT_EQ(SaveTemplateAs(templ, templ, v, f.ctx.ErrorBoxes(), busy), TemplateSaveOutcome::Declined);
  EXPECT_EQ(f.Read("t.ktt"), "$A=1\r\n[HEADER]\r\n");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, templ + " <165>");
  EXPECT_EQ(f.boxes.shown[0].title, "<140>");
  f.boxes.answers = {BoxAnswer::Yes};
  EXPECT_EQ(SaveTemplateAs(templ, templ, v, f.ctx.ErrorBoxes(), busy), TemplateSaveOutcome::Saved);
  EXPECT_EQ(f.Read("t.ktt"), "$A=5\r\n[HEADER]\r\n");

  struct Case {
    const char* what;
    std::string templateFile;
  } cases[] = {
      {"a converted text has no template", ""},
      {"a template on the web", "http://example.com/t.ktt"},
      {"an empty template", f.Write("empty.ktt", "")},
      {"a missing template", f.dir / "gone.ktt"},
  };
  // Each failure must show a single box, create no file and give the pointer back. The boxes are
  // cleared first so that the count covers one case only.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.boxes.shown.clear();
    EXPECT_EQ(SaveTemplateAs(c.templateFile, f.dir / "new.kex", v, f.ctx.ErrorBoxes(), busy),
              TemplateSaveOutcome::Failed);
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_EQ(f.boxes.shown[0].text.rfind("<346>", 0), 0u);
    EXPECT_EQ(f.boxes.shown[0].title, "<0>");
    EXPECT_FALSE(kextest::Exists(f.dir / "new.kex"));
    EXPECT_FALSE(busy.busy);
  }
  // What the report shown is made from is never the copy's target, however
  // named; the question whether to replace it is not even asked.
  const std::string report = f.Write("r.kdn", "@A=1\r\n");
  ::symlink("r.kdn", (f.dir / "r.kex").c_str());
  // The link r.kex leads to r.kdn, so a write through it would change the report itself; comparing
  // this hash afterwards would show that.
  const size_t before = kextest::FileHash(report);
  f.boxes.shown.clear();
  EXPECT_EQ(SaveTemplateAs(templ, f.dir / "r.kex", v, f.ctx.ErrorBoxes(), busy, SourceFiles{report}),
            TemplateSaveOutcome::Failed);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text.rfind("<346>\r\r" + f.dir / "r.kex: the same file as " + report, 0), 0u)
      << f.boxes.shown[0].text;
  EXPECT_EQ(kextest::FileHash(report), before);
  // A folder that cannot be written leaves the chosen file as it was.
  std::string templ2 = f.Write("t2.ktt", "$A=1\r\n");
  f.boxes.shown.clear();
  EXPECT_EQ(SaveTemplateAs(templ2, f.dir / "no/such/x.kex", v, f.ctx.ErrorBoxes(), busy), TemplateSaveOutcome::Failed);
}
