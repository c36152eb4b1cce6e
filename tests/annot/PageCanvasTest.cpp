#include <gtest/gtest.h>

#include "annot/AnnotFixture.h"
#include "common/Numbers.h"

using namespace kex;
using kextest::AnnotFixture;
using kextest::ThreePageReport;

namespace {

struct CanvasFixture : AnnotFixture {
  explicit CanvasFixture(const std::string& page1 = "", double zoom = 1) {
    EXPECT_EQ(Load(ThreePageReport(page1)), ActivationOutcome::Loaded);
    session.Interp.Layout.ZoomFactor = zoom;
    view.calls.clear();
  }
  PageCanvas& c = canvas;
  AnnotationTable& t = canvas.Table;
};

}  // namespace

TEST(PageCanvas, ClicksSelectMarksAndOpenTheirMenus) {
  // A marker 2000..3000 centred on 1000 (band 880..1120), a check mark at 5000,400.
  CanvasFixture f("{MARKER=2000,880,1000,1}\r\n{CHECK=5000,400,1}\r\n", 2);
  f.c.MouseUp(kRightButton, 0, 100, 100);
  EXPECT_EQ(f.view.Count("PopupPageMenu"), 1u);
  EXPECT_EQ(f.t.CurrentAnnotation, 0);

  f.c.MouseUp(kRightButton, 0, 2 * 2500, 2 * 1100);
  EXPECT_EQ(f.view.Count("PopupMarkMenu"), 1u);
  EXPECT_EQ(f.view.Count("PopupPageMenu"), 1u);
  EXPECT_EQ(f.t.CurrentAnnotation, 1);
  EXPECT_EQ(f.view.dots.Size, 150);
  EXPECT_EQ(f.view.dots.Left[0], 4000);
  EXPECT_EQ(f.view.dots.Top[0], 2 * 880);
  EXPECT_EQ(f.view.dots.Left[3], 6000 - 150);
  EXPECT_EQ(f.view.dots.Top[3], 2 * 1120 - 150);

  // A check mark is hit where its picture shows, its lower part too, and
  // not above or below it.
  const auto [left, top, right, bottom] = f.c.Pictures.PaintedTwips(f.Picture(1));
  EXPECT_GT(bottom - top, 120);  // more than half a line
  for (const auto& [y, hit] : {std::pair{top - 10, false}, {top, true}, {bottom - 10, true}, {bottom + 10, false}}) {
    f.c.MouseUp(kLeftButton, 0, 2 * (5000 + (left + right) / 2), 2 * (400 + y));
    EXPECT_EQ(f.t.CurrentAnnotation, hit ? 2 : 0) << y;
  }

  // Hidden marks: nothing is selected, the right button opens the page menu.
  f.c.HideAllMarks();
  f.c.MouseUp(kRightButton, 0, 2 * 2500, 2 * 1000);
  EXPECT_EQ(f.t.CurrentAnnotation, 0);
  EXPECT_EQ(f.view.Count("PopupPageMenu"), 2u);
  EXPECT_EQ(f.t.CurrentTool, kHandTool);
  EXPECT_TRUE(f.view.layout.Notes.empty());
  f.c.ShowAllMarks();

  // The eraser: a left click over a mark removes it, also with Ctrl held.
  f.c.ChooseTool(kEraserTool, ToolSource::Toolbar);
  EXPECT_EQ(f.view.toolButton, 15);
  const int32_t steps = f.c.History.UndoStep;
  f.c.MouseUp(kLeftButton, kCtrlKey, 2 * 2500, 2 * 1000);
  EXPECT_EQ(f.Used().size(), 1u);
  EXPECT_EQ(f.c.History.UndoStep, steps + 1);
  // The Delete key with nothing selected changes nothing.
  f.c.KeyUp(kDeleteKeyCode, 0);
  EXPECT_EQ(f.c.History.UndoStep, steps + 1);
}

TEST(PageCanvas, PlacesCheckMarksAndNotesWhereTheClickWas) {
  CanvasFixture f("", 2);
  // Ctrl and a left click: a check mark with any tool, its corner 100 twips above.
  f.c.MouseUp(kLeftButton, kCtrlKey, 2 * 1500, 2 * 3000);
  ASSERT_EQ(f.Used().size(), 1u);
  AnnotationEntry check = f.Used()[0];
  EXPECT_EQ(check.Kind, kCheckKind);
  EXPECT_EQ(check.X, 1500);
  EXPECT_EQ(check.Y, 2900);
  EXPECT_EQ(check.Width, 240);
  EXPECT_EQ(check.Text, f.Picture(3));
  EXPECT_EQ(f.t.AnnotationsChanged, 1);
  EXPECT_GT(f.surface.CountOf(SurfaceCallKind::FilledBox), 0u);  // painted at once

  // A yellow note at 200 %: stored at 100 %, starting empty.
  f.notes.FontSize = "8.25";
  f.c.ChooseTool(kYellowNoteTool, ToolSource::EditMenu);
  f.c.MouseUp(kLeftButton, 0, 2 * 1000, 2 * 2000);
  ASSERT_EQ(f.Used().size(), 2u);
  AnnotationEntry note = f.Used()[1];
  EXPECT_EQ(note.Kind, kYellowNoteKind);
  EXPECT_EQ(note.X, 1000);
  EXPECT_EQ(note.Width, 2655);
  EXPECT_EQ(note.Height, 1215);
  EXPECT_EQ(note.FontSize, 8);
  EXPECT_EQ(note.ControlIndex, 1);
  EXPECT_EQ(note.Text, "");
  EXPECT_EQ(f.view.newNote.Width, 5310);
  EXPECT_EQ(f.view.newNote.Font.size, 16.5);
  EXPECT_EQ(f.t.CurrentTool, kHandTool);  // back to the hand

  // Twenty yellow notes on a page: the 21st is refused and the tool stays.
  for (int i = 2; i <= kMaxYellowNotesOnPage; ++i) {
    f.c.ChooseTool(kYellowNoteTool, ToolSource::Toolbar);
    f.c.MouseUp(kLeftButton, 0, 100 * i, 100);
  }
  f.c.ChooseTool(kYellowNoteTool, ToolSource::Toolbar);
  const size_t before = f.Used().size();
  f.c.MouseUp(kLeftButton, 0, 50, 50);
  EXPECT_EQ(f.Used().size(), before);
  ASSERT_FALSE(f.boxes.shown.empty());
  EXPECT_EQ(f.boxes.shown.back().text, "Can't add a new note on this page. Too many notes!");
  EXPECT_EQ(f.t.CurrentTool, kYellowNoteTool);

  // A text note on a page without one takes box 1; Shift held places nothing.
  f.c.ChooseTool(kTextNoteTool, ToolSource::PageMenu);
  f.c.MouseUp(kLeftButton, kShiftKey, 600, 800);
  EXPECT_EQ(f.Used().size(), before);
  f.c.MouseUp(kLeftButton, 0, 600, 800);
  AnnotationEntry text = f.Used().back();
  EXPECT_EQ(text.Kind, kTextNoteKind);
  EXPECT_EQ(text.ControlIndex, 1);
  EXPECT_EQ(text.X, 300);
  EXPECT_EQ(text.Height, 225);
  EXPECT_EQ(text.BackColour, "14737632");
  EXPECT_EQ(f.c.LastTextNoteIndex, 1);
}

// The eraser takes a check mark wherever its picture shows, the lower half
// under the click that placed it too, and nothing beside it; at every zoom.
TEST(PageCanvas, TheEraserTakesACheckMarkAnywhereItsPictureShows) {
  for (double zoom : {1.0, 1.5, 3.0}) {
    SCOPED_TRACE(zoom);
    CanvasFixture f("", zoom);
    const double x = 1500 * zoom, y = 3000 * zoom;
    f.surface.Clear();
    f.c.MouseUp(kLeftButton, kCtrlKey, x, y);
    // The rows and columns the picture paints, as the page picture holds them.
    double top = 1e9, bottom = -1e9, left = 1e9, right = -1e9;
    for (const SurfaceCall& c : f.surface.CallsOf(SurfaceCallKind::FilledBox)) {
      top = std::min(top, c.y1), bottom = std::max(bottom, c.y2);
      left = std::min(left, c.x1), right = std::max(right, c.x2);
    }
    ASSERT_LT(top, y);                     // above the click
    ASSERT_GT(bottom, y + 6 * 15 * zoom);  // and well below it
    f.c.ChooseTool(kEraserTool, ToolSource::Toolbar);
    const double middle = (left + right) / 2;
    struct Case {
      double x, y;
      bool takes;
    } cases[] = {{middle, top, true},          {middle, bottom, true},          {middle, (y + bottom) / 2, true},
                 {left, y, true},              {right, y, true},                {middle, top - 20 * zoom, false},
                 {middle, bottom + 20 * zoom, false}, {right + 20 * zoom, y, false}};
    for (const Case& c : cases) {
      if (f.Used().empty()) f.c.MouseUp(kLeftButton, kCtrlKey, x, y);  // a new mark where the last was
      f.c.ChooseTool(kEraserTool, ToolSource::Toolbar);
      f.c.MouseUp(kLeftButton, 0, c.x, c.y);
      EXPECT_EQ(f.Used().empty(), c.takes) << c.x << "," << c.y;
    }
  }
}

TEST(PageCanvas, AMarkerStrokeBecomesOneMarker) {
  CanvasFixture f("", 2);
  f.c.ChooseTool(kMarkerTool, ToolSource::Toolbar);
  f.c.MouseUp(kLeftButton, 0, 2000, 1000);  // a click without a move paints nothing
  EXPECT_TRUE(f.Used().empty());
  f.c.MouseMove(kLeftButton, 0, 2000, 1000);
  f.c.MouseMove(kLeftButton, 0, 2400, 1100);  // the band stays where the stroke began
  f.c.MouseMove(kLeftButton, 0, 1800, 900);
  EXPECT_TRUE(f.Used().empty());
  f.c.MouseMove(0, 0, 1800, 900);
  ASSERT_EQ(f.Used().size(), 1u);
  const AnnotationEntry m = f.Used()[0];
  EXPECT_EQ(m.Kind, kMarkerKind);
  EXPECT_EQ(m.X, 900);
  EXPECT_EQ(m.Width, 350);  // 2500 - 1800 picture twips, halved
  EXPECT_EQ(m.Y, 500);
  EXPECT_EQ(m.BackColour, "65535");
  EXPECT_EQ(f.view.coordinates, "X=900, Y=450");

  // Shift paints with any tool; with the start-up option that hides the tools nothing is kept.
  f.c.ChooseTool(kHandTool, ToolSource::Toolbar);
  f.c.MouseMove(kLeftButton, kShiftKey, 4000, 3000);
  EXPECT_EQ(f.view.icon, f.c.MarkerCursorFile);
  f.c.MouseMove(0, 0, 4000, 3000);
  EXPECT_EQ(f.Used().size(), 2u);
  f.c.AnnotationToolsHidden = 1;
  f.c.MouseMove(kLeftButton, kShiftKey, 4000, 3000);
  f.c.MouseMove(0, 0, 4000, 3000);
  EXPECT_EQ(f.Used().size(), 2u);
}

TEST(PageCanvas, AStrokeIsKeptWhenTheButtonComesUpOrThePointerLeaves) {
  for (const bool leave : {false, true}) {
    CanvasFixture f("", 2);
    f.c.ChooseTool(kMarkerTool, ToolSource::Toolbar);
    f.c.MouseMove(kLeftButton, 0, 2000, 1000);
    f.c.MouseMove(kLeftButton, 0, 2400, 1000);
    if (leave) f.c.MouseLeft();
    else f.c.MouseUp(kLeftButton, 0, 2400, 1000);
    ASSERT_EQ(f.Used().size(), 1u) << leave;
    EXPECT_EQ(f.Used()[0].X, 1000) << leave;
    EXPECT_EQ(f.Used()[0].Width, 250) << leave;
    EXPECT_EQ(f.Used()[0].Y, 500) << leave;
    EXPECT_EQ(f.t.CurrentAnnotation, 0) << leave;  // the release selects nothing
    EXPECT_EQ(f.t.AnnotationsChanged, 1) << leave;
    // The move that follows keeps no second marker.
    f.c.MouseMove(0, 0, 2400, 1000);
    EXPECT_EQ(f.Used().size(), 1u) << leave;
  }
}

TEST(PageCanvas, NotesKeepTheirOwnEntries) {
  CanvasFixture f("{YNOTE=100,200,2655,1215,Arial,8,0,0}\r\n{TNOTE=3000,600,Tahoma,8,0,0}\r\n");
  // The text note reads as box 2 (every mark of the page counts).
  f.ShowPage(1);
  ASSERT_EQ(f.view.layout.Notes.size(), 2u);
  EXPECT_EQ(f.c.LastTextNoteIndex, 2);

  f.c.YellowNoteFocused(1);
  EXPECT_EQ(f.t.CurrentAnnotation, 1);
  f.ShowPage(1);  // a redraw while the note keeps the focus
  EXPECT_EQ(f.t.CurrentAnnotation, 1);
  f.t.CurrentAnnotation = 2;  // even a selection elsewhere cannot misdirect the typing
  f.c.YellowNoteTextChanged(1, "first\nsecond");
  f.c.TextNoteTextChanged(2, "typed");
  EXPECT_EQ(f.t.Slot(1).Text, "first\r\nsecond");
  EXPECT_EQ(f.t.Slot(2).Text, "typed");
  const int32_t steps = f.c.History.UndoStep;
  f.c.YellowNoteLeft(1);
  EXPECT_EQ(f.c.History.UndoStep, steps + 1);

  // Moving and resizing store page twips.
  f.session.Interp.Layout.ZoomFactor = 2;
  f.c.YellowNoteMoved(1, 600, 800);
  EXPECT_EQ(f.t.Slot(1).X, 300);
  EXPECT_EQ(f.t.Slot(1).Y, 400);
  f.c.YellowNoteResized(1, NoteGrip::Right, 3000, 2430);
  EXPECT_EQ(f.t.Slot(1).Width, 1500);
  EXPECT_EQ(f.t.Slot(1).Height, 1215);
  EXPECT_EQ(ResizedNoteFrame(NoteGrip::Corner, 2000, 2000, 1000, 3000), std::make_pair(2000.0, 3000.0));
  EXPECT_EQ(ResizedNoteFrame(NoteGrip::Bottom, 2000, 2000, 100, 516), std::make_pair(2000.0, 516.0));
  EXPECT_EQ(ResizedNoteFrame(NoteGrip::Bottom, 2000, 2000, 100, 515), std::make_pair(2000.0, 2000.0));
  f.c.TextNoteMoved(2, -200, 1000, true);
  EXPECT_EQ(f.t.Slot(2).X, -100);
  EXPECT_EQ(f.c.History.UndoStep, steps + 3);  // the text, the note's move, the box's move

  // Typing widens the box by the text and one "W", the entry once the
  // letter is kept; Backspace narrows it.
  f.session.Interp.Layout.ZoomFactor = 1;
  const int32_t before = f.t.Slot(2).Width;
  const double w = f.c.TextNoteKeyPress(2, "ab", 'c', 10);
  EXPECT_DOUBLE_EQ(w, 10 * 8 * 4);
  EXPECT_EQ(f.t.Slot(2).Width, before);
  EXPECT_DOUBLE_EQ(f.c.TextNoteKeyPress(2, "abc", 8, w), 10 * 8 * 4);

  // The eraser removes a note as soon as it is clicked.
  f.c.ChooseTool(kEraserTool, ToolSource::Toolbar);
  f.c.YellowNoteClicked(1, true);
  EXPECT_FALSE(f.t.Slot(1).InUse());
}

TEST(PageCanvas, NoteFontsAndColoursAreSavedAndBecomeDefaults) {
  CanvasFixture f("{YNOTE=100,200,2655,1215,Arial,8,0,0}\r\n");
  f.c.YellowNoteFocused(1);
  const int32_t steps = f.c.History.UndoStep;
  f.c.SetNoteFont("Liberation Serif", 8.25, true, false);
  EXPECT_EQ(f.t.Slot(1).FontSize, 8);
  EXPECT_EQ(f.notes.FontName, "Liberation Serif");
  EXPECT_TRUE(f.notes.Bold);
  EXPECT_EQ(f.c.History.UndoStep, steps + 1);
  f.c.SetNoteColour(true, RGB(1, 2, 3));
  EXPECT_EQ(f.t.Slot(1).BackColour, std::to_string(RGB(1, 2, 3)));
  EXPECT_EQ(f.notes.BackgroundColour, std::to_string(RGB(1, 2, 3)));
  EXPECT_EQ(f.c.NoteColourPreset(true), RGB(1, 2, 3));
  // A cancelled dialog hands back its preset: nothing changes, no step.
  f.c.SetNoteColour(true, f.c.NoteColourPreset(true));
  EXPECT_EQ(f.c.History.UndoStep, steps + 2);
}

TEST(PageCanvas, ToolsAndColours) {
  CanvasFixture f;
  EXPECT_EQ(f.c.FramedSwatch(ColourTarget::Check), 3);
  EXPECT_EQ(f.c.FramedSwatch(ColourTarget::Marker), 1);
  f.c.ChooseColour(ColourTarget::Marker, 4);
  EXPECT_EQ(f.t.MarkerColour, 255);
  EXPECT_EQ(f.c.MarkerCursorFile, ProgramFile(KEX_PROGRAM_DIR, "marker04.ico"));
  EXPECT_EQ(f.c.LoadedCursorFile, f.c.MarkerCursorFile);
  f.c.ChooseColour(ColourTarget::Check, 5);
  EXPECT_EQ(f.c.CheckPictureFile, f.Picture(5));
  EXPECT_EQ(f.c.FramedSwatch(ColourTarget::Check), 5);
  f.c.CheckPictureFile = "/x/other.bmp";
  EXPECT_EQ(f.c.FramedSwatch(ColourTarget::Check), 0);

  // The check tool from the Edit menu changes the pointer only at the next move.
  f.c.ChooseTool(kHandTool, ToolSource::Toolbar);
  f.c.ChooseTool(kCheckTool, ToolSource::EditMenu);
  EXPECT_EQ(f.view.icon, ProgramFile(KEX_PROGRAM_DIR, kHandCursor));
  f.c.MouseMove(0, 0, 10, 10);
  EXPECT_EQ(f.view.icon, f.c.CheckCursorFile);
  f.c.ChooseTool(kTextNoteTool, ToolSource::Toolbar);
  EXPECT_EQ(f.view.pointer, PointerShape::IBeam);
  f.c.ChooseTool(kEraserTool, ToolSource::EditMenu);  // only on the toolbar
  EXPECT_EQ(f.t.CurrentTool, kTextNoteTool);
}

TEST(PageCanvas, FixLinesAndColumnHandles) {
  struct Case {
    bool ver;
    double x;
    bool hor;
    double y;
    double rows, columns;
    bool cancelled;
  } cases[] = {
      {true, 3000, true, 1500, 750, 1500, false},
      {true, 1, true, 1500, 0, 0, true},  // a line under one twip cancels both
      {true, 400, false, 0, 9, 200, false},
      {false, 0, false, 0, 9, 9, false},
  };
  for (const auto& c : cases) {
    FixLineCommit r = CommitFixLines(c.ver, c.x, c.hor, c.y, 2, 9, 9);
    EXPECT_EQ(r.FrozenRows, c.rows);
    EXPECT_EQ(r.FrozenColumns, c.columns);
    EXPECT_EQ(r.Cancelled, c.cancelled);
  }

  ReportVariables v;
  v.Slots[1] = {"$A ", " 1000"};
  v.Slots[2] = {"@B", "5000"};
  v.Slots[3] = {"$C", "3000"};
  v.Slots[4] = {"$D", "500"};
  EXPECT_TRUE(CommitColumnDrag(v, "$C", 1005, 1.2, 0));
  EXPECT_EQ(v.Slots[3].Value, "837.5");
  EXPECT_TRUE(CommitColumnDrag(v, "$A", 2400, 1.2, kShiftKey));  // 1000 -> 2000: every column from 1000 on
  EXPECT_EQ(v.Slots[1].Value, "2000");
  EXPECT_EQ(v.Slots[2].Value, "5000");  // @ variables never move
  EXPECT_EQ(v.Slots[3].Value, "837.5");
  EXPECT_EQ(v.Slots[4].Value, "500");
  EXPECT_FALSE(CommitColumnDrag(v, "$D", 0, 1, kCtrlKey));
  EXPECT_EQ(v.Slots[4].Value, "500");
  EXPECT_FALSE(CommitColumnDrag(v, "$NONE", 0, 1, 0));
}

TEST(PageCanvas, AFullTableRefusesNewMarksWithAMessage) {
  CanvasFixture f;
  for (int32_t i = 1; i <= kMaxAnnotations; ++i) {
    AnnotationEntry& e = f.t.Slot(f.t.NewSlot());
    e.Kind = std::string(kMarkerKind);
    e.Page = 2;
  }
  const int32_t steps = f.c.History.UndoStep;
  f.c.MouseUp(kLeftButton, kCtrlKey, 500, 500);
  f.c.MouseMove(kLeftButton, kShiftKey, 500, 500);
  f.c.MouseMove(0, 0, 500, 500);
  EXPECT_EQ(f.t.UsedCount(), kMaxAnnotations);
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.boxes.shown[0].text, "<473>");
  EXPECT_EQ(f.c.History.UndoStep, steps);
  EXPECT_EQ(f.t.CurrentAnnotation, 0);
}
