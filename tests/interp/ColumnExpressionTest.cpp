/*
 * Turns column arguments into text and checks both the result and the error boxes raised on the
 * way, then how the answer to such a box silences later ones. Each case gets a fresh
 * InterpFixture, so variables, recorded boxes and the silencing flag do not carry over. The
 * expected error lists are compared whole, which means an empty list proves that no box came up.
 */
#include "interp/ColumnExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/InterpFixture.h"
#include "interp/ReportErrors.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

// The slot number is used as the index just as given, and a name already in that slot is replaced.
void SetVariable(InterpreterContext& ctx, int slot, const std::string& name, const std::string& value) {
  ctx.Variables.Slots[static_cast<size_t>(slot)] = {name, value};
}

TEST(EvaluateColumnExpression, NumbersVariablesAndArithmetic) {
  struct Case {
    std::string argument;
    std::string result;
    std::vector<std::string> errors;
  };
  // $C is 150 throughout, hence 37.5 for a division by 4. Times 1e308 it would be 1.5e310, past
  // the range of a double; like a division by zero, that gives an empty result without a box.
  const std::vector<Case> cases = {
      {"$C", "150", {}},
      {"$c", "150", {}},
      {"$C + 10", "160", {}},
      {"$C - 200", "-50", {}},
      {"$C * 2", "300", {}},
      {"$C / 3", "50", {}},
      {"$C / 4", "37.5", {}},
      {"$C + abc", "150", {}},
      {"$C % 10", "", {"Error specifying column"}},
      // Two blanks before the operator make four fields: no lookup at all.
      {"$C  + 10", "", {"<209>: $C  + 10"}},
      {"250", "250", {}},
      {"12abc", "12", {}},
      {" 250 ", "250", {}},
      // 0 is no number here: it is looked up as a name.
      {"0", "", {"<209>: 0"}},
      {"$Q", "", {"<209>: $Q"}},
      // An unknown name counts as 0 in a calculation, and is reported.
      {"$Q + 5", "5", {"<209>: $Q + 5"}},
      {"$Q % 5", "", {"Error specifying column", "<209>: $Q % 5"}},
      // A value that is no number counts as 0.
      {"$T + 1", "1", {}},
      {"$T", "abc", {}},
      {"$C / 0", "", {}},
      {"$C * 1e308", "", {}},
      {"$FAR", "", {"<209>: $FAR"}},
      {"", "", {"<209>"}},
      {"$C + 1 + 2", "", {"<209>: $C + 1 + 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    InterpFixture f;
    SetVariable(f.ctx, 1, "$T", "abc");
    SetVariable(f.ctx, 2, "$C", "150");
    SetVariable(f.ctx, 3, "$C", "999");          // the first slot wins
    SetVariable(f.ctx, 101, "$FAR", "700");      // beyond the slots looked at
    EXPECT_EQ(EvaluateColumnExpression(f.ctx, c.argument), c.result);
    EXPECT_EQ(f.ErrorTexts(), c.errors);
  }
}

TEST(ShowReportError, YesNoBoxWithTheQuestionAndTheProgramTitle) {
  InterpFixture f;
  ShowReportError(f.ctx, "Bad thing");
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "Bad thing\r\r<208>");
  EXPECT_EQ(f.boxes.shown[0].title, kProgramTitle);
  EXPECT_EQ(f.boxes.shown[0].icon, BoxIcon::Critical);
  EXPECT_EQ(f.boxes.shown[0].buttons, BoxButtons::YesNo);
}

TEST(ShowReportError, YesSilencesTheBoxesUntilTheNextLoad) {
  InterpFixture f;
  // The answers are used up in order: No after FIRST lets SECOND still report, Yes after SECOND
  // keeps THIRD, FOURTH and the failed lookup of $NOWHERE quiet.
  f.boxes.answers = {BoxAnswer::No, BoxAnswer::Yes};
  f.Draw("{FIRST=1;SECOND=1;THIRD=1}");
  f.Draw("{FOURTH=1}");
  EvaluateColumnExpression(f.ctx, "$NOWHERE");
  EXPECT_EQ(f.ErrorTexts(), (std::vector<std::string>{"<205>: FIRST=1\r\r<206>",
                                                      "<205>: SECOND=1\r\r<206>"}));
  EXPECT_EQ(f.ctx.ShowInterpreterErrors, 'N');

  ResetLayoutForLoad(f.ctx);
  EXPECT_EQ(f.ctx.ShowInterpreterErrors, 'Y');
  f.Draw("{FIFTH=1}");
  // The recorded boxes are not cleared by the load, so two from before and one new make three.
  ASSERT_EQ(f.boxes.shown.size(), 3u);
  EXPECT_EQ(f.ErrorTexts().back(), "<205>: FIFTH=1\r\r<206>");
}

}  // namespace
