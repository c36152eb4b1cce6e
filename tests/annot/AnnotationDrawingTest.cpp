#include <gtest/gtest.h>

#include <set>

#include "annot/AnnotationDrawing.h"
#include "annot/CheckPicture.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/InterpreterContext.h"
#include "platform/RecordingSurface.h"

using namespace kex;

namespace {

std::string Picture(int n) { return ProgramFile(KEX_PROGRAM_DIR, CheckPictureName(n)); }

// The points a check picture should show: every pixel that is not the grey
// background, outside row and column 0.
std::set<std::pair<int, int>> InkedPixels(int n) {
  BitmapPixels px;
  EXPECT_TRUE(ReadBitmapFile(Picture(n), px));
  std::set<std::pair<int, int>> out;
  for (int x = 1; x < px.width; ++x)
    for (int y = 1; y < px.height; ++y)
      if (px.At(x, y) != kCheckBackground) out.insert({x, y});
  return out;
}

AnnotationEntry Mark(std::string_view kind, int32_t x, int32_t y) {
  AnnotationEntry e;
  e.Kind = std::string(kind);
  e.Page = 1;
  e.X = x;
  e.Y = y;
  return e;
}

// A yellow note and a text note of 8 points, as the printing tests place them.
AnnotationEntry YellowNote(const std::string& text) {
  AnnotationEntry e = Mark(kYellowNoteKind, 100, 500);
  e.Width = 2000;
  e.Height = 1000;
  e.FontSize = 8;
  e.Text = text;
  return e;
}
AnnotationEntry TextNote(const std::string& text) {
  AnnotationEntry e = Mark(kTextNoteKind, 4000, 600);
  e.FontSize = 8;
  e.Text = text;
  return e;
}

}  // namespace

// A stroke the user paints recolours only the markable colours the page
// shows, so print stays readable under it until the page is drawn again.
TEST(PaintMarkerBand, RecoloursOnlyMarkableColoursAtEveryZoom) {
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    RecordingSurface s;
    MarkableColourTable markable;
    markable.Record(RGB(200, 200, 255));
    // Black print in the middle of the band, a markable fill at its right.
    s.FilledBox(zoom * 1060, zoom * 900, zoom * 1090, zoom * 1100, 0);
    s.FilledBox(zoom * 1150, zoom * 900, zoom * 1200, zoom * 1100, RGB(200, 200, 255));
    const size_t before = s.calls.size();
    PaintMarkerBand(s, zoom * 1000, zoom * 1200, zoom * 1000, zoom * 240, RGB(255, 0, 0), &markable);
    std::set<double> columns;
    for (size_t i = before; i < s.calls.size(); ++i) {
      const SurfaceCall& c = s.calls[i];
      ASSERT_EQ(c.kind, SurfaceCallKind::FilledBox);
      EXPECT_EQ(c.EffectiveColor(), RGB(255, 0, 0));
      EXPECT_EQ(c.x1, c.x2);
      columns.insert(c.x1);
      // The band is one line high about the marker's centre.
      EXPECT_GE(c.y1, zoom * 880);
      EXPECT_LE(c.y2, zoom * 1120);
      // Never over the black print.
      EXPECT_FALSE(c.x1 >= zoom * 1060 && c.x1 <= zoom * 1090 && c.y1 <= zoom * 1100 && c.y2 >= zoom * 900);
    }
    // One column every screen pixel (15 twips) from X to X + Width, zoomed.
    EXPECT_EQ(*columns.begin(), zoom * 1000);
    EXPECT_EQ(columns.size(), static_cast<size_t>(zoom * 200 / 15) + 1);
    EXPECT_EQ(s.Point(zoom * 1180, zoom * 1000), RGB(255, 0, 0));  // the markable fill took the colour
    EXPECT_EQ(s.Point(zoom * 1075, zoom * 1000), 0);                // the print kept its colour
  }
}

// A page's markers are bands the page's lines are drawn over, one line high
// about their centre, at the zoom; the page's other marks never paint one.
TEST(PageMarkerBands, BandsOfThePageShownAtItsZoom) {
  AnnotationTable t;
  AnnotationEntry m = Mark(kMarkerKind, 1000, 1000);
  m.Width = 200;
  m.ForeColour = std::to_string(RGB(255, 0, 0));
  t.Slot(t.NewSlot()) = m;
  AnnotationEntry other = m;
  other.Page = 2;
  t.Slot(t.NewSlot()) = other;
  AnnotationEntry check = Mark(kCheckKind, 500, 900);
  check.Text = Picture(3);
  t.Slot(t.NewSlot()) = check;
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    const std::vector<MarkerBand> bands = PageMarkerBands(t, 1, zoom, 240);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].Left, zoom * 1000);
    EXPECT_EQ(bands[0].Right, zoom * 1200);
    EXPECT_EQ(bands[0].Top, zoom * 880);
    EXPECT_EQ(bands[0].Bottom, zoom * 1120);
    EXPECT_EQ(bands[0].Colour, RGB(255, 0, 0));
    RecordingSurface s;
    AnnotationDrawParams p;
    p.Zoom = zoom;
    CheckPictureCache pictures;
    DrawPageAnnotations(s, t, p, pictures);
    for (const SurfaceCall& c : s.calls) EXPECT_NE(c.EffectiveColor(), RGB(255, 0, 0));
  }
  t.AnnotationsVisible = 0;
  EXPECT_TRUE(PageMarkerBands(t, 1, 1, 240).empty());
}

TEST(DrawPageAnnotations, CheckMarksAreCopiedDotByDot) {
  const auto inked = InkedPixels(3);
  ASSERT_FALSE(inked.empty());
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    RecordingSurface s;
    AnnotationTable t;
    AnnotationEntry c = Mark(kCheckKind, 500, 900);
    c.Text = Picture(3);
    t.Slot(t.NewSlot()) = c;
    AnnotationEntry other = c;
    other.Page = 2;  // another page's marks are not drawn
    t.Slot(t.NewSlot()) = other;
    AnnotationDrawParams p;
    p.Zoom = zoom;
    CheckPictureCache pictures;
    DrawPageAnnotations(s, t, p, pictures);
    std::set<std::pair<int, int>> drawn;
    for (const SurfaceCall& call : s.calls) {
      ASSERT_EQ(call.kind, SurfaceCallKind::FilledBox);
      EXPECT_NE(call.EffectiveColor(), kCheckBackground);
      const double px = (call.x1 / zoom - 500) / 15, py = (call.y1 / zoom - 900) / 15;
      drawn.insert({static_cast<int>(px), static_cast<int>(py)});
      // Enlarged dots close up above 100 per cent; single dots otherwise.
      EXPECT_EQ(call.x2 - call.x1, zoom > 1 ? 10 * zoom : 0);
    }
    EXPECT_EQ(drawn, inked);
  }
  // On paper each dot is the screen pixel it stands for, so the mark keeps
  // its size however fine the printer's dots.
  RecordingSurface paper;
  AnnotationTable t;
  AnnotationEntry c = Mark(kCheckKind, 500, 900);
  c.Text = Picture(3);
  t.Slot(t.NewSlot()) = c;
  AnnotationDrawParams p;
  p.Dots = CheckDots::Printer;
  CheckPictureCache cache;
  DrawPageAnnotations(paper, t, p, cache);
  ASSERT_EQ(paper.CountOf(SurfaceCallKind::Bar), inked.size());
  for (const SurfaceCall& call : paper.CallsOf(SurfaceCallKind::Bar)) {
    EXPECT_EQ(call.x2 - call.x1, 15);
    EXPECT_EQ(call.y2 - call.y1, 15);
  }
  // A picture that is no bitmap: painted whole, and a tick when even that fails.
  RecordingSurface s;
  CheckPictureCache pictures;
  DrawCheckPicture(s, pictures, "/nonexistent/tildenat04.bmp", 0, 0, 1, CheckDots::Screen);
  EXPECT_EQ(s.CountOf(SurfaceCallKind::PaintPicture), 1u);
  EXPECT_EQ(s.CountOf(SurfaceCallKind::Line), 2u);
  EXPECT_EQ(s.CallsOf(SurfaceCallKind::Line)[0].EffectiveColor(), 255);
}

TEST(DrawPageAnnotations, NotesAreLaidOutForTheWindowAndPaintedWithout) {
  RecordingSurface s;
  s.ScaleLeft = -720;  // a left margin of half an inch
  s.ScaleTop = -360;
  AnnotationTable t;
  AnnotationEntry y = Mark(kYellowNoteKind, 1000, 2000);
  y.Width = 2655;
  y.Height = 1215;
  y.ControlIndex = 1;
  y.FontName = "Arial";
  y.FontSize = 8;
  y.BackColour = "8454143";
  y.Text = "one two three four five six seven eight nine ten\r\nlast";
  AnnotationEntry n = Mark(kTextNoteKind, 300, 400);
  n.Height = 225;
  n.ControlIndex = 3;
  n.FontName = "Tahoma";
  n.FontSize = 8;
  n.Bold = true;
  n.Text = "hello";
  t.Slot(t.NewSlot()) = y;
  t.Slot(t.NewSlot()) = n;
  t.CurrentAnnotation = 1;
  AnnotationDrawParams p;
  p.Zoom = 2;
  CheckPictureCache pictures;
  PageAnnotationLayout l = DrawPageAnnotations(s, t, p, pictures);
  ASSERT_EQ(l.Notes.size(), 2u);
  EXPECT_TRUE(s.calls.empty());
  EXPECT_EQ(t.CurrentAnnotation, 1);  // drawing leaves the selection alone
  const NoteLayout& frame = l.Notes[0];
  EXPECT_EQ(frame.Left, 2000);  // from the picture's corner
  EXPECT_EQ(frame.Top, 4000);
  EXPECT_EQ(frame.Width, 5310);
  EXPECT_EQ(frame.Font.size, 16);
  const NoteLayout& box = l.Notes[1];
  EXPECT_EQ(box.Left, 600);  // drawing coordinates
  EXPECT_EQ(box.Height, 450);
  EXPECT_DOUBLE_EQ(box.Width, 10 * 16 * 1.1 * 6);  // "hello" and one "W", bold, at 16 points
  EXPECT_EQ(l.LastTextNoteIndex, 3);

  // Painted: the yellow note at the picture's corner plus its offset.
  p.PaintNotes = true;
  l = DrawPageAnnotations(s, t, p, pictures);
  auto boxes = s.CallsOf(SurfaceCallKind::FilledBox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].x1, -720 + 2000);
  EXPECT_EQ(boxes[0].EffectiveColor(), 8454143);
  EXPECT_EQ(s.PrintedTexts().back(), "hello");
  EXPECT_GE(s.PrintedTexts().size(), 3u);

  // Hidden marks: nothing at all.
  s.Clear();
  t.AnnotationsVisible = 0;
  EXPECT_TRUE(DrawPageAnnotations(s, t, p, pictures).Notes.empty());
  EXPECT_TRUE(s.calls.empty());
}

// A note is shown and printed in the character set its letters were typed
// in, not in the set the report's commands left on the page.
TEST(NoteFonts, TakeTheirOwnCharacterSetNotThePages) {
  CheckPictureCache pictures;
  for (int charset : {0, 161}) {
    SCOPED_TRACE(charset);
    AnnotationTable t;
    for (auto e : {YellowNote("Caf\xE9"), TextNote("\xE9")}) {
      e.Charset = charset;
      t.Slot(t.NewSlot()) = e;
    }
    RecordingSurface s;
    s.Font.charset = 204;
    AnnotationDrawParams shown;
    shown.PaintNotes = true;
    const PageAnnotationLayout l = DrawPageAnnotations(s, t, shown, pictures);
    ASSERT_EQ(l.Notes.size(), 2u);
    for (const NoteLayout& note : l.Notes) EXPECT_EQ(note.Font.charset, charset);
    for (const std::string& text : {std::string("Caf\xE9"), std::string("\xE9")}) {
      ASSERT_FALSE(s.PrintsOf(text).empty()) << text;
      EXPECT_EQ(s.PrintsOf(text)[0].state.Font.charset, charset);
    }
    EXPECT_EQ(s.Font.charset, 204);
  }
}

TEST(WrapNoteText, BreaksAtWordsLinesAndTooWideWords) {
  RecordingSurface s;
  s.Font.size = 1;  // 10 twips a character
  struct Case {
    std::string text;
    double width;
    std::vector<std::string> lines;
  } cases[] = {
      {"aa bb cc", 65, {"aa bb", "cc"}},
      {"one\r\n\r\ntwo", 200, {"one", "", "two"}},
      {"abcdefghij", 45, {"abcd-", "efgh-", "ij"}},
      {"abcd", 40, {"abcd-"}},  // fits only without the blank before it
  };
  for (const auto& c : cases) EXPECT_EQ(WrapNoteText(s, c.text, c.width), c.lines) << c.text;
  EXPECT_EQ(WrapNoteText(s, "aa bb cc", 65, 0), "2");
  EXPECT_EQ(WrapNoteText(s, "aa bb cc", 65, 2), "cc");
  EXPECT_EQ(WrapNoteText(s, "aa bb cc", 65, 3), "");
  // Narrower than any character: it ends, within the line table.
  EXPECT_LE(WrapNoteText(s, std::string(1000, 'x'), 1).size(), static_cast<size_t>(kMaxWrappedLines));
  EXPECT_LE(WrapNoteText(s, "a  b", 0).size(), static_cast<size_t>(kMaxWrappedLines));
}

TEST(CheckPicture, BitmapsAreReadSafely) {
  BitmapPixels px;
  ASSERT_TRUE(ReadBitmapFile(Picture(5), px));
  EXPECT_EQ(px.width, 16);
  EXPECT_EQ(px.At(0, 0), kCheckBackground);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Picture(5), bytes));
  // Cut short, or with sizes and bit depths lying, it is refused.
  for (size_t n = 0; n < bytes.size(); n += 7) EXPECT_FALSE(ReadBitmapBytes(bytes.substr(0, n), px));
  for (size_t at : {18u, 22u, 28u, 10u}) {
    std::string bad = bytes;
    bad[at] = '\xFF';
    bad[at + 1] = '\x7F';
    EXPECT_FALSE(ReadBitmapBytes(bad, px)) << at;
  }
  CheckPictureCache cache;
  EXPECT_EQ(cache.SizeTwips(Picture(1)), std::make_pair(240.0, 240.0));
  EXPECT_EQ(cache.SizeTwips("/nonexistent.bmp"), std::make_pair(240.0, 240.0));
}
