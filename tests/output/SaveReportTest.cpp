#include <gtest/gtest.h>

#include "document/PackFile.h"
#include "output/OutputFixture.h"
#include "output/SaveReport.h"

using namespace kex;
using kextest::OutputFixture;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

const std::string kSaved =
    "$COL3=2500\r\n  $TOTAL = 150\r\n$GONE=7\r\nDELETE_AFTER=N\r\n delete_after = n\r\nPAGELENGTH=3000\r\n"
    "[HEADER]\r\n[DATA]\r\n$100 net\r\nDELETE_AFTER in the text\r\n";

}  // namespace

TEST(SaveReport, PlainCopyKeepsMovedColumnsAndCannotDeleteItself) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("s.kex", kSaved)) << f.LastBox();
  for (auto& slot : f.session.Interp.Variables.Slots) {
    if (slot.Name == "$COL3") slot.Value = "3100";
    if (slot.Name == "$GONE") slot.Name.clear();  // a line the table does not hold
  }
  f.ui.SetStatusText("Ready");
  ASSERT_EQ(SaveReportAs(f.ctx, f.dir / "copy.kex", SaveKind::PlainCopy), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(ReadFile(f.dir / "copy.kex"),
            "$COL3=3100\r\n$TOTAL = 150\r\n$GONE=7\r\n#DELETE_AFTER=N\r\n# delete_after = n\r\nPAGELENGTH=3000\r\n"
            "[HEADER]\r\n[DATA]\r\n$100 net\r\nDELETE_AFTER in the text\r\n");
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_EQ(f.ui.StatusText(), "Ready");
  EXPECT_FALSE(f.ui.busyNow);
}

TEST(SaveReport, PackAndPictureKinds) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("s.kex", kSaved)) << f.LastBox();
  ASSERT_EQ(SaveReportAs(f.ctx, f.dir / "pack.kex", SaveKind::Pack), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(IsPackFile(f.dir / "pack.kex"), kIsPackFile);
  EXPECT_EQ(f.marks.packed, 1);  // packing writes the marks even when none changed
  ASSERT_EQ(SaveReportAs(f.ctx, f.dir / "page.kex", SaveKind::Picture), OutputStatus::Done);
  EXPECT_EQ(f.ui.pictures, std::vector<std::string>{f.dir / "page.kex"});
  EXPECT_EQ(SaveReportAs(f.ctx, kSaveDialogDefaultName, SaveKind::PlainCopy), OutputStatus::Declined);
}

TEST(SaveReport, RefusalsQuestionsAndFailures) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("n.kex", "SAVE_ALLOWED=no\r\n" + kSaved)) << f.LastBox();
  EXPECT_FALSE(MaySave(f.ctx));
  EXPECT_EQ(SaveReportAs(f.ctx, f.dir / "x.kex", SaveKind::PlainCopy), OutputStatus::NotAllowed);
  EXPECT_EQ(f.LastBox(), "<162>");
  EXPECT_FALSE(kextest::Exists(f.dir / "x.kex"));

  OutputFixture g;
  ASSERT_TRUE(g.Load("s.kex", kSaved)) << g.LastBox();
  WriteFile(g.dir / "old.kex", "keep");
  g.boxes.answers = {BoxAnswer::No};
  EXPECT_EQ(SaveReportAs(g.ctx, g.dir / "old.kex", SaveKind::PlainCopy), OutputStatus::Declined);
  EXPECT_EQ(g.LastBox(), g.dir / "old.kex <165>");
  EXPECT_EQ(g.boxes.shown.back().title, "<140>");
  EXPECT_EQ(ReadFile(g.dir / "old.kex"), "keep");

  g.boxes.shown.clear();
  EXPECT_EQ(SaveReportAs(g.ctx, g.dir / "none/x.kex", SaveKind::PlainCopy), OutputStatus::Failed);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_TRUE(g.LastBox().starts_with("<170> ")) << g.LastBox();
  EXPECT_FALSE(g.ui.busyNow);
}
