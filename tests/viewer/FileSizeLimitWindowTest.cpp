// The window under a file-size limit set as a user's shell sets it, the
// signal left at its default: a write past the limit fails as a write. A
// report too large to prepare is refused with the cause and the report
// shown stays; a save of the marks past the limit leaves the report as it
// was, says why, and the marks stay with the window.
#include "CanvasWindowFixture.h"
#include "platform/qt/Encoding.h"

using namespace kex;
using namespace kextest;

TEST_F(CanvasWindow, UnderAFileSizeLimitALoadOrASaveFailsAndSaysWhy) {
  std::string text = "[HEADER]\r\n[DATA]\r\n";
  for (int line = 1; line <= 2000; ++line) text += "Line " + std::to_string(line) + " of a long report{\\N}\r\n";
  const std::string big = dir / "big.kex";
  kextest::WriteFile(big, text);
  rpg_01& w = Open();
  const std::string shown = ToCp1252(w.windowTitle());
  {
    kextest::FileSizeLimit limit(8 << 10);
    boxes.shown.clear();
    w.LoadReport(big);
  }
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].text.find("File too large"), std::string::npos) << boxes.shown[0].text;
  EXPECT_EQ(ToCp1252(w.windowTitle()), shown);

  Tool(kCheckButton);
  Click({200, 100});
  ASSERT_TRUE(w.AnnotationsChanged());
  {
    kextest::FileSizeLimit limit(1024);
    boxes.shown.clear();
    boxes.answers = {BoxAnswer::Cancel};
    EXPECT_FALSE(w.ExitViewer());
  }
  ASSERT_FALSE(boxes.shown.empty());
  EXPECT_NE(boxes.shown[0].text.find("File too large"), std::string::npos) << boxes.shown[0].text;
  EXPECT_EQ(kextest::ReadFile(report), TwoPageReport());
  EXPECT_TRUE(w.AnnotationsChanged());
  EXPECT_EQ(CountKind(kCheckKind), 1);
}
