#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "annot/AnnotFixture.h"
#include "annot/UndoHistory.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "support/ListedFiles.h"

using namespace kex;
using kextest::AnnotFixture;
using kextest::ThreePageReport;

namespace {

// A marker stroke over page 1 at height y, as the mouse paints it.
void Stroke(AnnotFixture& f, double y) {
  f.canvas.MouseMove(kLeftButton, kShiftKey, 1000, y);
  f.canvas.MouseMove(kLeftButton, kShiftKey, 1300, y);
  f.canvas.MouseMove(0, 0, 1300, y);
}

// The files directly in `folder`.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) names.insert(entry.path().string());
  return names;
}

}  // namespace

TEST(UndoHistory, StepsBackAndForthOverTheLoadedTable) {
  AnnotFixture f;
  ASSERT_EQ(f.Load(ThreePageReport("{CHECK=100,200,1}\r\n")), ActivationOutcome::Loaded);
  EXPECT_EQ(f.canvas.History.UndoStep, 1);
  EXPECT_FALSE(f.view.undo);
  Stroke(f, 600);
  ASSERT_EQ(f.Used().size(), 2u);
  EXPECT_EQ(f.canvas.History.UndoStep, 2);
  EXPECT_TRUE(f.view.undo);

  f.canvas.UndoAnnotationChange();
  EXPECT_EQ(f.Used().size(), 1u);
  EXPECT_FALSE(f.view.undo);
  EXPECT_TRUE(f.view.redo);
  f.canvas.UndoAnnotationChange();  // nothing below the table as loaded
  EXPECT_EQ(f.Used().size(), 1u);
  f.canvas.RedoAnnotationChange();
  EXPECT_EQ(f.Used().size(), 2u);
  EXPECT_TRUE(f.view.undo);
  EXPECT_FALSE(f.view.redo);

  // Three changes, two undos, one redo: step 3 of 4, both offered.
  Stroke(f, 900);
  Stroke(f, 1200);
  f.canvas.UndoAnnotationChange();
  f.canvas.UndoAnnotationChange();
  f.canvas.RedoAnnotationChange();
  EXPECT_EQ(f.canvas.History.UndoStep, 3);
  EXPECT_EQ(f.canvas.History.LastUndoStep, 4);
  EXPECT_TRUE(f.view.undo && f.view.redo);
  // A new change drops what could have been redone, and Redo goes grey.
  Stroke(f, 1500);
  EXPECT_EQ(f.canvas.History.LastUndoStep, 4);
  EXPECT_FALSE(f.view.redo);
  f.canvas.RedoAnnotationChange();
  EXPECT_EQ(f.canvas.History.UndoStep, 4);
  EXPECT_FALSE(f.view.redo);
  // New marks take slots above the count, even after undo packed the table.
  const int32_t count = f.canvas.Table.AnnotationCount;
  Stroke(f, 1800);
  EXPECT_TRUE(f.canvas.Table.Slot(count + 1).InUse());

  // Delete all is a step: undo brings every mark back, redo takes them again.
  const size_t all = f.Used().size();
  f.boxes.answers.push_back(BoxAnswer::Yes);
  ASSERT_TRUE(f.canvas.DeleteAllAsked());
  EXPECT_TRUE(f.Used().empty());
  f.canvas.UndoAnnotationChange();
  EXPECT_EQ(f.Used().size(), all);
  EXPECT_EQ(f.canvas.Table.AnnotationsChanged, 1);
  f.canvas.RedoAnnotationChange();
  EXPECT_TRUE(f.Used().empty());

  // A table that is the step it stands on takes no step: redo stays offered.
  f.canvas.UndoAnnotationChange();
  const int32_t stood = f.canvas.History.UndoStep;
  f.canvas.RecordAnnotationChange();
  EXPECT_EQ(f.canvas.History.UndoStep, stood);
  EXPECT_TRUE(f.view.redo);
}

TEST(UndoHistory, SnapshotsKeepEveryCharacterOfANote) {
  AnnotationTable t;
  AnnotationEntry e;
  e.Kind = "COMMENTS";
  e.Page = 2;
  e.X = -40;
  // It begins as the snapshot marks the set of a text.
  e.Text = "\\c1;  a, \"quoted\" \\n text\r\nsecond\\line\r\n";
  e.Charset = 161;  // the Greek set its letters were typed in
  e.FontName = "Arial, bold";
  e.Bold = true;
  e.ControlIndex = 7;
  t.Slot(t.NewSlot()).Kind = "TILDE";  // freed below: a gap
  AnnotationEntry& marker = t.Slot(t.NewSlot());
  marker.Kind = "MARKER";
  marker.Page = 1;
  t.Free(1);
  t.Slot(t.NewSlot()) = e;
  AnnotationTable back;
  back.AnnotationCount = 55;
  LoadSnapshotText(SnapshotText(t), back);
  EXPECT_EQ(back.UsedCount(), 2);
  EXPECT_EQ(back.Slot(1).Kind, "MARKER");  // slots 1.. in file order, no gaps
  EXPECT_EQ(back.Slot(2), e);
  EXPECT_EQ(back.AnnotationCount, 55);
  // A count below the marks loaded never hands out a slot in use.
  back.AnnotationCount = 1;
  EXPECT_EQ(back.NewSlot(), 3);
  back.Free(3);
  // A damaged snapshot keeps the entries read before the damage.
  std::string text = SnapshotText(t);
  text.replace(text.rfind("-40"), 3, "x");
  LoadSnapshotText(text, back);
  EXPECT_EQ(back.UsedCount(), 1);
}

TEST(UndoHistory, AStepThatCannotBeSavedKeepsTheChange) {
  AnnotFixture f;
  ASSERT_EQ(f.Load(ThreePageReport()), ActivationOutcome::Loaded);
  // Another viewer's file under the name of step 2 is neither replaced nor read.
  const std::string taken = f.folders.WorkFolder + "/" + f.canvas.History.SessionStamp() + "2";
  kextest::WriteFile(taken, "theirs");
  Stroke(f, 600);
  EXPECT_EQ(kextest::ReadFile(taken), "theirs");
  EXPECT_EQ(f.canvas.History.StepFile(2), taken + "_1");
  f.canvas.UndoAnnotationChange();
  f.canvas.RedoAnnotationChange();
  EXPECT_EQ(f.Used().size(), 1u);

  // The work folder gone: the change stays, the step does not move, one message.
  std::system(("rm -rf '" + f.folders.WorkFolder + "'").c_str());
  Stroke(f, 900);
  Stroke(f, 1200);
  EXPECT_EQ(f.Used().size(), 3u);
  EXPECT_EQ(f.canvas.History.UndoStep, 2);
  EXPECT_EQ(f.canvas.Table.AnnotationsChanged, 1);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text.substr(0, 5), "<471>");
  // Undo cannot read its step: the marks stay as they are.
  f.canvas.UndoAnnotationChange();
  EXPECT_EQ(f.Used().size(), 3u);
  EXPECT_EQ(f.boxes.shown.back().text.substr(0, 5), "<472>");
}

TEST(UndoHistory, AReloadDeletesTheWorkFilesOfTheReportItReplaces) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "a pack" : "a report");
    AnnotFixture f;
    const std::string work = f.folders.WorkFolder;
    const std::set<std::string> others = FilesIn(work);
    // What the report shown needs: its expanded and settings copies and the
    // snapshot of its marks as loaded (its line store reads the expanded
    // copy), and what its pack held, taken out.
    auto under = [](const std::string& folder) {
      std::set<std::string> files;
      std::error_code ec;
      for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.insert(it->path().string());
      return files;
    };
    auto shown = [&] {
      std::set<std::string> files = others;
      const std::string copy = f.loader.CurrentReportFile;
      files.insert({copy, copy + "$", f.canvas.History.StepFile(1)});
      EXPECT_EQ(f.loader.PackFolder.empty(), !packed);
      if (packed) files.merge(under(f.loader.PackFolder));
      return files;
    };
    auto now = [&] {
      std::set<std::string> files = FilesIn(work);
      files.merge(under(work + "/Temp"));
      return files;
    };
    const std::string report = f.dir / "r.kex";
    kextest::WriteFile(packed ? f.dir / "inner.kex" : report, ThreePageReport());
    if (packed) {
      ASSERT_GE(AddFileToPackContainer(f.dir / "inner.kex", f.dir / "r.kpc", "inner.kex", f.language.BuiltInShiftKey), 0);
      ASSERT_TRUE(CreatePackFile(f.dir / "r.kpc", report));
    }
    ASSERT_EQ(f.LoadFile(report), ActivationOutcome::Loaded);
    for (int reload = 1; reload <= 2; ++reload) {
      Stroke(f, 600);  // a second snapshot
      ASSERT_TRUE(WriteAnnotatedCopy(f.session, f.loader.CurrentReportFile, f.canvas.Table).ok);
      ASSERT_EQ(f.LoadFile(report), ActivationOutcome::Loaded) << reload;
      EXPECT_EQ(now(), shown()) << reload;
      // Nor are their names kept listed: a viewer that opens report after
      // report keeps no entry for each.
      EXPECT_EQ(kextest::ListedButGone(), std::set<std::string>{}) << reload;
    }
    // A refused report leaves nothing of its own.
    const std::set<std::string> kept = shown();
    EXPECT_EQ(f.Load("no markers\r\nat all\r\n", "bad.kex"), ActivationOutcome::Refused);
    EXPECT_EQ(now(), kept);
  }
}
