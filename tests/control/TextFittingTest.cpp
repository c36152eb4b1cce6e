// Measuring, wrapping, justifying and fitting text, on the measuring box
// (no printer is installed here) with the Liberation fonts.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Numbers.h"
#include "control/ControlFixture.h"

namespace {

using kex::Variant;
using kextest::ControlFixture;

struct Fit : ControlFixture {
  double Width(const std::string& text, double size = 10, int bold = 0, const std::string& font = "Arial") {
    Variant t = text, f = font, s = size, b = bold;
    double w = 0;
    kex->TextWidth(t, f, s, b).ToNumber(w);
    return w;
  }
  Variant Wrap(Variant& text, double max, int line, int bold = 0) {
    Variant m = max, f = "Arial", s = 10, b = bold, l = line;
    return kex->WordWrap(text, m, f, s, b, l);
  }
  Variant Wrap(const std::string& text, double max, int line) {
    Variant t = text;
    return Wrap(t, max, line);
  }
  Variant Stretch(Variant& text, double max, Variant& open, Variant& close, Variant bold = 0) {
    Variant m = max, f = "Arial", s = 10;
    return kex->Stretch(text, m, f, s, bold, open, close);
  }
  Variant Force(const std::string& text, double max) {
    Variant t = text, m = max, f = "Arial", b = 0;
    return kex->ForceToFit(t, m, f, b);
  }
};

TEST(TextFitting, WidthAndHeightMeasureInTheFontAndBoldOnlyForOne) {
  Fit f;
  const double regular = f.Width("Hello world");
  EXPECT_GT(regular, 500);
  EXPECT_LT(regular, 1500);
  EXPECT_GT(f.Width("Hello world", 20), 1.8 * regular);
  EXPECT_GT(f.Width("Hello world", 10, 1), regular);
  EXPECT_EQ(f.Width("Hello world", 10, -1), regular);  // a boolean true measures regular
  Variant t = "Hello", font = "Arial", size = 10, bold = 0;
  double height = 0;
  ASSERT_TRUE(f.kex->TextHeight(t, font, size, bold).ToNumber(height));
  EXPECT_GT(height, 150);
  EXPECT_LT(height, 400);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);

  Variant bad = "ten";
  EXPECT_TRUE(f.kex->TextWidth(t, font, bad, bold).IsEmpty());
  EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed);
}

// A size no page's font takes is refused as one that is no number is, by
// every method that takes a size: past the largest size each measured as
// the largest, past single precision or below 0 as a sliver, with a
// response of done. The largest size itself is measured.
TEST(TextFitting, ASizeNoFontTakesIsRefused) {
  Fit f;
  EXPECT_GT(f.Width("Hello", 2160), 1.05 * f.Width("Hello", 2000));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
  for (const double size : {3.5e38, 1e39, 1e300, 1e38, 2161.0, 2200.0, -1.0, -3.5e38, 0.0}) {
    SCOPED_TRACE(size);
    Variant text = "Hello world", font = "Arial", given = size, bold = 0, max = 5000, line = 0, open = "", close = "";
    const auto refused = [&](const Variant& result, const char* method) {
      EXPECT_TRUE(result.IsEmpty()) << method << " " << result.Text();
      EXPECT_EQ(f.ResponseCode(), kex::kResponseFailed) << method;
      EXPECT_NE(f.kex->LastError().find(std::string(method) + ": the font size " + given.Text()), std::string::npos)
          << f.kex->LastError();
    };
    refused(f.kex->TextWidth(text, font, given, bold), "TextWidth");
    refused(f.kex->TextHeight(text, font, given, bold), "TextHeight");
    refused(f.kex->WordWrap(text, max, font, given, bold, line), "WordWrap");
    refused(f.kex->Stretch(text, max, font, given, bold, open, close), "Stretch");
  }
}

TEST(TextFitting, WordWrapGivesLinesAndTheirCount) {
  Fit f;
  const double oneWord = f.Width(" alpha") + 1;  // "alpha beta" does not fit
  struct Case {
    std::string text;
    double max;
    int line;
    Variant expected;
  } cases[] = {
      {"alpha beta", oneWord, 0, 2},
      {"alpha beta", oneWord, 1, "alpha"},
      {"alpha beta", oneWord, 2, "beta"},
      {"alpha beta", oneWord, 3, ""},
      {"alpha beta", 100000, 0, 1},
      {"alpha beta", 100000, 1, "alpha beta"},
      {"", 1000, 0, 0},
      {"", 1000, 1, ""},
      {"alpha beta", oneWord, 51, ""},  // no such line: empty
      {"alpha beta", oneWord, -1, ""},
      // Blanks that do not fit on the last line make one more, empty line.
      {"alpha" + std::string(3, ' '), oneWord, 0, 2},
      {"alpha" + std::string(3, ' '), oneWord, 2, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(f.Wrap(c.text, c.max, c.line), c.expected) << c.text << " line " << c.line;
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
}

TEST(TextFitting, WordWrapCutsAWordWiderThanTheLine) {
  Fit f;
  const std::string word = "abcdefghijklmnopqrstuvwxyz";
  const double max = f.Width("abcdefgh") + 1;
  const std::string first = f.Wrap(word, max, 1).Text();
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.back(), '-');
  const std::string head = first.substr(0, first.size() - 1);
  EXPECT_EQ(word.compare(0, head.size(), head), 0);
  EXPECT_LE(f.Width(head), max);
  EXPECT_GT(f.Width(word.substr(0, head.size() + 1)), max);
  // The rest goes on the next lines, cut again.
  std::string joined;
  double lines = 0;
  f.Wrap(word, max, 0).ToNumber(lines);
  for (int i = 1; i <= lines; ++i) {
    std::string l = f.Wrap(word, max, i).Text();
    if (!l.empty() && l.back() == '-') l.pop_back();
    joined += l;
  }
  EXPECT_EQ(joined, word);

  // A word that fits only without its leading blank is placed letter by
  // letter: the line ends in "-" and the next word starts a new line.
  const double exact = f.Width("alpha") + 0.5;
  EXPECT_EQ(f.Wrap("alpha beta", exact, 1), Variant("alpha-"));
}

TEST(TextFitting, WordWrapKeepsTheLineBreakAndStopsAfterFiftyLines) {
  Fit f;
  Variant text = std::string("alpha\r\nbeta");
  EXPECT_EQ(f.Wrap(text, 100000, 1), Variant(std::string("alpha\0 beta", 11)));
  EXPECT_EQ(text, Variant(std::string("alpha\0 beta", 11)));

  std::string many;
  for (int i = 0; i < 60; ++i) many += "word ";
  const double oneWord = f.Width(" word") + 1;
  EXPECT_EQ(f.Wrap(many, oneWord, 10), Variant("word"));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
  EXPECT_EQ(f.Wrap(many, oneWord, 0), Variant(""));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseTooManyLines);
  // Narrower than any character: empty lines until the limit.
  f.kex->Response = Variant();
  EXPECT_EQ(f.Wrap("abc", 1, 3), Variant(""));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
  EXPECT_EQ(f.Wrap("abc", 1, 0), Variant(""));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseTooManyLines);
}

TEST(TextFitting, StretchEndsTheLineAtTheWidthWithATabCommand) {
  Fit f;
  Variant text = "  alpha beta ", open, close;
  const double max = 3000;
  const std::string result = f.Stretch(text, max, open, close).Text();
  EXPECT_EQ(open, Variant("{"));
  EXPECT_EQ(close, Variant("}"));
  ASSERT_EQ(result.rfind("alpha{Tab=", 0), 0u) << result;
  ASSERT_TRUE(result.ends_with("}beta")) << result;
  EXPECT_EQ(text, Variant(result));
  const double gap = kex::NumberFromText(result.substr(10));
  EXPECT_NEAR(gap, max - f.Width("alpha") - f.Width("beta"), 1.0);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);

  // Three words: the first gap takes the rest, the second stays blanks.
  Variant three = "a b c", o = "[", c = "]";
  const std::string r3 = f.Stretch(three, max, o, c).Text();
  EXPECT_EQ(r3.rfind("a[Tab=", 0), 0u) << r3;
  EXPECT_NE(r3.find("]b "), std::string::npos) << r3;
  EXPECT_TRUE(r3.ends_with(" c")) << r3;
  EXPECT_LE(f.Width(r3.substr(0, 1) + r3.substr(r3.find(']') + 1)), max);
}

TEST(TextFitting, StretchOutcomes) {
  Fit f;
  Variant open, close;
  Variant wide = "alpha beta";
  EXPECT_EQ(f.Stretch(wide, 100, open, close), Variant("alpha beta"));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseAlreadyWide);

  f.kex->Response = Variant();
  Variant blank = "   ";
  EXPECT_TRUE(f.Stretch(blank, 1000, open, close).IsEmpty());
  EXPECT_EQ(f.ResponseCode(), kex::kResponseEmptyText);

  f.kex->Response = Variant();
  Variant word = std::string("word\0", 5);
  EXPECT_EQ(f.Stretch(word, 5000, open, close), Variant("word"));
  EXPECT_EQ(word, Variant("word"));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);

  // Bold for any value but 0: wider than regular, so it no longer fits.
  Variant boldText = "alpha beta";
  const double between = (f.Width("alpha beta") + f.Width("alpha beta", 10, 1)) / 2;
  f.Stretch(boldText, between, open, close, -1);
  EXPECT_EQ(f.ResponseCode(), kex::kResponseAlreadyWide);
}

TEST(TextFitting, ForceToFitFindsTheLargestSizeThatFits) {
  Fit f;
  const std::string text = "Quarterly report";
  const double max = 4000;
  double size = 0;
  ASSERT_TRUE(f.Force(text, max).ToNumber(size));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseDone);
  EXPECT_GT(size, 5);
  EXPECT_LE(f.Width(text, size), max);
  EXPECT_GT(f.Width(text, size + 1), max);

  EXPECT_EQ(f.Force(text, 10), Variant(1));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseTooWide);
  EXPECT_EQ(f.Force(".", 100000), Variant(1));
  EXPECT_EQ(f.ResponseCode(), kex::kResponseSizeLimit);
}

}  // namespace
