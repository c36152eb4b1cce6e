/*
 * Checks how a paper's name or code becomes a page size, and which paper a report gets in the end.
 * SetPaperSize and ChooseReportPaper hand back width, length and code through their reference
 * arguments, so the tests set these first and compare them afterwards. Sizes count 1440 to the
 * inch: 11X17 is 15840 by 24480.
 */
#include <gtest/gtest.h>

#include "common/PaperTable.h"

using namespace kex;

TEST(SetPaperSize, Table) {
  // Letter case and anything after a comma are ignored, and a text of digits is taken as the code
  // itself, so "9" and "a4, anything" both give A4.
  struct Case {
    const char* paper;
    int32_t code, width, length;
  } cases[] = {
      {"A4", 9, 11900, 16840},          {"a4, anything", 9, 11900, 16840},
      {"envelope #10", 20, 5935, 13680}, {"Envelope10", 20, 5935, 13680},
      {"JIS B4", 12, 14570, 20636},      {"B5", 13, 10318, 14570},
      {"11X17", 17, 15840, 24480},       {"119", 119, 15840, 24480},
      {"9", 9, 11900, 16840},            {"ARCHE", 129, 51840, 69120},
      {"12x11", 90, 17286, 15846},       {"LEDGER", 4, 24480, 15840},
  };
  for (const auto& c : cases) {
    double w = 1, l = 2;
    int32_t code = 3;
    SetPaperSize(c.paper, w, l, code);
    EXPECT_EQ(code, c.code) << c.paper;
    EXPECT_EQ(w, c.width) << c.paper;
    EXPECT_EQ(l, c.length) << c.paper;
  }
}

TEST(SetPaperSize, NoMatchChangesNothing) {
  for (const char* paper : {"(CUSTOM)", "", "09", "9.0", "A\t4", "NOSUCHPAPER", "134"}) {
    // Start values that differ from each other make any stray write visible. A code has to be
    // written plainly: "09" and "9.0" do not stand for 9.
    double w = 1, l = 2;
    int32_t code = 3;
    SetPaperSize(paper, w, l, code);
    EXPECT_EQ(w, 1) << paper;
    EXPECT_EQ(l, 2) << paper;
    EXPECT_EQ(code, 3) << paper;
  }
}

TEST(ChooseReportPaper, ANamedPaperThenTheReportsOwnSizeThenTheDefault) {
  struct Case {
    const char* paper;
    double ownWidth, ownLength;
    const char* defaultPaper;
    double width, length;
    int32_t code;
  } cases[] = {
      {"Letter", 8000, 5000, "A4", 12240, 15840, 1},
      {"(custom)", 8000, 5000, "A4", 8000, 5000, 0},
      {"A4 Portrait", 8000, 5000, "A4", 8000, 5000, 0},  // a name no entry has
      {"A4 Portrait", 0, 0, "A4", 11900, 16840, 9},
      {"", 8000, 0, "Legal", 12240, 20160, 5},
      {"", -8000, 5000, "Legal", 12240, 20160, 5},
      // Sides no page has: the default paper for both.
      {"(custom)", 719, 5000, "A4", 11900, 16840, 9},
      {"(custom)", 40000000, 30000000, "A4", 11900, 16840, 9},
      {"(custom)", 720, 69120, "A4", 720, 69120, 0},
      {"nonsense", 0, 0, "no such default", 11900, 16840, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper);
    // The report's own size goes in through the same variables that bring the chosen size out.
    // Code 0 remains where that own size is used. One unusable side discards both: 719 by 5000
    // becomes A4, while 720 by 69120 is kept.
    double w = c.ownWidth, l = c.ownLength;
    int32_t code = 0;
    ChooseReportPaper(c.paper, c.defaultPaper, w, l, code);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(l, c.length);
    EXPECT_EQ(code, c.code);
  }
}

// Every paper the table names is a page the window shows and paper takes.
TEST(ChooseReportPaper, EveryPaperOfTheTableIsAPage) {
  // Codes must run from 1 to kPaperEntries without a gap, as the ASSERT stops at the first one
  // that finds no paper.
  for (int code = 1; code <= kPaperEntries; ++code) {
    const auto paper = LookUpPaper(std::to_string(code));
    ASSERT_TRUE(paper) << code;
    EXPECT_TRUE(IsPageSide(paper->width) && IsPageSide(paper->length)) << code;
  }
}
