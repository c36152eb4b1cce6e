#include "interp/MeasureReportLine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;
using kextest::RecordingHost;

namespace {

TEST(MeasureReportLine, MovesDownAsTheLayoutCommandsSay) {
  struct Case {
    std::string line;
    double y;        // CurrentY afterwards, from 1000
    double spacing;  // LineSpacing afterwards
  };
  const std::vector<Case> cases = {
      {"", 1000, 200},
      {"     ", 1000, 200},
      {"plain text without blocks", 1000, 200},
      {"a{\\N}b", 1200, 200},
      {"{\\n;\\N}", 1400, 200},
      {"{ \\N }", 1200, 200},
      {"{SPACING=300}{\\N}{\\N}", 1500, 200},
      {"{spacing=300}", 1000, 300},
      {"{SPACING=1e300}", 1000, kMaxCoordinate},
      {"{\\P}", 800, 200},
      {"{\\NP}", kPageFullY, 200},
      {"{\\np}", kPageFullY, 200},
      {"{\\NP;TOP}", 0, 200},
      {"{top}", 0, 200},
      {"{TopOfPage}", 0, 200},
      {"{XY=500,1200}", 1200, 200},
      {"{xy=500,1200,9}", 1200, 200},
      // Only a y that the draw pass takes moves the line here too.
      {"{XY=500}", 1000, 200},
      {"{XY=500,0}", 1000, 200},
      {"{XY=500,-300}", 1000, 200},
      {"{XY=1,abc}", 1000, 200},
      // Keys are taken whole, as the draw pass takes them.
      {"{SPACINGX=300;\\N}", 1200, 200},
      {"{SPACING =300;\\N}", 1200, 200},
      {"{SPACING;\\N}", 1200, 200},
      {"{TOP=1}", 1000, 200},
      {"{\\ N}", 1000, 200},
      // A block passes the word filter through an unrelated command, which is ignored.
      {"{F=Topaz;B=1;\\N}", 1200, 200},
      {"{B=1;C=12}text", 1000, 200},
      // Lines that are not scanned at all.
      {":ENDOFSECTION", 1000, 200},
      {"[DATA]", 1000, 200},
      {" [data] ", 1000, 200},
      {"END_OF_FILE", 1000, 200},
      // A bracketed title is drawn as one line down, so it is measured as one.
      {"[Totals]", 1200, 200},
      {"[Totals {\\N}]", 1200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InterpFixture f;
    f.layout().CurrentY = 1000;
    f.Measure(c.line);
    EXPECT_EQ(f.layout().CurrentY, c.y);
    EXPECT_EQ(f.layout().LineSpacing, c.spacing);
    EXPECT_EQ(f.layout().CommandBlockText, "");
    EXPECT_TRUE(f.boxes.shown.empty());
    EXPECT_TRUE(f.surface.calls.empty());
    EXPECT_FALSE(f.layout().PassActive);
  }
}

TEST(MeasureReportLine, OtherDelimitersAndBlocksSpanningLines) {
  InterpFixture f;
  f.layout().OpenDelimiter = '<';
  f.layout().CloseDelimiter = '>';
  f.Measure("a{\\N}b<\\N>c");
  EXPECT_EQ(f.layout().CurrentY, 200);

  // A block left open carries on into the next line, with the blank the
  // draw pass puts after every line.
  InterpFixture g;
  g.Measure("text{B=1;\\");
  EXPECT_EQ(g.layout().CommandBlockText, "{B=1;\\ ");
  g.Measure("N}");
  EXPECT_EQ(g.layout().CurrentY, 0);  // "\ N" is no new line
  g.Measure("x{\\N");
  g.Measure("}");
  EXPECT_EQ(g.layout().CurrentY, 200);
  EXPECT_EQ(g.layout().CommandBlockText, "");
}

TEST(MeasureReportLine, KeepTogether) {
  struct Case {
    double currentY, maxY, footerTop;
    std::string line;
    bool full;
  };
  const std::vector<Case> cases = {
      // 1000 twips above MaxY: exactly 1000 still fits.
      {2000, 3000, 0, "{SUBSECTIONHEIGHT=1000}", false},
      {2000, 3000, 0, "{SUBSECTIONHEIGHT=1001}", true},
      // 1000 twips above the footer: one line of 200 must stay free.
      {3000, 9000, 4000, "{SUBSECTIONHEIGHT=800}", false},
      {3000, 9000, 4000, "{subsectionheight=801}", true},
      // A SPACING waiting for the next line counts.
      {3000, 9000, 4000, "{SPACING=400;SUBSECTIONHEIGHT=700}", true},
      // No number tests the position itself.
      {3000, 3000, 0, "{SUBSECTIONHEIGHT=abc}", false},
      {3001, 3000, 0, "{SUBSECTIONHEIGHT=abc}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " at " + std::to_string(c.currentY));
    InterpFixture f;
    f.layout().CurrentY = c.currentY;
    f.layout().MaxY = c.maxY;
    f.layout().FooterTop = c.footerTop;
    f.Measure(c.line);
    EXPECT_EQ(f.layout().CurrentY, c.full ? kPageFullY : c.currentY);
  }
}

TEST(MeasureReportLine, PageLabels) {
  InterpFixture f;
  f.ctx.Pages.PageLabels.assign(11, "");
  f.ctx.Pages.CurrentPage = 3;
  f.Measure("{PAGE=7}");
  EXPECT_EQ(f.ctx.Pages.PageLabels[3], "7");
  f.Measure("{page=iv}");
  EXPECT_EQ(f.ctx.Pages.PageLabels[3], "0");
  // A page beyond the label table has nowhere to keep a label.
  f.ctx.Pages.CurrentPage = 11;
  f.Measure("{PAGE=9}");
  EXPECT_EQ(f.ctx.Pages.PageLabels.size(), 11u);
  // The draw pass leaves labels alone.
  f.ctx.Pages.CurrentPage = 3;
  f.Draw("{PAGE=8}");
  EXPECT_EQ(f.ctx.Pages.PageLabels[3], "0");
}

TEST(MeasureReportLine, SectionHeadings) {
  InterpFixture f;
  f.layout().CurrentY = 400;
  f.ctx.Search.SearchText = "sales";
  f.Measure(":Sales {\\N}");
  EXPECT_EQ(f.host.sections, std::vector<std::string>{"Sales {\\N}"});
  EXPECT_EQ(f.host.viewerCommands, std::vector<std::string>{"ZULCMDSECTIONBAR=1"});
  EXPECT_EQ(f.layout().CurrentLine, "Sales {\\N}");
  EXPECT_EQ(f.layout().CurrentY, 400);  // neither scanned nor searched
  EXPECT_EQ(f.ctx.Search.SearchHits, 0);

  // With a trailing blank the end-of-section line is a heading like any other.
  f.Measure(":ENDOFSECTION ");
  EXPECT_EQ(f.host.sections.back(), "ENDOFSECTION ");
  // A blank in front makes it an ordinary line.
  f.Measure(" :Sales{\\N}");
  EXPECT_EQ(f.host.sections.size(), 2u);
  EXPECT_EQ(f.layout().CurrentY, 600);
  EXPECT_EQ(f.ctx.Search.SearchHits, 1);
}

TEST(MeasureReportLine, SearchCountsLinesHoldingTheText) {
  struct Case {
    std::string search;
    int16_t matchCase;
    std::string line;
    int hits;
  };
  const std::vector<Case> cases = {
      {"abc", 0, "ABC and abc", 1},  // a line counts once
      {"abc", 1, "only ABC", 0},
      {"ABC", 1, "only ABC", 1},
      {"abc", 0, "{F=Abcd}x", 1},  // inside a block too
      {"ñ", 0, "A\xD1O", 1},
      {"data", 0, " [data] ", 0},  // a marker is not searched
      {"x", 0, "   ", 0},
      {"a b", 0, "a{}b", 0},
      {"", 0, "anything", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InterpFixture f;
    f.ctx.Search.SearchText = c.search;
    f.ctx.Search.MatchCase = c.matchCase;
    f.Measure(c.line);
    EXPECT_EQ(f.ctx.Search.SearchHits, c.hits);
  }
}

TEST(MeasureReportLine, TwoByteTextAndTheCharacterSetItIsReadIn) {
  // Shift-JIS あ.
  const std::string a = "\x82\xA0";
  InterpFixture f;
  f.Measure("{cs=128}" + a + "{\\N}");
  EXPECT_EQ(f.layout().CurrentY, 200);
  EXPECT_EQ(f.layout().MeasureCharset, 128);
  // Carried to the next line, like the font.
  f.Measure(a + "{\\N}");
  EXPECT_EQ(f.layout().CurrentY, 400);
  // A value the page cannot take, or a key that is none, changes nothing.
  f.Measure("{CS=300}{CS =0}{CHARSETX=0}" + a + "{\\N}");
  EXPECT_EQ(f.layout().MeasureCharset, 128);
  EXPECT_EQ(f.layout().CurrentY, 600);
  f.Measure("{CHARSET=0}" + a + "{\\N}");
  EXPECT_EQ(f.layout().MeasureCharset, 0);
  EXPECT_EQ(f.layout().CurrentY, 800);
}

TEST(MeasureReportLine, SearchReadsEachStretchOfTheLineInItsCharacterSet) {
  struct Case {
    int startCharset;
    std::string search;  // as typed
    std::string line;
    int hits;
  };
  const std::vector<Case> cases = {
      {0, "абв", "{CS=204}\xC0\xC1\xC2", 1},
      {0, "абв", "\xC0\xC1\xC2{CS=204}x", 0},
      {0, "àáâ", "\xC0\xC1\xC2{CS=204}x", 1},  // "àáâ" finds "ÀÁÂ"
      {0, "абв", "{CS=204}x{CS=0}\xC0\xC1\xC2", 0},
      {204, "абв", "  \xC0\xC1\xC2  ", 1},
      {0, "cs=2", "{CS=204}\xC0", 1},  // blocks are searched too
      {128, "@", "\x81\x40", 0},
      {128, "@", "\x81\x40@", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    InterpFixture f;
    f.layout().MeasureCharset = c.startCharset;
    f.ctx.Search.SearchText = c.search;
    f.Measure(c.line);
    EXPECT_EQ(f.ctx.Search.SearchHits, c.hits);
  }
}

TEST(MeasureReportLine, SavedMarksAreReadOnlyWhileAnnotationsAreRead) {
  using A = AnnotationCommandKind;
  InterpFixture f;
  f.layout().CommandCount = 7;
  f.Measure("{CHECK=100,200,1}");
  EXPECT_EQ(f.layout().CommandCount, 7);  // not even split
  f.Measure("{CHECK=100,200,1;\\N}");
  EXPECT_EQ(f.layout().CurrentY, 200);
  EXPECT_TRUE(f.host.annotations.empty());

  f.ctx.ReadingAnnotations = 1;
  f.Measure("{YNoteColor=0,0,0,255,255,128;YnoteText=First;YNOTETEXT=Second;YNote=500,600,2655,1215}");
  f.Measure("{TNOTECOLOR=;TNOTETEXT=Call;TNOTETEXT=back;TNOTE=500,600}{Check=1500,3000,2}{MARKER=100,2000,,4}");
  const std::vector<RecordingHost::Annotation> expected = {
      {A::YNoteColor, "YNoteColor=0,0,0,255,255,128"},
      {A::YNoteText, "YnoteText=First"},
      {A::YNoteText, "YNOTETEXT=Second"},
      {A::YNote, "YNote=500,600,2655,1215"},
      {A::TNoteColor, "TNOTECOLOR="},
      {A::TNoteText, "TNOTETEXT=Call"},
      {A::TNoteText, "TNOTETEXT=back"},
      {A::TNote, "TNOTE=500,600"},
      {A::Check, "Check=1500,3000,2"},
      {A::Marker, "MARKER=100,2000,,4"},
  };
  EXPECT_EQ(f.host.annotations, expected);
  EXPECT_EQ(f.layout().CurrentY, 200);
}

TEST(MeasureReportLine, SavedMarksOfTheLastCountedPageAreNotReadAgain) {
  struct Case {
    std::optional<int32_t> pageCount;
    int32_t page;
    bool read;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 4, true},  // still paginating
      {5, 4, true},
      {5, 5, false},
      {1, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    InterpFixture f;
    f.ctx.ReadingAnnotations = 1;
    f.ctx.Pages.PageCount = c.pageCount;
    f.ctx.Pages.CurrentPage = c.page;
    f.Measure("{CHECK=1,2,3}");
    EXPECT_EQ(f.host.annotations.size(), c.read ? 1u : 0u);
  }
}

// The ways a line can be measured: in CurrentLine the common way, wide and
// narrow, and the general way, and where it stands in the report's text.
struct Readings {
  InterpFixture common, narrow, general, inPlace;
  std::vector<InterpFixture*> all{&common, &narrow, &general, &inPlace};

  void Measure(const std::string& line) {
    for (auto [f, reading] : {std::pair{&common, BlockReading::Common}, std::pair{&narrow, BlockReading::CommonNarrow},
                              std::pair{&general, BlockReading::General}}) {
      f->layout().CurrentLine = line;
      MeasureReportLine(f->ctx, reading);
    }
    inPlace.layout().CurrentLine = "before";
    if (MeasureOrdinaryLine(inPlace.ctx, line)) {
      EXPECT_EQ(inPlace.layout().CurrentLine, "before");
    } else {
      inPlace.layout().CurrentLine = line;
      MeasureReportLine(inPlace.ctx);
    }
  }
  // Everything a measured line may change, as the general way left it.
  void ExpectAlike(const std::string& line) const {
    for (const InterpFixture* f : {&common, &narrow, &inPlace}) {
      SCOPED_TRACE((f == &common ? "common: " : f == &narrow ? "narrow: " : "in place: ") + line);
      const LayoutState& l = f->ctx.Layout;
      const LayoutState& g = general.ctx.Layout;
      EXPECT_EQ(l.CurrentY, g.CurrentY);
      EXPECT_EQ(l.LineSpacing, g.LineSpacing);
      EXPECT_EQ(l.MeasureCharset, g.MeasureCharset);
      EXPECT_EQ(l.CommandBlockText, g.CommandBlockText);
      EXPECT_FALSE(l.PassActive);
      EXPECT_EQ(f->ctx.Pages.PageLabels, general.ctx.Pages.PageLabels);
      EXPECT_EQ(f->ctx.Search.SearchHits, general.ctx.Search.SearchHits);
      EXPECT_EQ(f->host.annotations, general.host.annotations);
      EXPECT_EQ(f->host.sections, general.host.sections);
    }
  }
};

TEST(MeasureReportLine, CommonLinesReadAsEveryLineIsRead) {
  const std::vector<std::string> lines = {
      "{S=9}{100}Region 1{3000}Product 1{7000}7{9000}13.00{\\N}",
      "{S=9}{100}Region 9{3000}Product 60{7000}420{9000}780.00{\\N}{\\NP}",
      "{\\n}", "{\\np}", "{\\N }", "{ \\N}", "{\\N;B=1}", "{\\NPX}", "{\\P}", "{\\ N}", "a{\\N}b{\\N}",
      // Several commands, blanks before a word, words in any case.
      "{S=10;SPACING=300}{\\N}", "{B=1; spacing=350}x{\\N}", "{F=Topaz;B=1;\\N}", "{SPACINGX=300;\\N}",
      "{SUBSECTIONHEIGHT=900}Block{\\N}", "{TOP}", "{topofpage;XY=1,600}", "{xy=500,1200}{PAGE=7}", "{page=9}",
      "{CS=204}\xC0{\\N}", "{CHARSET=0}", "{CS=128}\x96\x7B{\\N}", "{CS=0}{\\N}",
      // Marks, read only while annotations are.
      "{CHECK=100,200,1}{\\N}", "{B=1;TNOTETEXT=Call;TNOTE=500,600}", "{YNote=1,2,3,4}{MARKER=100,2000,,4}",
      // Delimiters that do not take turns, stray closes, blocks left open.
      "a}b{\\N}", "{{\\N}", "{a{b}\\N}", "text{B=1;\\", "N}closed{\\N", "}", "{SPACING=250;", "\\N}x",
      "{;;\\N;;}", "{}", "{", ";{\\N}",
      // Lines that are no ordinary lines, or not trimmed.
      "", "   ", " {\\N}", "{\\N} ", "[Totals {\\N}]", "[DATA]", "END_OF_FILE", "end_of_file", ":Sales{\\N}",
      ":ENDOFSECTION", "[HEADER]x{\\N}",
      // Across the words of the line's masks and beyond the common length.
      std::string(60, 'x') + "{\\N}" + std::string(70, 'y') + "{SPACING=300;", std::string(63, 'x') + "{\\N}",
      std::string(62, 'x') + "{S" + "PACING=310}{\\N}", std::string(64, 'x') + ";{\\NP}",
      std::string(250, 'x') + "{\\N}", std::string(252, 'x') + "{\\N}", std::string(300, 'x') + "{TOP}{\\N}",
      std::string(127, 'x') + "{" + std::string(70, ' ') + "\\N}",
  };
  struct Setting {
    char open, close;
    int charset;
    int readingAnnotations;
    std::string search;
  };
  const std::vector<Setting> settings = {
      {'{', '}', 0, 0, ""}, {'{', '}', 0, 1, ""},     {'<', '>', 0, 1, ""}, {'{', '}', 128, 0, ""},
      {'{', '}', 0, 0, "x"}, {'{', '}', 204, 1, "N"}, {'S', 'N', 0, 0, ""}, {';', '}', 0, 0, ""},
      {'{', '{', 0, 0, ""},
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(std::string("delimiters ") + setting.open + setting.close + " charset " +
                 std::to_string(setting.charset) + " search " + setting.search);
    Readings r;
    for (InterpFixture* f : r.all) {
      f->layout().OpenDelimiter = setting.open;
      f->layout().CloseDelimiter = setting.close;
      f->layout().MeasureCharset = setting.charset;
      f->layout().MaxY = 5000;
      f->layout().FooterTop = 4500;
      f->ctx.ReadingAnnotations = setting.readingAnnotations;
      f->ctx.Search.SearchText = setting.search;
      f->ctx.Pages.PageLabels.assign(4, "");
      f->ctx.Pages.CurrentPage = 2;
    }
    // Each line after each other: blocks carried from one to the next, and
    // the character set each leaves.
    for (const std::string& first : lines) {
      for (const std::string& second : {first, lines[0]}) {
        for (const std::string& line : {first, second}) {
          r.Measure(line);
          r.ExpectAlike(line);
        }
        for (InterpFixture* f : r.all) f->layout().CurrentY = 0;
      }
    }
    // Arbitrary lines of pieces, up to some hundred bytes.
    const std::vector<std::string> pieces = {
        "{", "}", ";", " ", "\\N", "\\n", "\\NP", "\\P", "\\", "N", "S=9", "SPACING=300", "TOP", "XY=1,700",
        "SUBSECTIONHEIGHT=600", "PAGE=4", "CS=128", "CS=0", "CHECK=1,2,3", "text", "1234567890", "\x96", "\x7B",
        std::string(1, setting.open), std::string(1, setting.close)};
    std::mt19937 random(20261215);
    for (int i = 0; i < 400; ++i) {
      std::string line;
      const size_t n = random() % (i % 4 == 0 ? 90 : 24);
      for (size_t k = 0; k < n; ++k) line += pieces[random() % pieces.size()];
      r.Measure(line);
      r.ExpectAlike(line);
      if (testing::Test::HasFailure()) return;
      if (r.general.layout().CurrentY > 4000)
        for (InterpFixture* f : r.all) f->layout().CurrentY = 0;
    }
  }
}

// A line told a plain new line is measured as one line down and nothing
// else, in whatever state the page walk meets it.
TEST(MeasureReportLine, PlainNewLinesMoveOneLineAndNothingElse) {
  const std::string o = "{", c = "}";
  const std::vector<std::string> plain = {
      "{\\N}", "{\\n}", "x{\\N}", "{S=9}{100}Region 1{3000}Product 1{7000}7{9000}13.00{\\N}", "{\\N}tail",
      "{B=1;I=1}a{\\N}", "{}{;}{\\N}", "a;b{ }{\\N}", "{F=Topaz}x{\\N}", "{N}{\\N}", "{F=Topaz;B=1}{\\N}",
      std::string(60, 'x') + "{\\N}" + std::string(40, 'y'), std::string(62, 'x') + "{\\N}",
      std::string(200, 'x') + "{B=1}" + std::string(30, 'y') + "{\\N}",
  };
  const std::vector<std::string> notPlain = {
      "{\\N}{\\NP}", "{\\N}{\\N}", "{ \\N}", "{\\N }", "{\\NP}", "{\\np}", "{S=9;\\N}", "{\\N;B=1}",
      "{SPACING=300}{\\N}", "{spacing=300}{\\N}", "{CHECK=1}{\\N}", "{TNOTE=1,2}{\\N}", "{YNOTE=1}{\\N}",
      "{MARKER=1}{\\N}", "{PAGE=3}{\\N}", "{TOP}{\\N}", "{XY=1,2}{\\N}", "{CS=0}{\\N}", "{CHARSET=0}{\\N}",
      "{SUBSECTIONHEIGHT=9}{\\N}", "{\\P}{\\N}", "{\\N}{B=1", "}{\\N}", "{{\\N}", "{\\N}}", "{a{b}\\N}", "",
      "x", "{B=1}", ":Sales{\\N}", "[Totals {\\N}]", "[DATA]", " {\\N}", "{\\N} ", "END_OF_FILE", "{\\ N}",
      std::string(257, 'x') + "{\\N}", std::string(62, 'x') + "{SPACING=310}{\\N}",
  };
  for (const std::string& line : plain) EXPECT_TRUE(IsPlainNewLine(line, '{', '}')) << line;
  for (const std::string& line : notPlain) EXPECT_FALSE(IsPlainNewLine(line, '{', '}')) << line;
  // Other delimiters: the braces are text then, and delimiters the common
  // way cannot read take none.
  EXPECT_TRUE(IsPlainNewLine("{\\N}<\\N>", '<', '>'));
  EXPECT_FALSE(IsPlainNewLine("{\\N}", '<', '>'));
  for (const auto& [open, close] : {std::pair{'{', '{'}, std::pair{'S', 'N'}, std::pair{';', '}'}, std::pair{' ', '}'}})
    EXPECT_FALSE(IsPlainNewLine(std::string(1, open) + "\\N" + close, open, close)) << open << close;

  // Measured from states a page meets: the one move, whatever else stands.
  std::vector<std::string> lines = plain;
  const std::vector<std::string> pieces = {"{", "}", ";", " ", "\\N", "\\n", "\\NP", "\\P", "\\", "N", "S=9",
                                           "SPACING=300", "TOP", "XY=1,700", "PAGE=4", "CS=128", "CHECK=1,2,3",
                                           "TNOTE=1", "text", "\x96", ":", "[",
                                           // Whole blocks, and the new line, more often.
                                           "{S=9}", "{B=1;I=0}", "{ }", "{;}", "{\\N}", "{\\N}", "{\\n}", "{100}"};
  std::mt19937 random(20261216);
  for (int i = 0; i < 4000; ++i) {
    std::string line;
    const size_t n = random() % 12;
    for (size_t k = 0; k < n; ++k) line += pieces[random() % pieces.size()];
    if (IsPlainNewLine(line, '{', '}')) lines.push_back(line);
  }
  EXPECT_GT(lines.size(), plain.size() + 100);
  // In a two-byte set as in any: a lead byte before a delimiter is text.
  for (const std::string& line : lines) {
    for (const auto& [readingAnnotations, charset] : {std::pair{0, 204}, std::pair{1, 204}, std::pair{0, 128}}) {
      SCOPED_TRACE(line + " annotations " + std::to_string(readingAnnotations) + " set " + std::to_string(charset));
      InterpFixture f;
      LayoutState& l = f.layout();
      l.CurrentY = 1000;
      l.DefaultSpacing = 200;
      l.LineSpacing = 333;
      l.MeasureCharset = charset;
      f.ctx.ReadingAnnotations = readingAnnotations;
      f.ctx.Pages.PageLabels.assign(4, "");
      f.ctx.Pages.CurrentPage = 2;
      ASSERT_TRUE(MeasuresPlainNewLines(f.ctx));
      f.Measure(line);
      EXPECT_EQ(l.CurrentY, 1333);
      EXPECT_EQ(l.LineSpacing, 200);
      EXPECT_EQ(l.MeasureCharset, charset);
      EXPECT_EQ(l.CommandBlockText, "");
      EXPECT_EQ(f.ctx.Pages.PageLabels, std::vector<std::string>(4, ""));
      EXPECT_TRUE(f.host.annotations.empty());
      EXPECT_TRUE(f.host.sections.empty());
      EXPECT_TRUE(f.surface.calls.empty());
    }
  }
  // And not in a state where the measure does more.
  InterpFixture f;
  f.layout().CommandBlockText = "{B=1 ";
  EXPECT_FALSE(MeasuresPlainNewLines(f.ctx));
  f.layout().CommandBlockText.clear();
  f.ctx.Search.SearchText = "x";
  EXPECT_FALSE(MeasuresPlainNewLines(f.ctx));
}

// The two passes over the same lines, page by page: where the measure pass
// ends a page the drawn page ends too, and the state they hand on is the same.
struct TwoPasses {
  InterpFixture measured, drawn;
  std::vector<size_t> measuredEnds, drawnEnds;

  explicit TwoPasses(char open = '{', char close = '}') {
    for (InterpFixture* f : {&measured, &drawn}) {
      f->layout().OpenDelimiter = open;
      f->layout().CloseDelimiter = close;
      f->layout().MaxY = 2000;
      f->layout().FooterTop = 1900;
      f->ctx.Variables.Slots[1] = {"$C", "150"};
      f->boxes.answers.clear();  // the first box silences the rest
    }
    drawn.layout().ZoomFactor = 2;
  }

  static bool PageFull(const LayoutState& l) {
    return l.CurrentY > l.MaxY || (l.FooterTop > 0 && l.CurrentY > l.FooterTop - l.LineSpacing);
  }

  void Run(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
      measured.Measure(lines[i]);
      drawn.Draw(lines[i]);
      const LayoutState& m = measured.layout();
      const LayoutState& d = drawn.layout();
      ASSERT_EQ(m.CurrentY, d.CurrentY) << "line " << i << ": " << lines[i];
      ASSERT_EQ(m.LineSpacing, d.LineSpacing) << "line " << i << ": " << lines[i];
      ASSERT_EQ(m.CommandBlockText, d.CommandBlockText) << "line " << i << ": " << lines[i];
      if (PageFull(m)) {
        measuredEnds.push_back(i);
        measured.layout().CurrentY = 0;
      }
      if (PageFull(d)) {
        drawnEnds.push_back(i);
        drawn.layout().CurrentY = 0;
      }
    }
  }
};

// Rounds of random lines made of `pieces`, measured and drawn between each
// pair of delimiters; `length(random, l)` is how many pieces line l takes.
template <class Length>
void AgreeOnRandomLines(const std::vector<std::string>& pieces, const std::vector<std::pair<char, char>>& delimiters,
                        uint32_t seed, int rounds, int linesPerRound, Length length) {
  std::mt19937 random(seed);
  for (auto [open, close] : delimiters) {
    SCOPED_TRACE(std::string(1, open) + close);
    TwoPasses p(open, close);
    for (int round = 0; round < rounds; ++round) {
      std::vector<std::string> lines;
      for (int l = 0; l < linesPerRound; ++l) {
        std::string line;
        const size_t n = length(random, l);
        for (size_t k = 0; k < n; ++k) line += pieces[random() % pieces.size()];
        lines.push_back(line);
      }
      p.Run(lines);
      if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(p.measuredEnds, p.drawnEnds);
  }
}

TEST(BothPasses, EndPagesAtTheSameLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) {
    lines.push_back("Line " + std::to_string(i) + "{3000}amount{\\N}");
    if (i % 7 == 3) lines.push_back("[Subtotal]");
    if (i % 9 == 4) lines.push_back("{SPACING=350;B=1}Wide{B=0;\\N}");
    if (i % 11 == 5) lines.push_back("{XY=500}{XY=$C,0}{xy=100,-3}moved{\\N}");
    if (i % 13 == 6) lines.push_back("{SUBSECTIONHEIGHT=900}Block{\\N}");
    if (i % 17 == 8) lines.push_back("{\\P}{\\N}{\\N}{SPACINGX=300}{SPACING =1}{\\N}");
    if (i % 19 == 9) lines.push_back("Break here{\\NP}");
    if (i % 23 == 10) lines.push_back("{TOP}{XY=1,600}{\\N}");
    if (i % 5 == 2) lines.push_back("open{B=1;\\");
    if (i % 5 == 2) lines.push_back("N}closed{\\N");
    if (i % 5 == 2) lines.push_back("}");
  }
  TwoPasses p;
  p.Run(lines);
  EXPECT_GT(p.measuredEnds.size(), 5u);
  EXPECT_EQ(p.measuredEnds, p.drawnEnds);
}

TEST(BothPasses, AgreeOnTwoByteText) {
  // Lead bytes, second bytes that look like delimiters, and character sets
  // changing on the way.
  const std::vector<std::string> pieces = {"{", "}", "\\N", "\\NP", "SPACING=300", ";", "CS=128", "CS=129",
                                           "CS=0", "CHARSET=136", "\x96", "\x7B", "\x7D", "\x83", "\x81",
                                           "\x5C", "N", "text", " "};
  std::mt19937 random(20240307);
  TwoPasses p;
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> lines;
    for (int l = 0; l < 10; ++l) {
      std::string line;
      const size_t n = random() % 14;
      for (size_t k = 0; k < n; ++k) line += pieces[random() % pieces.size()];
      lines.push_back(line);
    }
    p.Run(lines);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(p.measured.layout().MeasureCharset, p.drawn.surface.Font.charset);
  }
  EXPECT_EQ(p.measuredEnds, p.drawnEnds);
}

TEST(BothPasses, AgreeOnArbitraryLines) {
  const std::vector<std::string> pieces = {
      "{",  "}",          ";",     "\\N",      "\\n", "\\P", "\\NP", "TOP",     "SPACING=300", "SPACING",
      "XY=1,700",         "XY=2",  "XY=,-5",  "SUBSECTIONHEIGHT=600", "PAGE=4", "[",   "]",
      "text", " ",        "=",     "\\",      "N",   "B=1", ":",    "$C",      "0",   "[Title]",
      "<", ">", "|",
      // Values far beyond any page.
      "SPACING=1e308", "SPACING=-1e308", "SUBSECTIONHEIGHT=-1e308", "XY=1,1e300", "TAB=1e999",
      "CIRCLE=1e308,,", "BOX=1e308,1,1,1", "LINE=1e308,1", "1e300",
  };
  // Delimiters as reports set them, also alike ones, a blank and letters
  // that begin the words of layout commands.
  AgreeOnRandomLines(pieces, {{'{', '}'}, {'<', '>'}, {'|', '|'}, {' ', '}'}, {'S', 'N'}}, 20240306, 150, 10,
                     [](std::mt19937& random, int) { return random() % 12; });
}

TEST(BothPasses, AgreeOnLongLines) {
  // Lines of a few hundred bytes and beyond a thousand: blocks cross the
  // pieces the measure pass reads a line in.
  const std::vector<std::string> pieces = {
      "{", "}", ";", "\\N", "\\P", "\\NP", "TOP", "SPACING=300", "SPACING=-40", "XY=1,700", "SUBSECTIONHEIGHT=600",
      "PAGE=4", "text", " ", "=", "\\", "N", "B=1", "1234567", "[", "]", "<", ">", "S", "s", "c", "|", "\xE9",
  };
  AgreeOnRandomLines(pieces, {{'{', '}'}, {'<', '>'}, {'S', 'N'}, {'|', 'c'}}, 20261215, 60, 6,
                     [](std::mt19937& random, int l) { return 20 + random() % (l == 5 ? 400 : 120); });
}

}  // namespace
