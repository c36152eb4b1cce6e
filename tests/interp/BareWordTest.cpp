/*
 * Checks the drawing words by what they leave in the layout, on the recording surface and in the
 * message boxes. ApplyDrawCommand runs a single word, while Draw runs a whole line of text and
 * blocks in braces, where the order of words counts. The tables give each case a fresh
 * InterpFixture, because a word's effects stay in the layout and would reach the next case. The
 * layout's position and the surface's pen are checked apart, since some words move just one of
 * them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/DrawCommand.h"
#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

TEST(BareWords, PositionsByNumberAndVariable) {
  struct Case {
    std::string word;
    double zoom;
    double x;  // CurrentX afterwards, from 777
    std::string error = "";
  };
  // A number is multiplied by the zoom, and so is a variable's value: $C holds 150, so zoom 2
  // gives 300. $c + 10 gives 160, as case does not count. Letters after a number are dropped
  // without converting anything, so 2.5cm is 2.5. 00 is not taken as a position: it is reported
  // and the old one stays.
  const std::vector<Case> cases = {
      {"1440", 1, 1440},
      {"1440", 2, 2880},
      {"0", 2, 0},
      {"2.5cm", 1, 2.5},
      {"$C", 2, 300},
      {"$c + 10", 1, 160},
      {"$NOPE", 1, 0, "<209>: $NOPE"},  // the empty result is used all the same
      {"1e300", 1, 777},              // beyond any page: left as it was
      {"00", 1, 777, "<205>: 00\r\r<206>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    InterpFixture f;
    f.ctx.Variables.Slots[1] = {"$C", "150"};
    f.layout().ZoomFactor = c.zoom;
    // No word here works out to 777, so a position left alone can be told from one that was set.
    f.layout().CurrentX = 777;
    f.surface.CurrentX = 5;
    ApplyDrawCommand(f.ctx, c.word);
    EXPECT_DOUBLE_EQ(f.layout().CurrentX, c.x);
    EXPECT_EQ(f.surface.CurrentX, 5);  // the next run is placed, not the pen
    std::vector<std::string> expected;
    if (!c.error.empty()) expected.push_back(c.error);
    EXPECT_EQ(f.ErrorTexts(), expected);
  }

  // In the line: a printing word in the block of a position word prints where
  // the text before the block ended, and the text goes on after it; in a
  // block of its own it prints at the position.
  InterpFixture f;
  f.layout().ZoomFactor = 2;
  f.surface.Font.size = 16;
  // Here a character takes 160. The text ab ends at 320, where the page number prints in spite of
  // 1440, and its three characters bring cd to 800. 3000 at zoom 2 then places the last number at
  // 6000, since its block is a separate one.
  f.Draw("ab{1440;PAG}cd{3000}{PAG}");
  const auto prints = f.surface.CallsOf(SurfaceCallKind::Print);
  ASSERT_EQ(prints.size(), 4u) << f.surface.Describe();
  EXPECT_EQ(prints[1].text, " 1 ");
  EXPECT_EQ(prints[1].state.CurrentX, 320);
  EXPECT_EQ(prints[2].text, "cd");
  EXPECT_EQ(prints[2].state.CurrentX, 800);
  EXPECT_EQ(prints[3].state.CurrentX, 6000);
}

// \N and \P move the layout's Y by LineSpacing and put the pen at the result times the zoom: 1000
// + 200 = 1200 gives 1800, 1000 - 200 = 800 gives 1200. LineSpacing then returns to
// DefaultSpacing, but the move itself still uses the old 200. \NP changes just the layout's Y, and
// TOP keeps the spacing and the pen's X.
TEST(BareWords, LineMoves) {
  struct Case {
    std::string word;
    double y, pageX, pageY, spacing;  // afterwards
  };
  // From CurrentY 1000, LineSpacing 200, DefaultSpacing 240, zoom 1.5, pen (50, 60).
  const std::vector<Case> cases = {
      {"\\N", 1200, 99, 1800, 240},
      {"\\n", 1200, 99, 1800, 240},
      {"\\P", 800, 99, 1200, 240},
      {"\\NP", kPageFullY, 50, 60, 200},
      {"TOP", 0, 50, 0, 200},
      {"topofpage", 0, 50, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    InterpFixture f;
    f.layout().CurrentY = 1000;
    f.layout().LineSpacing = 200;
    f.layout().DefaultSpacing = 240;
    f.layout().ZoomFactor = 1.5;
    // Unlike the pen's 50, so a word that mixed up the two positions would show; no line move may
    // change it.
    f.layout().CurrentX = 700;
    f.surface.CurrentX = 50;
    f.surface.CurrentY = 60;
    ApplyDrawCommand(f.ctx, c.word);
    EXPECT_EQ(f.layout().CurrentY, c.y);
    EXPECT_EQ(f.surface.CurrentX, c.pageX);
    EXPECT_EQ(f.surface.CurrentY, c.pageY);
    EXPECT_EQ(f.layout().LineSpacing, c.spacing);
    EXPECT_EQ(f.layout().CurrentX, 700);
  }

  // From an untouched layout a move up goes below zero: nothing stops it at the top of the page.
  InterpFixture top;
  ApplyDrawCommand(top.ctx, "\\P");
  EXPECT_EQ(top.layout().CurrentY, -200);
}

TEST(BareWords, BarcodeModesAngleRegionAndLink) {
  struct Case {
    std::string word;
    int16_t mode;
  };
  // Several words can name one mode, as BAR and b39 do, and case does not count.
  const std::vector<Case> cases = {
      {"BAR", kBarcodeCode39},         {"b39", kBarcodeCode39},         {"B32", kBarcodeCode32},
      {"B128B", kBarcodeCode128B},     {"BEAN128", kBarcodeEan128},     {"BEAN128N", kBarcodeEan128N},
      {"B128C", kBarcodeCode128C},     {"EAN13", kBarcodeEan13},        {"BEAN13", kBarcodeEan13},
      {"EAN8", kBarcodeEan8},          {"BEAN8", kBarcodeEan8},         {"B2OF5BAR", kBarcode25Barre},
      {"B2OF5INT", kBarcode25Interleaved}, {"B2OF5IND", kBarcode25Industrial},
  };
  for (const Case& c : cases) {
    InterpFixture f;
    ApplyDrawCommand(f.ctx, c.word);
    EXPECT_EQ(f.layout().Barcode.BarcodeMode, c.mode) << c.word;
  }

  InterpFixture f;
  BarcodeFields& b = f.layout().Barcode;
  b.DefaultBarWidth = 2;
  for (const char* w : {"EAN13", "VERTICAL", "NOPRINT", "ENDLINK"}) ApplyDrawCommand(f.ctx, w);
  // Set by hand after the first words have run, so that NOBAR and NOLINK below have something to
  // undo.
  b.BarWidth = 3;
  b.BarHeight = 400;
  f.layout().LinkPending = 1;
  EXPECT_EQ(b.TextAngle, 90);
  EXPECT_EQ(f.layout().PrintRegion, 0);
  for (const char* w : {"NOBAR", "VERTBAR", "PRINT", "NOLINK"}) ApplyDrawCommand(f.ctx, w);
  EXPECT_EQ(b.BarcodeMode, kBarcodeNone);
  EXPECT_EQ(b.BarWidth, 2);  // the report's setting again
  EXPECT_EQ(b.BarHeight, 0);
  EXPECT_EQ(b.TextAngle, 180);
  EXPECT_EQ(f.layout().PrintRegion, 1);
  EXPECT_EQ(f.layout().LinkPending, 0);
  // Starts from the 180 that VERTBAR left, so the 90 can come from VERT alone.
  ApplyDrawCommand(f.ctx, "VERT");
  EXPECT_EQ(b.TextAngle, 90);
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(BareWords, PageDateAndTimeWords) {
  struct Case {
    std::string word;
    std::string printed;
    // Without a value there is no total to print, and OFPAG prints a plus sign.
    std::optional<int32_t> pageCount = std::nullopt;
  };
  // Page 3 (offsets -3 and 4); 5 March 2024, 09:05:03.
  const std::vector<Case> cases = {
      {"PAG", " 3 "},
      {"OFPAG", "+"},
      {"OFPAG", " 12 ", 12},
      {"PAGAUX", " 0 "},
      {"PAGAUX_R", " 7 "},
      {"DATE", "05/03/2024"},
      {"TIME", "09:05:03"},
      {"DAY", "5"},
      {"MONTH", "3"},
      {"YEAR", "2024"},
      {"HOUR", "9"},
      {"MINUTE", "5"},
      {"SECOND", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    InterpFixture f;
    f.ctx.Pages.CurrentPage = 3;
    f.ctx.Pages.PageCount = c.pageCount;
    // PAGAUX adds this offset, 3 - 3 = 0, and PAGAUX_R the one below, 3 + 4 = 7.
    f.ctx.Pages.PageOffset = -3;
    f.ctx.Pages.RangePageOffset = 4;
    f.layout().Alignment = 'R';  // printing words take no alignment
    f.surface.CurrentX = 1000;
    f.surface.CurrentY = 60;
    ApplyDrawCommand(f.ctx, c.word);
    // Ends the test unless there is exactly one text, since the next line takes the first call
    // unchecked.
    ASSERT_EQ(f.surface.PrintedTexts(), std::vector<std::string>{c.printed});
    const SurfaceCall call = f.surface.CallsOf(SurfaceCallKind::Print)[0];
    EXPECT_EQ(call.state.CurrentX, 1000);
    EXPECT_EQ(call.state.CurrentY, 60);
    // The layout goes on from the pen, 80 a character with blanks counted: the four characters of
    // " 12 " end at 1320.
    EXPECT_EQ(f.layout().CurrentX, 1000 + 80 * c.printed.size());
  }

  // The blank before a number is the place of its sign: 1 - 3 prints a minus there.
  InterpFixture negative;
  negative.ctx.Pages.CurrentPage = 1;
  negative.ctx.Pages.PageOffset = -3;
  ApplyDrawCommand(negative.ctx, "PAGAUX");
  EXPECT_EQ(negative.surface.PrintedTexts(), std::vector<std::string>{"-2 "});
}

TEST(BareWords, DateAndTimeInTheUsersFormsAndTheFontsCodePage) {
  // Declared before the fixture so that it is destroyed after it, as the context holds just its
  // address.
  kextest::CyrillicFormsClock forms;
  InterpFixture f;
  f.ctx.Time = &forms;
  // Until CS=204 the letter in the time has no place in the font's code page and prints as a
  // question mark; after it the same letter is the single byte F7.
  f.Draw("{DATE;TIME;CS=204;TIME}");
  EXPECT_EQ(f.surface.PrintedTexts(), (std::vector<std::string>{"5.3.2024", "9 ? 05:03", "9 \xF7 05:03"}));
}

TEST(BareWords, PrintingWordsInAHiddenRegionOnlyTakeTheirRoom) {
  InterpFixture f;
  f.ctx.Pages.CurrentPage = 12;
  f.layout().PrintRegion = 0;
  f.layout().ShowNonPrinting = 0;
  f.Draw("{PAG}x");
  EXPECT_EQ(f.surface.CountOf(SurfaceCallKind::Print), 0u);
  // The number's width without its blanks, then the run after it.
  EXPECT_EQ(f.layout().CurrentX, 160 + 80);

  // PrintRegion 0 does not hide the text by itself: ShowNonPrinting keeps the fixture's value
  // here, and the words print.
  InterpFixture shown;
  shown.ctx.Pages.CurrentPage = 12;
  shown.layout().PrintRegion = 0;
  shown.Draw("{PAG}x");
  EXPECT_EQ(shown.surface.PrintedTexts(), (std::vector<std::string>{" 12 ", "x"}));
}

TEST(BareWords, ShowPosition) {
  InterpFixture f;
  // Turning the interpreter's errors off must not silence this box, which answers a request.
  f.ctx.ShowInterpreterErrors = 'N';
  f.surface.CurrentX = 1234.5;
  f.surface.CurrentY = 400;
  ApplyDrawCommand(f.ctx, "showpos");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "X: 1234.5 / Y: 400");
  EXPECT_EQ(f.boxes.shown[0].title, "Current position");
  EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Information);
}

}  // namespace
