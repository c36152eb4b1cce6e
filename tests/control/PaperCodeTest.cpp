// Paper texts to paper codes, and the page sizes the printer is given.
#include <gtest/gtest.h>

#include <QSizeF>
#include <algorithm>

#include "common/PaperTable.h"
#include "control/PaperSelection.h"

namespace {

TEST(PaperCode, TextsAreComparedWholeWithoutBlanksOrCase) {
  struct Case {
    const char* text;
    int32_t expected;  // -1: unchanged
  } cases[] = {
      {" a 4 ", 9},     {"Envelope #10", 20}, {"envelope 10", 20}, {"JIS B4", 12}, {"11 x 17", 17},
      {"119", 119},     {"MyCustomForm", 133}, {"9", 9},           {"B5", -1},     {"A4,2", -1},
      {"09", -1},       {"9.0", -1},          {"+9", -1},          {"", -1},       {"unknown", -1},
  };
  for (const Case& c : cases) {
    int32_t code = -1;
    kex::LookUpPaperCode(c.text, code);
    EXPECT_EQ(code, c.expected) << c.text;
  }
}

// The paper of a code is the page the window shows for it: a standard
// size of the same name but another size (the PRC and C to E sheets) is not.
TEST(PaperCode, EveryCodeHasThePageSizeOfItsPaper) {
  for (int32_t code = 1; code <= 133; ++code) {
    const std::optional<QPageSize> size = kex::PageSizeOfCode(code);
    ASSERT_TRUE(size.has_value()) << code;
    const auto paper = kex::LookUpPaper(std::to_string(code));
    ASSERT_TRUE(paper.has_value()) << code;
    const QSizeF points = size->size(QPageSize::Point);
    EXPECT_NEAR(std::min(points.width(), points.height()), std::min(paper->width, paper->length) / 20.0, 1) << code;
    EXPECT_NEAR(std::max(points.width(), points.height()), std::max(paper->width, paper->length) / 20.0, 1) << code;
  }
  EXPECT_FALSE(kex::PageSizeOfCode(134).has_value());
  EXPECT_EQ(kex::PageSizeOfCode(9)->id(), QPageSize::A4);
  EXPECT_EQ(kex::PageSizeOfCode(1)->id(), QPageSize::Letter);
  const QSizeF custom = kex::PageSizeOfCode(133)->size(QPageSize::Millimeter);
  EXPECT_NEAR(custom.width(), 214, 0.5);
  EXPECT_NEAR(custom.height(), 216, 0.5);
}

}  // namespace
