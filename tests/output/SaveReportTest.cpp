/*
 * Checks saving the shown report as a plain copy, a pack or a picture, and the cases where saving
 * is refused or fails. Each test loads a report through the fixture, calls SaveReportAs with a
 * target and a kind, then compares the status, the message boxes and the files on disk. The
 * fixture records boxes in a list that keeps growing, so a test clears it before counting those of
 * one call. After a save, done or failed, the busy state has to be off again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "document/PackFile.h"
#include "output/OutputFixture.h"
#include "output/PackReport.h"
#include "output/SaveReport.h"

using namespace kex;
using kextest::OutputFixture;
using kextest::ReadFile;
using kextest::WriteFile;

namespace {

// Settings lines with leading blanks and mixed case stand above [DATA], and two lines that merely
// look like settings stand below it, where a save must leave them as they are.
const std::string kSaved =
    "$COL3=2500\r\n  $TOTAL = 150\r\n$GONE=7\r\nDELETE_AFTER=N\r\n delete_after = n\r\nPAGELENGTH=3000\r\n"
    "[HEADER]\r\n[DATA]\r\n$100 net\r\nDELETE_AFTER in the text\r\n";

}  // namespace

TEST(SaveReport, PlainCopyKeepsMovedColumnsAndCannotDeleteItself) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("s.kex", kSaved)) << f.LastBox();
  // A length without a width is left out as the page is laid out; the save
  // keeps the line all the same.
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.LastBox(), "PAGELENGTH=3000: <456>");
  // Cleared so that the later check for no boxes speaks of the save alone.
  f.boxes.shown.clear();
  // Changes the variable table as a moved column would: 2500 in the file has to come out as 3100.
  // With its name cleared, $GONE has no entry any more, and its line must keep the 7 it had.
  for (auto& slot : f.session.Interp.Variables.Slots) {
    if (slot.Name == "$COL3") slot.Value = "3100";
    if (slot.Name == "$GONE") slot.Name.clear();  // a line the table does not hold
  }
  f.ui.SetStatusText("Ready");
  ASSERT_EQ(SaveReportAs(f.ctx, f.dir / "copy.kex", SaveKind::PlainCopy), OutputStatus::Done) << f.LastBox();
  // A variable line loses its leading blanks, while a DELETE_AFTER line keeps them behind the #
  // that switches it off. From [DATA] on, nothing changes.
  EXPECT_EQ(ReadFile(f.dir / "copy.kex"),
            "$COL3=3100\r\n$TOTAL = 150\r\n$GONE=7\r\n#DELETE_AFTER=N\r\n# delete_after = n\r\nPAGELENGTH=3000\r\n"
            "[HEADER]\r\n[DATA]\r\n$100 net\r\nDELETE_AFTER in the text\r\n");
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_EQ(f.ui.StatusText(), "<441> " + f.dir / "copy.kex");
  EXPECT_FALSE(f.ui.busyNow);
}

TEST(SaveReport, PackAndPictureKinds) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("s.kex", kSaved)) << f.LastBox();
  ASSERT_EQ(SaveReportAs(f.ctx, f.dir / "pack.kex", SaveKind::Pack), OutputStatus::Done) << f.LastBox();
  EXPECT_EQ(IsPackFile(f.dir / "pack.kex"), kIsPackFile);
  EXPECT_EQ(f.marks.packed, 1);  // packing writes the marks even when none changed
  ASSERT_EQ(SaveReportAs(f.ctx, f.dir / "page.kex", SaveKind::Picture), OutputStatus::Done);
  EXPECT_EQ(f.ui.pictures, 1);
  EXPECT_EQ(ReadFile(f.dir / "page.kex"), "BM picture");
  // The save dialog's default name counts as no choice made, so this is Declined and not a
  // failure.
  EXPECT_EQ(SaveReportAs(f.ctx, kSaveDialogDefaultName, SaveKind::PlainCopy), OutputStatus::Declined);
}

TEST(SaveReport, RefusalsQuestionsAndFailures) {
  OutputFixture f;
  ASSERT_TRUE(f.Load("n.kex", "SAVE_ALLOWED=no\r\n" + kSaved)) << f.LastBox();
  EXPECT_FALSE(MaySave(f.ctx));
  EXPECT_EQ(SaveReportAs(f.ctx, f.dir / "x.kex", SaveKind::PlainCopy), OutputStatus::NotAllowed);
  EXPECT_EQ(f.LastBox(), "<162>");
  EXPECT_FALSE(kextest::Exists(f.dir / "x.kex"));

  // A second fixture, because the first one's report forbids saving and would hide the cases
  // below.
  OutputFixture g;
  ASSERT_TRUE(g.Load("s.kex", kSaved)) << g.LastBox();
  WriteFile(g.dir / "old.kex", "keep");
  // The scripted answer to the question whether to replace the file; No must leave its content
  // alone.
  g.boxes.answers = {BoxAnswer::No};
  EXPECT_EQ(SaveReportAs(g.ctx, g.dir / "old.kex", SaveKind::PlainCopy), OutputStatus::Declined);
  EXPECT_EQ(g.LastBox(), g.dir / "old.kex <165>");
  EXPECT_EQ(g.boxes.shown.back().title, "<140>");
  EXPECT_EQ(ReadFile(g.dir / "old.kex"), "keep");

  g.boxes.shown.clear();
  // The folder does not exist, so writing fails after saving was allowed, with one box and the
  // busy state ended.
  EXPECT_EQ(SaveReportAs(g.ctx, g.dir / "none/x.kex", SaveKind::PlainCopy), OutputStatus::Failed);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_TRUE(g.LastBox().starts_with("<170> ")) << g.LastBox();
  EXPECT_FALSE(g.ui.busyNow);
}

// Saved as any kind, the report never goes over a file it is made from:
// refused before the question whether to replace it, in one box naming the
// target, and every such file stays as it was.
TEST(SaveReport, NeverOverAFileTheReportIsMadeFrom) {
  OutputFixture f;
  // Has to exist before the load, as the report takes it in through its COPY line.
  f.Report("part.inc", "Included\r\n");
  ASSERT_TRUE(f.Load("s.kex", kSaved + "{COPY=part.inc}\r\n")) << f.LastBox();
  const std::string original = f.Report("orders.kdn", "@NAME=Smith\r\n");
  const std::string templ = f.Report("tpl.kex", "[HEADER]\r\n[DATA]\r\n");
  // Set directly on the loader, so that the report counts as made from a template and an original
  // it was not loaded from here.
  f.loader.ReportAddress = original;
  f.loader.CurrentTemplateFile = templ;
  // A relative link is resolved from its own folder, so this name leads to orders.kdn while
  // looking like a different file. Comparing names alone would not notice.
  ASSERT_EQ(::symlink("orders.kdn", (f.dir / "link.kex").c_str()), 0);
  // The order matters: the check after the loops uses index 3 for the original.
  const std::vector<std::string> kept{f.loader.CurrentReportFile, f.dir / "s.kex", f.dir / "part.inc", original,
                                      templ};
  std::vector<size_t> before;
  for (const std::string& file : kept) before.push_back(kextest::FileHash(file));
  // Three kinds by four targets give twelve tries, and the hashes of all five files are compared
  // after each. The doubled slash is another spelling that names a source file.
  for (SaveKind kind : {SaveKind::Pack, SaveKind::PlainCopy, SaveKind::Picture}) {
    for (const std::string& target :
         {f.dir / "link.kex", f.dir.path() + "//part.inc", templ, f.loader.CurrentReportFile}) {
      SCOPED_TRACE(target);
      f.boxes.shown.clear();
      EXPECT_EQ(SaveReportAs(f.ctx, target, kind), OutputStatus::Failed);
      ASSERT_EQ(f.boxes.shown.size(), 1u);
      // rfind from position 0 finds the text only at the very start, so this tests a prefix.
      EXPECT_EQ(f.LastBox().rfind("<170> " + target + ": ", 0), 0u) << f.LastBox();
      for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kextest::FileHash(kept[i]), before[i]) << kept[i];
    }
  }
  // The pack a mail or the PDF export makes goes the same way.
  f.boxes.shown.clear();
  EXPECT_EQ(PackShownReport(f.ctx, f.dir / "link.kex"), OutputStatus::Failed);
  EXPECT_NE(f.LastBox().find(f.dir / "link.kex: the same file as " + original), std::string::npos) << f.LastBox();
  EXPECT_EQ(kextest::FileHash(original), before[3]);
  // The Picture tries were refused before the window was asked to draw anything.
  EXPECT_EQ(f.ui.pictures, 0);
  EXPECT_FALSE(f.ui.busyNow);
}
