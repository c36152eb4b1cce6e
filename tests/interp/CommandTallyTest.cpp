#include "interp/CommandTally.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "interp/DrawCommand.h"
#include "interp/MaskedLines.h"

namespace kex {
namespace {

// Every key and word a command begins with, in capitals and in small
// letters, alone in a block and after others: the tally says what a
// command of it may set, or that the runs after it must be read.
TEST(CommandTally, EveryCommandWordTellsWhatItMaySet) {
  size_t words = 0;
  ForEachCommandWord([&](std::string_view word, const LineStateChange& change) {
    if (!std::isalpha(static_cast<unsigned char>(word[0]))) return;
    ++words;
    std::string small(word);
    for (char& c : small) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string value = word.back() == '=' ? "1" : "";
    for (const std::string& line : {"{" + std::string(word) + value + "}", "{B=1;" + small + value + "}x{\\N}"}) {
      SCOPED_TRACE(line);
      CommandTally tally('{', '}');
      tally.Line(line);
      EXPECT_EQ(tally.Fields() & change.fields, change.fields);
      EXPECT_EQ(tally.Irregular(), change.kind == LineStateChange::Follower);
    }
  });
  EXPECT_GT(words, 100u);
}

// The largest font size data lines set, and whether one may draw below the
// cell of its line's text, are told alike line by line and from the masks
// of many lines at once, wherever the line stands among them.
TEST(CommandTally, TellsTheLargestSizeAndWhatMayDrawBelowALine) {
  const struct {
    const char* what;
    std::string line;
    double size;
    bool reaches;
  } cases[] = {
      {"sizes among other keys", "{S=9}{100}a{F=arial;S=14;B=1}b{s=12.5}{\\N}", 14, false},
      {"a size of a fraction", "{S=9}{s=30.5}{100}a{\\N}", 30.5, false},
      {"a size no font takes", "{S=99999}{S=20}{100}a{\\N}", 20, false},
      {"a page break after the line's end", "{S=9}{100}a{\\N}{\\NP}", 9, false},
      {"a spacing after the line's end", "{100}a{\\N}{SPACING=300;S=11}", 11, false},
      {"a picture", "{PIC=p.bmp,0,0,100,100}{100}a{\\N}", 0, true},
      {"a box", "{100}a{BOX=0,0,100,900}{\\N}", 0, true},
      {"a filled box", "{100}a{boxf=0,0,100,900}{\\N}", 0, true},
      {"a circle", "{CIRCLE=100,100,50}{\\N}", 0, true},
      {"a line", "{ANYLINE=0,0,100,900}{\\N}", 0, true},
      {"a place of its own", "{XY=100,900}a{\\N}", 0, true},
      {"a chart", "{BUILDGRAPH=,0}{\\N}", 0, true},
      {"text after a move", "{100}a{\\N}b{\\N}", 0, true},
      {"a move up", "{100}a{\\P}b{\\N}", 0, true},
      {"an upright barcode", "{VERT;EAN8}{100}1234567{NOBAR}{\\N}", 0, true},
  };
  const std::string filler = "{100}Row{\\N}\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CommandTally byLine('{', '}');
    byLine.Line(c.line);
    EXPECT_EQ(byLine.MostSize(), c.size);
    EXPECT_EQ(byLine.Reaches(), c.reaches);
    // Among plain lines, at each place in a block of 64 bytes.
    for (size_t before = 0; before < 8; ++before) {
      std::string text;
      for (size_t k = 0; k < before; ++k) text += filler;
      text += c.line + "\r\n";
      while (text.size() < 512) text += filler;
      CommandTally masked('{', '}');
      TakeMaskedLfLines<'=', true>(
          text, '{', '}', [](const char*, const char*, const MaskedText&) { return true; },
          [](const char*) { return true; }, &masked);
      EXPECT_EQ(masked.MostSize(), c.size) << before;
      EXPECT_EQ(masked.Reaches(), c.reaches) << before;
    }
  }
}

}  // namespace
}  // namespace kex
