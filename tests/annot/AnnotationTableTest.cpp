#include <gtest/gtest.h>

#include <random>

#include "annot/AnnotationTable.h"
#include "annot/UndoHistory.h"

using namespace kex;

TEST(AnnotationTable, FindAnnotationAnswersTheLowestMatchingSlot) {
  AnnotationTable t;
  auto put = [&](int32_t slot, int32_t page, int16_t index, std::string_view kind) {
    AnnotationEntry& e = t.Slot(slot);
    e.Kind = std::string(kind);
    e.Page = page;
    e.ControlIndex = index;
  };
  put(1500, 4, 3, kYellowNoteKind);
  put(1700, 4, 3, kYellowNoteKind);
  put(10, 4, 3, kTextNoteKind);
  EXPECT_EQ(t.FindAnnotation(4, 3, kYellowNoteKind), 1500);
  EXPECT_EQ(t.FindAnnotation(4, 3, "comments"), 0);
  EXPECT_EQ(t.FindAnnotation(5, 3, kYellowNoteKind), 0);
  t.Free(1500);
  EXPECT_EQ(t.FindAnnotation(4, 3, kYellowNoteKind), 1700);
  // Out-of-range slots read and write only the scratch slot.
  t.Slot(0).Kind = "MARKER";
  t.Slot(2001).Kind = "MARKER";
  EXPECT_EQ(t.UsedCount(), 2);
}

TEST(AnnotationTable, NewSlotsFollowTheCountAndMoveMarksDownWhenAllWereHandedOut) {
  AnnotationTable t;
  for (int i = 0; i < 3; ++i) t.Slot(t.NewSlot()).Kind = "MARKER";
  t.FreeAll();
  EXPECT_EQ(t.NewSlot(), 4);  // cleared slots are not handed out again

  AnnotationTable full;
  for (int32_t i = 1; i <= kMaxAnnotations; ++i) {
    ASSERT_EQ(full.NewSlot(), i);
    full.Slot(i).Kind = "TILDE";
    full.Slot(i).X = i;
  }
  EXPECT_EQ(full.NewSlot(), 0);  // 2000 marks in use: no room
  EXPECT_EQ(full.UsedCount(), kMaxAnnotations);
  // With marks deleted, the others move down and keep their order; the
  // selection follows its mark.
  full.Free(1);
  full.Free(1000);
  full.CurrentAnnotation = 1500;
  EXPECT_EQ(full.NewSlot(), 1999);
  EXPECT_EQ(full.Slot(1).X, 2);
  EXPECT_EQ(full.Slot(1998).X, 2000);
  EXPECT_EQ(full.Slot(full.CurrentAnnotation).X, 1500);
  EXPECT_FALSE(full.Slot(1999).InUse());
}

// Walks over the marks stop at LastSlot: whatever changes the table, no mark
// may lie past it, and every look-up answers as one over all 2000 slots.
TEST(AnnotationTable, NoMarkLiesPastTheLastSlotWhateverChangesTheTable) {
  std::mt19937 random(7);
  auto pick = [&](int32_t from, int32_t to) { return std::uniform_int_distribution<int32_t>(from, to)(random); };
  const std::string_view kinds[] = {kMarkerKind, kCheckKind, kYellowNoteKind, kTextNoteKind};
  AnnotationTable t;
  for (int step = 0; step < 800; ++step) {
    const int op = pick(0, 99);
    if (op < 40) {
      AnnotationEntry& e = t.Slot(t.NewSlot());
      e.Kind = std::string(kinds[pick(0, 3)]);
      e.Page = pick(1, 3);
      e.ControlIndex = static_cast<int16_t>(pick(0, 2));
    } else if (op < 55) {
      // Written where the caller says, as a loaded undo step or a test does.
      AnnotationEntry& e = t.Slot(pick(0, kMaxAnnotations + 1));
      e.Kind = std::string(kinds[pick(0, 3)]);
      e.Page = pick(1, 3);
    } else if (op < 80) {
      t.Free(pick(1, kMaxAnnotations));
    } else if (op < 83) {
      t.FreeAll();
    } else if (op < 86) {
      // Fills the table to the last slot, which moves the marks down.
      for (int n = 0; n < kMaxAnnotations && t.NewSlot() != 0; ++n) t.Slot(t.AnnotationCount).Kind = "MARKER";
      for (int32_t i = 1; i <= kMaxAnnotations; i += pick(1, 3)) t.Free(i);
      t.NewSlot();
    } else if (op < 90) {
      LoadSnapshotText(SnapshotText(t), t);
    } else {
      (void)t.Slot(pick(1, kMaxAnnotations));  // read through the writable slot
    }
    int32_t used = 0, counted[4][4] = {}, first[4][4][3] = {};
    for (int32_t i = kMaxAnnotations; i >= 1; --i) {
      const AnnotationEntry& e = std::as_const(t).Slot(i);
      if (!e.InUse()) continue;
      ASSERT_LE(i, t.LastSlot()) << "step " << step;
      ++used;
      for (int k = 0; k < 4; ++k) {
        if (e.Kind != kinds[k] || e.Page < 1 || e.Page > 3) continue;
        ++counted[k][e.Page];
        if (e.ControlIndex >= 0 && e.ControlIndex < 3) first[k][e.Page][e.ControlIndex] = i;
      }
    }
    ASSERT_EQ(t.UsedCount(), used) << "step " << step;
    for (int k = 0; k < 4; ++k)
      for (int32_t page = 1; page <= 3; ++page) {
        ASSERT_EQ(t.CountOnPage(page, kinds[k]), counted[k][page]);
        for (int16_t index = 0; index < 3; ++index)
          ASSERT_EQ(t.FindAnnotation(page, index, kinds[k]), first[k][page][index]);
      }
  }
}

TEST(AnnotationTable, PaletteAndCheckPictureNumbers) {
  EXPECT_EQ(PaletteNumberOf(8388863), 3);
  EXPECT_EQ(PaletteNumberOf(0), 1);
  EXPECT_EQ(PaletteColour(5), 16776960);
  EXPECT_EQ(PaletteColour(9), 65535);
  EXPECT_EQ(CheckPictureNumber("/x/TILDENAT04.BMP"), 4);
  EXPECT_EQ(CheckPictureNumber("/x/tildenat06.bmp"), 0);
  EXPECT_EQ(CheckPictureNumber("/x/tildenat04.png"), 0);
  EXPECT_EQ(ColourFromText("junk"), 0);
  EXPECT_EQ(ColourFromText("8454143"), 0x80FFFF);
}
