#include "interp/MaskedLines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "interp/LineMasks.h"
#include "interp/MeasureReportLine.h"

namespace kex {
namespace {

// Lines made of the pieces a report's plain and not so plain lines are
// made of, joined by the line ends a report may hold.
// With `wellFormed`, lines of a generated report's kind and a few other
// lines of whole blocks only.
std::string RandomText(std::mt19937& random, size_t lines, bool lineEndsOnly, bool wellFormed = false) {
  static const std::vector<std::string> pieces = {
      "{", "}", ";", " ", "\\N", "\\n", "\\NP", "\\P", "\\", "N", "n", "S=9", "SPACING=300", "TOP", "XY=1,700",
      "PAGE=4", "CS=128", "CHECK=1", "TNOTE=1", "Font=Topaz", "text", "Region 7", "\x96", ":", "[", "=", "<", ">",
      "{S=9}", "{B=1;I=0}", "{ }", "{;}", "{\\N}", "{\\N}", "{\\N}", "{\\n}", "{100}", "{3000}", "{ \\N}",
      "<\\N>", "{\\N }", "END_OF_FILE", "ST=0", "UL=1", "COPY=x", "\\T", "{ST=1}", "{F=Tahoma;ST=0}"};
  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    // Mostly lines like a generated report's, long enough to cross blocks.
    if (wellFormed) {
      static const std::vector<std::string> others = {"{\\NP}", "{SPACING=300}{\\N}", "{ \\N}", "{S=9}text{\\n}",
                                                      "Total{\\N}{\\N}", "{F=Topaz;B=1}{3000}x{\\N}"};
      // Dense lines turn through fonts with keys of two letters.
      text += random() % 10 == 0 ? others[random() % others.size()]
              : random() % 2 == 0
                  ? "{F=Tahoma;S=10;B=1;I=1;U=0;ST=0}{100}Region " + std::to_string(random() % 17) +
                        "{F=Verdana;S=11;ST=1}{3000}x{\\N}"
                  : "{S=9}{100}Region " + std::to_string(random() % 17) + "{3000}Product " +
                        std::to_string(random()) + "{7000}1{9000}2.00{\\N}";
    } else if (random() % 3 == 0) {
      text += "{S=9}{100}Region " + std::to_string(random() % 17) + "{3000}Product " + std::to_string(random()) +
              "{7000}1{9000}2.00{\\N}";
    } else {
      const size_t n = random() % (i % 7 == 0 ? 60 : 14);
      for (size_t k = 0; k < n; ++k) text += pieces[random() % pieces.size()];
    }
    const unsigned end = random() % 20;
    text += end == 0 ? "\n" : end == 1 && !lineEndsOnly ? "\r" : "\r\n";
  }
  return text;
}

TEST(MaskedLines, EveryWidthMasksBlocksAlike) {
  std::mt19937 random(20261215);
  std::string text(64 * 200, ' ');
  for (char& c : text) c = static_cast<char>(random() % 3 == 0 ? random() : "{};\\ nN\r\n=aZ|c"[random() % 15]);
  std::vector<BlockMasks> narrow(200), other(200);
  MaskBlocksWith(MaskWidth::Narrow, text.data(), 200, '{', '}', '=', narrow.data());
  for (const MaskWidth width : {MaskWidth::Wide, MaskWidth::Widest}) {
    if (!CanMaskBlocksWith(width)) continue;
    MaskBlocksWith(width, text.data(), 200, '{', '}', '=', other.data());
    for (size_t j = 0; j < 200; ++j)
      ASSERT_EQ(std::memcmp(&narrow[j], &other[j], sizeof(BlockMasks)), 0) << static_cast<int>(width) << " " << j;
  }
}

// The lines and marks TakeMaskedLfLines gives are TakeLfLines'; the masks
// cut for a line are those MaskLine makes of it, and a line told plain by
// its masks alone is one IsPlainNewLine tells plain, as are most of the
// plain ones.
TEST(MaskedLines, LinesMasksAndPlainNewLinesAsEachLineAlone) {
  std::mt19937 random(20261216);
  size_t plain = 0, toldByMasks = 0, plainDense = 0, toldDense = 0;
  for (int round = 0; round < 80; ++round) {
    // Every other text well formed: there lines of a generated report's
    // kind are all told plain by their masks alone.
    const bool wellFormed = round % 2 == 1, lineEndsOnly = round % 4 != 0 || wellFormed;
    const std::string text = RandomText(random, 40 + random() % 400, lineEndsOnly, wellFormed);
    const char open = round % 5 == 0 ? '<' : '{', close = round % 5 == 0 ? '>' : '}';
    // A text beginning anywhere in a line's bytes, as a reader's buffer may.
    const size_t from = round % 3 == 0 ? random() % 50 : 0;
    const std::string_view view = std::string_view(text).substr(from);
    std::vector<std::string_view> expected, got;
    std::vector<const char*> expectedMarks, gotMarks;
    const size_t taken = TakeLfLines<'='>(
        view,
        [&](const char* b, const char* e) {
          expected.emplace_back(b, static_cast<size_t>(e - b));
          return true;
        },
        [&](const char* at) {
          expectedMarks.push_back(at);
          return true;
        });
    const size_t maskedTaken = TakeMaskedLfLines<'='>(
        view, open, close,
        [&](const char* b, const char* e, const MaskedText& masked) {
          const std::string_view line(b, static_cast<size_t>(e - b));
          got.push_back(line);
          for (const std::string_view part : {line, TrimmedView(line), line.substr(std::min<size_t>(line.size(), 3))}) {
            SCOPED_TRACE(std::string(part));
            LineMasks cut{}, made{};
            if (masked.Cut(part, cut)) {
              MaskLine(part, open, close, made);
              for (size_t k = 0; k < (part.size() + 63) / 64; ++k) {
                EXPECT_EQ(cut.opens[k], made.opens[k]);
                EXPECT_EQ(cut.closes[k], made.closes[k]);
                EXPECT_EQ(cut.semicolons[k], made.semicolons[k]);
                EXPECT_EQ(cut.words[k], made.words[k]);
              }
            }
            const bool isPlain = IsPlainNewLine(part, open, close);
            EXPECT_EQ(IsPlainNewLine(part, open, close, &masked), isPlain);
            const bool toldPlain = masked.PlainNewLine(part);
            if (toldPlain) EXPECT_TRUE(isPlain);
            // Commands of two letters looked at one by one where the masks stop.
            const bool toldByWords = masked.PlainNewLine(part, BeginsNoLayoutWord);
            if (toldByWords) EXPECT_TRUE(isPlain);
            EXPECT_TRUE(toldByWords || !toldPlain);
            // Every line of a generated report's kind where blocks hold all
            // of it, in a text beginning where a line begins.
            if (wellFormed && from == 0 && part.data() == line.data() && part.size() == line.size() &&
                line.rfind("{S=9}{100}Region", 0) == 0 &&
                static_cast<size_t>(e - view.data()) < view.size() / 64 * 64) {
              plain += isPlain;
              toldByMasks += toldPlain;
            }
            if (wellFormed && from == 0 && part.data() == line.data() && part.size() == line.size() &&
                line.rfind("{F=Tahoma;", 0) == 0 && static_cast<size_t>(e - view.data()) < view.size() / 64 * 64) {
              plainDense += isPlain;
              toldDense += toldByWords;
            }
          }
          return true;
        },
        [&](const char* at) {
          gotMarks.push_back(at);
          return true;
        });
    ASSERT_EQ(maskedTaken, taken);
    ASSERT_EQ(got, expected);
    ASSERT_EQ(gotMarks, expectedMarks);
    // Told only of the marks after two letters, the walk takes the same lines.
    std::vector<const char*> afterLetters, heard;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (const char* at : expectedMarks)
      if (at - view.data() >= 2 && letter(at[-1]) && letter(at[-2])) afterLetters.push_back(at);
    size_t lines = 0;
    const size_t takenAfterLetters = TakeMaskedLfLines<'=', true>(
        view, open, close,
        [&](const char*, const char*, const MaskedText&) {
          ++lines;
          return true;
        },
        [&](const char* at) {
          heard.push_back(at);
          return true;
        });
    ASSERT_EQ(takenAfterLetters, taken);
    ASSERT_EQ(lines, expected.size());
    ASSERT_TRUE(heard == afterLetters) << heard.size() << " marks heard, not " << afterLetters.size();
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(plain, 1000u);
  EXPECT_EQ(toldByMasks, plain);
  EXPECT_GT(plainDense, 1000u);
  EXPECT_EQ(toldDense, plainDense);
}

// A line is read to its end, wherever a block of 64 bytes ends: one that
// leaves a block open, or whose new line stands across blocks.
TEST(MaskedLines, LinesAcrossEveryBlockEnd) {
  const std::vector<std::string> shapes = {"{\\N}{", "{\\N}{B=1 ", "{\\N}", "{\\N}{\\N}", "{ \\N}", "{B=1;\\N}x",
                                           "{ST=0}{\\N}", "{ST=0}{\\N}{ST=0", "{TOP=1;ST=0}{\\N}"};
  for (size_t pad = 0; pad < 140; ++pad) {
    for (const std::string& shape : shapes) {
      const std::string line = std::string(pad, 'x') + shape;
      const std::string text = "{S=9}" + line + "\r\n{S=9}{100}a{\\N}\r\n" + std::string(200, 'y') + "\r\n";
      TakeMaskedLfLines<'='>(
          text, '{', '}',
          [&](const char* b, const char* e, const MaskedText& masked) {
            const std::string_view l(b, static_cast<size_t>(e - b));
            EXPECT_EQ(IsPlainNewLine(TrimmedView(l), '{', '}', &masked), IsPlainNewLine(TrimmedView(l), '{', '}')) << l;
            if (masked.PlainNewLine(l)) EXPECT_TRUE(IsPlainNewLine(l, '{', '}')) << l;
            if (masked.PlainNewLine(l, BeginsNoLayoutWord)) EXPECT_TRUE(IsPlainNewLine(l, '{', '}')) << l;
            return true;
          },
          [](const char*) { return true; });
    }
  }
}

}  // namespace
}  // namespace kex
