#include <gtest/gtest.h>

#include "annot/AnnotationTable.h"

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
