/*
 * Draws whole report lines on a recording surface and compares what was printed, where and in
 * which state. Command blocks cut a line into runs. A text run has its field codes replaced, is
 * trimmed and aligned at CurrentX, may take a search highlight and a waiting link, and moves
 * CurrentX on by its width; a barcode run goes to a barcode drawer instead. Layout state lasts
 * from line to line on one fixture, including a block left open or a link not yet placed. The
 * two-byte text tests put some lines through the measuring pass as well, since both passes must
 * agree.
 */
#include "interp/DrawReportLine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/Numbers.h"
#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

// With the recording surface's arial 8: 80 units a character, 200 high.
struct Drawn {
  std::string text;
  double x, y;
  // Positions are compared exactly, which suits the whole-number places expected here. Widths with
  // a fraction in them, such as bold text, are better compared with EXPECT_DOUBLE_EQ.
  bool operator==(const Drawn&) const = default;
};

// GoogleTest prints a value through this operator when a comparison fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  return os << "\"" << d.text << "\" at " << d.x << "," << d.y;
}

// Each recorded call carries the surface state at the time of the call, so these are the places
// where the text was printed, not where the surface stands now.
std::vector<Drawn> Prints(const RecordingSurface& s) {
  std::vector<Drawn> out;
  for (const SurfaceCall& c : s.CallsOf(SurfaceCallKind::Print))
    out.push_back({c.text, c.state.CurrentX, c.state.CurrentY});
  return out;
}

TEST(DrawReportLine, RunsAtZoomOneAndOneAndAHalf) {
  InterpFixture f;
  f.layout().CurrentY = 1000;
  f.Draw("Hello{}World{}{} !");
  // Five characters take 400 units, so World starts at 400 and ends at 800. The empty run between
  // the two blocks adds nothing, and " !" is trimmed to one character of 80, which gives the end
  // at 880.
  EXPECT_EQ(Prints(f.surface), (std::vector<Drawn>{{"Hello", 0, 1000}, {"World", 400, 1000}, {"!", 800, 1000}}));
  EXPECT_EQ(f.layout().CurrentX, 880);
  // A line that is drawn is kept with one blank added at its end.
  EXPECT_EQ(f.layout().CurrentLine, "Hello{}World{}{} ! ");
  EXPECT_EQ(f.surface.CurrentY, 1000);

  // At 150 per cent the font is 1.5 times as large and Y is in surface units.
  InterpFixture z;
  z.layout().ZoomFactor = 1.5;
  // Size 12 makes a character 120 units wide, so Hello ends at 600. CurrentX is counted in these
  // zoomed units, whereas CurrentY stays at 1000 and is multiplied only for the surface.
  z.surface.Font.size = 12;
  z.layout().CurrentY = 1000;
  z.Draw("Hello{}World");
  EXPECT_EQ(Prints(z.surface), (std::vector<Drawn>{{"Hello", 0, 1500}, {"World", 600, 1500}}));
  EXPECT_EQ(z.layout().CurrentX, 1200);
  EXPECT_EQ(z.layout().CurrentY, 1000);
}

// A run is measured with the same surface font it is drawn in, so the style of the first run
// decides where the second one starts.
TEST(DrawReportLine, RunsTakeTheSurfaceFontAndColour) {
  InterpFixture f;
  f.surface.Font.name = "Courier New";
  f.surface.Font.bold = true;
  f.surface.Font.italic = true;
  f.surface.ForeColor = RGB(255, 0, 0);
  f.Draw("ab{}cd");
  auto prints = f.surface.CallsOf(SurfaceCallKind::Print);
  ASSERT_EQ(prints.size(), 2u);
  EXPECT_EQ(prints[0].state.Font, f.surface.Font);
  EXPECT_EQ(prints[0].state.ForeColor, RGB(255, 0, 0));
  // Bold text is 1.1 times as wide.
  EXPECT_DOUBLE_EQ(prints[1].state.CurrentX, 176);
}

// Centred runs each take the end of the one before as their middle: "abc" goes from -120 to 120,
// then "de" is centred on 120, from 40 to 200. An unknown alignment such as 'X' acts like left.
TEST(DrawReportLine, Alignment) {
  struct Case {
    char alignment;
    std::vector<Drawn> drawn;
    double endX;
  };
  // "abc" is 240 wide, "de" 160.
  const std::vector<Case> cases = {
      {'L', {{"abc", 0, 0}, {"de", 240, 0}}, 400},
      // Right: each run ends where the one before ended.
      {'R', {{"abc", -240, 0}, {"de", -160, 0}}, 0},
      {'C', {{"abc", -120, 0}, {"de", 40, 0}}, 200},
      {'X', {{"abc", 0, 0}, {"de", 240, 0}}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    InterpFixture f;
    f.layout().Alignment = c.alignment;
    f.Draw("abc{}de");
    EXPECT_EQ(Prints(f.surface), c.drawn);
    EXPECT_EQ(f.layout().CurrentX, c.endX);
  }
}

TEST(DrawReportLine, Trimming) {
  InterpFixture y;
  y.Draw("  ab  {}   {}cd");
  // With trimming on, a run of blanks alone is not printed and takes no room.
  EXPECT_EQ(Prints(y.surface), (std::vector<Drawn>{{"ab", 0, 0}, {"cd", 160, 0}}));

  InterpFixture n;
  n.layout().TrimFlag = 'N';
  n.Draw("  ab  {}   {}cd");
  // Blanks count in full here: six characters end at 480, three more at 720, and "cd" at 880.
  EXPECT_EQ(Prints(n.surface),
            (std::vector<Drawn>{{"  ab  ", 0, 0}, {"   ", 480, 0}, {"cd", 720, 0}}));
  EXPECT_EQ(n.layout().CurrentX, 880);

  // Right-aligned, a trimmed run is placed by its width without blanks.
  InterpFixture r;
  r.layout().Alignment = 'R';
  r.Draw("ab   {}");
  EXPECT_EQ(Prints(r.surface), (std::vector<Drawn>{{"ab", -160, 0}}));
}

TEST(DrawReportLine, SearchHighlight) {
  InterpFixture f;
  f.surface.ForeColor = RGB(0, 128, 0);
  f.ctx.Search.SearchText = "ab";
  f.layout().CurrentY = 400;
  f.Draw("xABy{}none{} ab ");
  const auto& calls = f.surface.calls;
  // Two calls for each of the two runs that match, a box and then its text, and one for the run
  // between them. The box has to come first, or it would cover the text.
  ASSERT_EQ(calls.size(), 5u) << f.surface.Describe();
  // A dark box over the run, then the run in white, then the colour is back.
  EXPECT_EQ(calls[0].kind, SurfaceCallKind::FilledBox);
  EXPECT_EQ(calls[0].EffectiveColor(), RGB(0, 0, 145));
  EXPECT_EQ(calls[0].x1, 0);
  EXPECT_EQ(calls[0].y1, 400);
  // The box covers the whole run, not just the letters found: four characters of 80 make 320, and
  // the height is the 200 of the font.
  EXPECT_EQ(calls[0].x2, 320);
  EXPECT_EQ(calls[0].y2, 600);
  EXPECT_EQ(calls[1].kind, SurfaceCallKind::Print);
  EXPECT_EQ(calls[1].text, "xABy");
  EXPECT_EQ(calls[1].state.CurrentX, 0);
  EXPECT_EQ(calls[1].state.CurrentY, 400);
  EXPECT_EQ(calls[1].state.ForeColor, RGB(255, 255, 255));
  EXPECT_EQ(calls[2].text, "none");
  EXPECT_EQ(calls[2].state.ForeColor, RGB(0, 128, 0));
  EXPECT_EQ(calls[3].kind, SurfaceCallKind::FilledBox);
  // The third run begins where the first two end, 320 + 320, and its box leaves out the trimmed
  // blanks.
  EXPECT_EQ(calls[3].x1, 640);
  EXPECT_EQ(calls[3].x2, 800);
  EXPECT_EQ(calls[4].text, "ab");
  EXPECT_EQ(calls[4].state.CurrentX, 640);
  EXPECT_EQ(f.ctx.Search.SearchHits, 2);
  // The white of a highlighted run must not stay behind, or later text would be drawn in it.
  EXPECT_EQ(f.surface.ForeColor, RGB(0, 128, 0));
  EXPECT_EQ(f.surface.CurrentY, 400);
  EXPECT_EQ(f.layout().CurrentX, 800);
}

TEST(DrawReportLine, SearchLetterCaseAndFilteredText) {
  struct Case {
    std::string search;
    int16_t matchCase;
    std::string line;
    int hits;
  };
  const std::vector<Case> cases = {
      {"abc", 0, "xxABCxx", 1},
      {"abc", 1, "xxABCxx", 0},
      {"ABC", 1, "xxABCxx", 1},
      {"ñ", 0, "A\xD1O", 1},  // accented letters compare in capitals too
      {"a b", 0, "a{}b", 0},     // a hit lies within one run
      {"3", 0, "Page @@pag", 1},  // the run as drawn, codes replaced
      {"{", 0, "a{}b", 0},
      {"x", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InterpFixture f;
    // Gives the "@@pag" case a 3 to find. That digit is not in the line as written, so a hit shows
    // that the replaced text was searched.
    f.ctx.Pages.CurrentPage = 3;
    f.ctx.Search.SearchText = c.search;
    f.ctx.Search.MatchCase = c.matchCase;
    f.Draw(c.line);
    EXPECT_EQ(f.ctx.Search.SearchHits, c.hits);
    EXPECT_EQ(f.surface.CountOf(SurfaceCallKind::FilledBox), static_cast<size_t>(c.hits));
  }
}

TEST(DrawReportLine, HighlightBoxKeepsTheBlanksWhenRunsAreNotTrimmed) {
  InterpFixture f;
  f.layout().TrimFlag = 'N';
  f.layout().Alignment = 'R';
  f.layout().CurrentY = 100;
  f.ctx.Search.SearchText = "b";
  f.Draw(" b {}");
  auto boxes = f.surface.CallsOf(SurfaceCallKind::FilledBox);
  ASSERT_EQ(boxes.size(), 1u);
  // " b " keeps both blanks and is 240 wide; right-aligned at 0 it covers -240 to 0.
  EXPECT_EQ(boxes[0].x1, -240);
  EXPECT_EQ(boxes[0].x2, 0);
}

// The first text run takes the waiting link: its place and size become the clickable area, and the
// counter becomes the area's index. The flag is cleared afterwards, so "not linked" gets no area.
TEST(DrawReportLine, LinkAreas) {
  InterpFixture f;
  f.layout().LinkPending = 1;
  f.layout().LinkCounter = 1;
  f.layout().LinkTarget = "KEXCMDGOTOPAGE=3";
  f.layout().CurrentY = 300;
  f.Draw("Go there{}not linked");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 1u);
  const LinkArea& a = f.ctx.Links.Areas[0];
  EXPECT_EQ(a.Index, 1);
  EXPECT_EQ(a.Left, 0);
  EXPECT_EQ(a.Top, 300);
  EXPECT_EQ(a.Width, 640);
  EXPECT_EQ(a.Height, 200);
  EXPECT_EQ(a.Target, "KEXCMDGOTOPAGE=3");
  EXPECT_TRUE(a.Tooltip);
  EXPECT_EQ(f.layout().LinkPending, 0);
  ASSERT_EQ(f.host.frozenCopies.size(), 1u);
  EXPECT_EQ(f.host.frozenCopies[0].Target, "KEXCMDGOTOPAGE=3");
  // The host receives its copy of the area while the pass is still running, and PassActive must be
  // off again once the line is done.
  EXPECT_EQ(f.host.passActiveAtCopy, std::vector<bool>{true});
  EXPECT_FALSE(f.layout().PassActive);
}

TEST(DrawReportLine, LinkAreaAtZoomAlignedAndWithoutTooltip) {
  InterpFixture f;
  f.layout().ZoomFactor = 1.5;
  f.surface.Font.size = 12;
  f.layout().CurrentY = 200;
  // "four" without its blanks is 4 * 120 = 480 wide, so right-aligned at 0 the area starts at
  // -480. Top and height are zoomed as well: 200 * 1.5 = 300 for both.
  f.layout().Alignment = 'R';
  f.layout().LinkTips = "N";
  f.layout().LinkPending = 1;
  f.layout().LinkCounter = 4;
  f.layout().LinkTarget = "https://example.com/a?b=c";
  f.Draw("  four  {}");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 1u);
  const LinkArea& a = f.ctx.Links.Areas[0];
  EXPECT_EQ(a.Left, -480);
  EXPECT_EQ(a.Top, 300);
  EXPECT_EQ(a.Width, 480);
  EXPECT_EQ(a.Height, 300);
  EXPECT_FALSE(a.Tooltip);
}

// If the empty run before the block took the link, the area would have no width and the text
// behind it could not be clicked.
TEST(DrawReportLine, AnEmptyRunBetweenBlocksLeavesTheLinkForTheText) {
  InterpFixture f;
  f.layout().LinkPending = 1;
  f.layout().LinkCounter = 1;
  f.layout().LinkTarget = "t";
  f.Draw("{}text");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 1u);
  EXPECT_EQ(f.ctx.Links.Areas[0].Width, 320);  // "text" can be clicked
  EXPECT_EQ(f.layout().LinkPending, 0);
}

TEST(DrawReportLine, ALinkWithNoRunOnItsLineWaitsForTheNextLine) {
  InterpFixture f;
  f.layout().LinkPending = 1;
  f.layout().LinkCounter = 2;
  f.layout().LinkTarget = "t";
  // Barcode runs leave the link waiting, so it passes to the first text run of a later line and
  // takes that line's height on the page, 200.
  f.layout().Barcode.BarcodeMode = kBarcodeEan13;
  f.Draw("4006381333931");  // a barcode run does not take the link
  EXPECT_TRUE(f.ctx.Links.Areas.empty());
  f.layout().Barcode.BarcodeMode = kBarcodeNone;
  f.layout().CurrentY = 200;
  f.Draw("next");
  ASSERT_EQ(f.ctx.Links.Areas.size(), 1u);
  EXPECT_EQ(f.ctx.Links.Areas[0].Top, 200);
}

TEST(DrawReportLine, LinkAreasHaveNoFixedLimitAndAnIndexIsReused) {
  InterpFixture f;
  f.layout().LinkTarget = "t";
  for (int i = 1; i <= 150; ++i) {
    f.layout().LinkCounter = i;
    f.layout().LinkPending = 1;
    f.Draw("x" + std::to_string(i));
  }
  EXPECT_EQ(f.ctx.Links.Areas.size(), 150u);
  // The counter restarts after a zoom change: the same index is placed again.
  f.layout().LinkCounter = 7;
  f.layout().LinkPending = 1;
  f.layout().LinkTarget = "again";
  f.Draw("wider text");
  // Index 7 is already in use, so its area is replaced and the count stays at 150. The new width,
  // ten characters of 80, shows that the position was renewed along with the target.
  EXPECT_EQ(f.ctx.Links.Areas.size(), 150u);
  ASSERT_NE(f.ctx.Links.Find(7), nullptr);
  EXPECT_EQ(f.ctx.Links.Find(7)->Target, "again");
  EXPECT_EQ(f.ctx.Links.Find(7)->Width, 800);
}

// Hiding a region leaves out the printing but not the bookkeeping. CurrentX still goes to 400, so
// what follows stands where it would if the text were shown.
TEST(DrawReportLine, HiddenNonPrintingRegion) {
  InterpFixture f;
  f.layout().PrintRegion = 0;
  f.layout().ShowNonPrinting = 0;
  f.layout().LinkPending = 1;
  f.layout().LinkCounter = 1;
  f.ctx.Search.SearchText = "de";
  f.Draw("abc{}de");
  // Nothing is printed, but the text takes its room, the link and the
  // highlight are still placed.
  EXPECT_EQ(f.surface.CountOf(SurfaceCallKind::Print), 0u);
  EXPECT_EQ(f.layout().CurrentX, 400);
  ASSERT_EQ(f.ctx.Links.Areas.size(), 1u);
  EXPECT_EQ(f.ctx.Links.Areas[0].Width, 240);
  auto boxes = f.surface.CallsOf(SurfaceCallKind::FilledBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x1, 240);
  EXPECT_EQ(f.ctx.Search.SearchHits, 1);

  // Shown while non-printing regions are shown, and in a printing region.
  for (auto [region, show] : {std::pair<int16_t, int16_t>{0, 1}, {1, 0}}) {
    InterpFixture g;
    g.layout().PrintRegion = region;
    g.layout().ShowNonPrinting = show;
    g.Draw("abc{}de");
    EXPECT_EQ(Prints(g.surface), (std::vector<Drawn>{{"abc", 0, 0}, {"de", 240, 0}}));
  }
}

// Code 39, both EAN-128 modes and Code 128 B have drawers of their own, and the other known modes
// share the module drawer. An unknown mode draws nothing, neither a barcode nor the digits as
// text.
TEST(DrawReportLine, BarcodeRuns) {
  struct Case {
    int16_t mode;
    std::string drawer;  // "" = dropped
  };
  const std::vector<Case> cases = {
      {kBarcodeCode39, "Code39"},        {kBarcodeEan128, "Ean128"},
      {kBarcodeEan128N, "Ean128"},       {kBarcodeCode128B, "Code128B"},
      {kBarcodeEan13, "Module"},         {kBarcodeEan8, "Module"},
      {kBarcode25Barre, "Module"},       {kBarcode25Interleaved, "Module"},
      {kBarcode25Industrial, "Module"},  {kBarcodeCode32, "Module"},
      {kBarcodeCode128C, "Module"},      {999, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    InterpFixture f;
    f.layout().Barcode.BarcodeMode = c.mode;
    f.layout().Barcode.TextAngle = 90;
    f.layout().Alignment = 'R';  // a barcode starts at CurrentX whatever the alignment
    f.layout().ZoomFactor = 1.5;
    f.layout().CurrentY = 1000;
    // The search text is part of the digits on purpose: a barcode run is not highlighted even when
    // it matches.
    f.ctx.Search.SearchText = "123";
    f.Draw("  123456  {}");
    EXPECT_EQ(f.surface.CountOf(SurfaceCallKind::Print), 0u);
    EXPECT_EQ(f.surface.CountOf(SurfaceCallKind::FilledBox), 0u);
    // A barcode does not move CurrentX, so the empty run after it is handed over too, from the
    // same place.
    EXPECT_EQ(f.layout().CurrentX, 0);
    EXPECT_EQ(f.layout().Barcode.TextAngle, 90);
    if (c.drawer.empty()) {
      EXPECT_TRUE(f.barcodes.calls.empty());
      continue;
    }
    // The empty run before the block is a barcode run too.
    ASSERT_EQ(f.barcodes.calls.size(), 2u);
    const auto& call = f.barcodes.calls[0];
    EXPECT_EQ(call.drawer, c.drawer);
    EXPECT_EQ(call.text, "123456");
    EXPECT_EQ(call.x, 0);
    // The drawer gets the position in surface units, 1000 * 1.5, and the zoom separately.
    EXPECT_EQ(call.y, 1500);
    EXPECT_EQ(call.zoom, 1.5);
    EXPECT_EQ(call.mode, c.mode);
    EXPECT_EQ(call.angle, 90);
    EXPECT_EQ(f.barcodes.calls[1].text, "");
  }
}

// A text run sets the angle back to 0 even when it is empty and prints nothing, whereas the
// barcode runs above keep it.
TEST(DrawReportLine, EveryTextRunCancelsTheAngle) {
  InterpFixture f;
  f.layout().Barcode.TextAngle = 180;
  f.Draw("{}");  // the empty run before the block
  EXPECT_EQ(f.layout().Barcode.TextAngle, 0);
}

// These markers are recognised in any letter case, and for bracketed names also with blanks around
// them. They return early: CurrentX is not reset, no section is registered and the line is stored
// without an added blank.
TEST(DrawReportLine, LinesThatDrawNothing) {
  const std::vector<std::string> lines = {
      "", "    ", ":ENDOFSECTION", ":EndOfSection", "[HEADER]", "[data]", " [Footer] ", "END_OF_FILE",
      "end_of_file"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    InterpFixture f;
    f.layout().CurrentX = 123;
    f.Draw(line);
    EXPECT_TRUE(f.surface.calls.empty());
    EXPECT_EQ(f.layout().CurrentX, 123);
    EXPECT_EQ(f.layout().CurrentLine, line);
    EXPECT_TRUE(f.host.sections.empty());
  }
}

// The colon is cut off and the rest is passed to the host as written, so the block in it remains
// part of the heading's text. The host is also sent a command for the section bar.
TEST(DrawReportLine, SectionHeadingIsRegisteredNotDrawn) {
  InterpFixture f;
  f.Draw(":Sales {B=Y}");
  EXPECT_TRUE(f.surface.calls.empty());
  EXPECT_EQ(f.host.sections, std::vector<std::string>{"Sales {B=Y}"});
  EXPECT_EQ(f.layout().CurrentLine, "Sales {B=Y}");
  EXPECT_EQ(f.host.viewerCommands, std::vector<std::string>{"ZULCMDSECTIONBAR=1"});
}

// A bracketed name other than the known markers is replaced by a block that moves to the next
// line. The block is built with the delimiters in force, since "{\n}" would be printed as text
// once "<" and ">" are set.
TEST(DrawReportLine, BracketedLineBecomesANewLineBlock) {
  InterpFixture f;
  f.Draw("[Totals]");
  EXPECT_EQ(f.layout().CurrentLine, "{\\n} ");
  EXPECT_EQ(f.surface.CountOf(SurfaceCallKind::Print), 0u);
  EXPECT_TRUE(f.boxes.shown.empty());

  InterpFixture g;
  g.layout().OpenDelimiter = '<';
  g.layout().CloseDelimiter = '>';
  g.Draw("[x]");
  EXPECT_EQ(g.layout().CurrentLine, "<\\n> ");
}

TEST(DrawReportLine, DelimitersAsTextAndInsideBlocks) {
  InterpFixture f;
  f.Draw("a}b{Q=x{y}c");
  // A close delimiter outside a block is text; an open delimiter inside a
  // block belongs to the command.
  EXPECT_EQ(Prints(f.surface), (std::vector<Drawn>{{"a}b", 0, 0}, {"c", 240, 0}}));
  EXPECT_EQ(f.ErrorTexts(), std::vector<std::string>{"<205>: Q=X{Y\r\r<206>"});

  InterpFixture g;
  g.layout().OpenDelimiter = '\x01';
  g.layout().CloseDelimiter = '\x02';
  // The literal is split because "b" is a hex digit: written as one, the escape "\x02b" would give
  // a single byte 0x2B and the block would not be closed.
  g.Draw("{a}\x01ZAP=1\x02" "b");
  EXPECT_EQ(Prints(g.surface), (std::vector<Drawn>{{"{a}", 0, 0}, {"b", 240, 0}}));
  EXPECT_EQ(g.ErrorTexts(), std::vector<std::string>{"<205>: ZAP=1\r\r<206>"});
}

// A delimiter is one in every character set: a lead byte before it is a
// character of its own, so both passes cut a line where its bytes say,
// whatever set the font has. In Shift-JIS, Chinese and Big5, "{", "}", "@",
// "~", "[" and "]" may each be the second byte of a character.
TEST(TwoByteText, EveryDelimiterCutsTheLineInEverySet) {
  struct Case {
    const char* shape;
    char open, close;
    std::vector<std::string> lines;
    std::vector<std::string> runs;  // drawn for the last line
    double y;                       // after the lines
  };
  const std::vector<Case> cases = {
      {"a lead byte before an open delimiter", '{', '}', {"A\x96{\\N}B"}, {"A\x96", "B"}, 200},
      {"a character whose second byte opens", '{', '}', {"A\x96{B=Y}{\\N}"}, {"A\x96"}, 200},
      {"a lead byte before a close delimiter", '{', '}', {"{F=Arial\x96}{\\N}B"}, {"B"}, 200},
      {"one closing the block the line before left open", '{', '}', {"{SPACING=300;\\N", "A\x96}B{\\N}"},
       {"A\x96}B"}, 500},
      {"a lead byte before the end of the line", '{', '}', {"{\\N}A\x96"}, {"A\x96"}, 200},
      {"a lead byte alone", '{', '}', {"\x96"}, {"\x96"}, 0},
      {"a lead byte alone before a block", '{', '}', {"\x96{\\N}"}, {"\x96"}, 200},
      {"two lead bytes before a block", '{', '}', {"\x96\x96{\\N}"}, {"\x96\x96"}, 200},
      {"delimiters that are second bytes", '@', '~', {"A\x81@\\N~B\x96@\\N~"}, {"A\x81", "B\x96"}, 400},
      {"brackets that are second bytes", '[', ']', {"A\x96[\\N]B\x81]"}, {"A\x96", "B\x81]"}, 200},
  };
  for (const Case& c : cases) {
    for (const int charset : {0, 128, 129, 134, 136}) {
      SCOPED_TRACE(std::string(c.shape) + ", character set " + std::to_string(charset));
      // One fixture for each pass. Both get the same lines, and their CurrentY and their open
      // block text have to match at the end.
      InterpFixture measured, drawn;
      for (InterpFixture* f : {&measured, &drawn}) {
        f->layout().OpenDelimiter = c.open;
        f->layout().CloseDelimiter = c.close;
      }
      // The passes take the character set from different places: measuring from the layout,
      // drawing from the surface font. Both must be set, or they would not be tested under the
      // same set.
      measured.layout().MeasureCharset = charset;
      drawn.surface.Font.charset = charset;
      for (const std::string& line : c.lines) {
        // Only the recorded calls are dropped, so the runs compared are those of the last line.
        // The layout stays, which lets a block left open and the height of earlier lines carry
        // over.
        drawn.surface.Clear();
        measured.Measure(line);
        drawn.Draw(line);
      }
      std::vector<std::string> runs;
      for (const SurfaceCall& call : drawn.surface.CallsOf(SurfaceCallKind::Print)) runs.push_back(call.text);
      EXPECT_EQ(runs, c.runs);
      EXPECT_EQ(drawn.layout().CurrentY, c.y);
      EXPECT_EQ(measured.layout().CurrentY, c.y);
      EXPECT_EQ(measured.layout().CommandBlockText, drawn.layout().CommandBlockText);
      EXPECT_EQ(measured.ErrorTexts(), std::vector<std::string>{});
    }
  }
}

// What the page shows is what is found: a lead byte and the delimiter after
// it make no character to find, on the page or in the line as written.
TEST(TwoByteText, NoCharacterIsFoundMadeOfALeadByteAndADelimiter) {
  // These are the UTF-8 bytes of a character that character set 128 writes as 0x96 0x7B. The
  // second of those bytes is "{", so in the lines below it opens a block and the character is
  // never whole.
  const std::string hon = "\xe6\x9c\xac";  // as typed
  for (const std::string line : {"\x96{\\N}", "x\x96{B=N}"}) {
    SCOPED_TRACE(line);
    InterpFixture measured, drawn;
    for (InterpFixture* f : {&measured, &drawn}) f->ctx.Search.SearchText = hon;
    measured.layout().MeasureCharset = 128;
    drawn.surface.Font.charset = 128;
    measured.Measure(line);
    drawn.Draw(line);
    EXPECT_EQ(measured.ctx.Search.SearchHits, 0);
    EXPECT_EQ(drawn.ctx.Search.SearchHits, 0);
  }
  // Under other delimiters the character stands whole and is found.
  InterpFixture f;
  f.ctx.Search.SearchText = hon;
  f.layout().OpenDelimiter = '<';
  f.layout().CloseDelimiter = '>';
  f.surface.Font.charset = 128;
  f.Draw("x\x96\x7By<\\N>");
  EXPECT_EQ(f.ctx.Search.SearchHits, 1);
}

// The search text is compared with each run in that run's own character set, so the same three
// bytes match Cyrillic letters in the first run and accented Western ones in the second. The
// second run starts at 240, after three characters of 80.
TEST(DrawReportLine, SearchComparesInTheCodePageOfEachRun) {
  struct Case {
    std::string search;  // as typed
    int hits;
    double left;  // of the run highlighted
  };
  // The same bytes as Cyrillic capitals, then as Western capitals.
  const std::string line = "{CS=204}\xC0\xC1\xC2{CS=0}, \xC0\xC1\xC2";
  for (const Case& c : {Case{"абв", 1, 0}, Case{"àáâ", 1, 240}, Case{"аА", 0, 0}}) {
    SCOPED_TRACE(c.search);
    InterpFixture f;
    f.ctx.Search.SearchText = c.search;
    f.Draw(line);
    EXPECT_EQ(f.ctx.Search.SearchHits, c.hits);
    const auto boxes = f.surface.CallsOf(SurfaceCallKind::FilledBox);
    ASSERT_EQ(boxes.size(), static_cast<size_t>(c.hits));
    if (c.hits == 1) EXPECT_EQ(boxes[0].x1, c.left);
  }

  // A Japanese character's second byte does not begin a hit.
  InterpFixture f;
  f.ctx.Search.SearchText = "@";
  f.ctx.Search.MatchCase = 1;
  // In character set 128 the bytes 0x81 0x40 form one character, so the "@" in its second byte is
  // no hit. In set 0 the same 0x40 is a character of its own, which gives the one hit.
  f.Draw("{CS=128}\x81\x40{CS=0}\x81\x40");
  EXPECT_EQ(f.ctx.Search.SearchHits, 1);
}

TEST(DrawReportLine, BlockLeftOpenRunsWithTheNextBlockClosed) {
  InterpFixture f;
  f.Draw("abc{X=1;");
  EXPECT_EQ(Prints(f.surface), (std::vector<Drawn>{{"abc", 0, 0}}));
  // An open block is stored with its delimiter and the blank added to the line. Its commands wait
  // until the block is closed, which is why X=1 has not been reported yet.
  EXPECT_EQ(f.layout().CommandBlockText, "{X=1; ");
  EXPECT_TRUE(f.boxes.shown.empty());

  f.surface.Clear();
  f.Draw("def{Y=2}ghi");
  // "def" is text of its own although a block is still waiting. It starts at X 0 again and on the
  // same Y, because no command has moved to the next line.
  EXPECT_EQ(Prints(f.surface), (std::vector<Drawn>{{"def", 0, 0}, {"ghi", 240, 0}}));
  // The waiting text and the new block are joined and run together. Only the first open delimiter
  // is removed, so the second stays in front of Y=2 and is reported with it.
  EXPECT_EQ(f.ErrorTexts(), (std::vector<std::string>{"<205>: X=1\r\r<206>", "<205>: {Y=2\r\r<206>"}));
  EXPECT_EQ(f.layout().CommandBlockText, "");
}

TEST(DrawReportLine, BlockOfTwentyFiveCommandsRunsTwenty) {
  InterpFixture f;
  std::string line = "{";
  for (int i = 1; i <= 25; ++i) line += (i > 1 ? ";K" : "K") + std::to_string(i) + "=1";
  line += "}after";
  f.Draw(line);
  std::vector<std::string> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back("<205>: K" + std::to_string(i) + "=1\r\r<206>");
  // The five commands past the twentieth are dropped without a box, and the text after the block
  // is still drawn.
  EXPECT_EQ(f.ErrorTexts(), expected);
  EXPECT_EQ(Prints(f.surface), (std::vector<Drawn>{{"after", 0, 0}}));
}

TEST(DrawReportLine, FieldCodesAreReplacedBeforeTheRunIsPlaced) {
  InterpFixture f;
  f.ctx.Pages.CurrentPage = 2;
  f.layout().Alignment = 'R';
  f.Draw("Page @@pag of @@ofpag, @@date {}");
  // The drawn text has 23 characters after replacement and trimming, and 23 * 80 = 1840 puts its
  // left edge at -1840. Placing the run by the codes as written would give another width.
  EXPECT_EQ(Prints(f.surface), (std::vector<Drawn>{{"Page 2 of +, 05/03/2024", -1840, 0}}));
}

TEST(DrawReportLine, BadCommandsAreSkippedAndTheLineGoesOn) {
  InterpFixture f;
  f.Draw("a{FOO=1;;BAR=}b{  }c");
  // Two boxes only: the empty command between the two ";" and the block of blanks are passed over
  // without a word.
  EXPECT_EQ(f.ErrorTexts(), (std::vector<std::string>{"<205>: FOO=1\r\r<206>", "<205>: BAR=\r\r<206>"}));
  EXPECT_EQ(Prints(f.surface), (std::vector<Drawn>{{"a", 0, 0}, {"b", 80, 0}, {"c", 160, 0}}));
}

TEST(DrawReportLine, ArbitraryLinesNeitherCrashNorOverrun) {
  const std::string alphabet = "{};=@@pagPAG$ 01[]:\\N\xF1\x01\x02xyz";
  // The seed is fixed and the numbers are cut down with "%" instead of a library distribution,
  // whose results may differ between platforms, so a failing line comes up again in every run.
  std::mt19937 random(20240305);
  // One fixture serves all the lines, so that blocks left open and other state run on from one
  // random line into the next.
  InterpFixture f;
  f.ctx.Search.SearchText = "a";
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    const size_t length = random() % 1000;
    for (size_t k = 0; k < length; ++k) line += alphabet[random() % alphabet.size()];
    // Every seventh line, the first included, is drawn as barcodes. The mode is set anew before
    // each line, so the rest go through the text path.
    f.layout().Barcode.BarcodeMode = (i % 7 == 0) ? kBarcodeCode39 : kBarcodeNone;
    f.Draw(line);
    // Two rules hold after any input: the number of commands never exceeds the slots, and the pass
    // is marked as finished. ASSERT ends the test at the first line that breaks one.
    ASSERT_LE(f.layout().CommandCount, kMaxBlockCommands);
    ASSERT_FALSE(f.layout().PassActive);
  }
}

}  // namespace
