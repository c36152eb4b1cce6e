/*
 * Checks the viewer's zoom rules with plain values and no window: stepping along a ladder of
 * zooms, turning a zoom into box text and back, wording the status message and sizing the page
 * picture. Zooms are factors, so 1.5 stands for 150 %.
 */
#include "viewer/Zoom.h"

#include <gtest/gtest.h>

#include "common/LanguageTable.h"

using namespace kex;

TEST(ZoomLadder, StepsInAndOutAndStopsAtTheEnds) {
  std::vector<std::string> up;
  double zoom = 1;
  while (auto next = ZoomStep(zoom, kZoomIn)) up.push_back(ZoomBoxText(zoom = *next));
  EXPECT_EQ(up, (std::vector<std::string>{"120 %", "150 %", "180 %", "200 %", "300 %"}));
  EXPECT_TRUE(ZoomAtEnd(zoom, kZoomIn));
  EXPECT_FALSE(ZoomAtEnd(zoom, kZoomOut));

  // zoom still holds 3 from the loop above, so the first step down gives 200 % and 300 % is not in
  // the list.
  std::vector<std::string> down;
  while (auto next = ZoomStep(zoom, kZoomOut)) down.push_back(ZoomBoxText(zoom = *next));
  EXPECT_EQ(down, (std::vector<std::string>{"200 %", "180 %", "150 %", "120 %", "100 %", "75 %",
                                            "50 %", "25 %"}));
  EXPECT_TRUE(ZoomAtEnd(0.25, kZoomOut));
  EXPECT_FALSE(ZoomAtEnd(0.25, kZoomIn));
}

TEST(ZoomLadder, OtherOperationsAndValuesOffTheLadderTakeNoStep) {
  EXPECT_FALSE(ZoomStep(1, kZoomApply));
  EXPECT_FALSE(ZoomStep(1, 0));
  // 1.1 lies between 100 % and 120 %: it has no next step, yet it is not an end, so a missing step
  // alone does not prove the end.
  EXPECT_FALSE(ZoomStep(1.1, kZoomIn));
  EXPECT_FALSE(ZoomAtEnd(1.1, kZoomIn));
  // Indexes count from 0 at 25 %, so 120 % is 4; a tiny rounding error still matches.
  EXPECT_EQ(ZoomStepIndex(1.2000000001), 4);
  EXPECT_EQ(ZoomStepIndex(0.3), -1);
}

TEST(ZoomBox, TextsAndTheirValues) {
  EXPECT_EQ(ZoomBoxItems(), (std::vector<std::string>{"25 %", "50 %", "75 %", "100 %", "120 %",
                                                      "150 %", "180 %", "200 %", "300 %"}));
  for (const std::string& item : ZoomBoxItems())
    EXPECT_EQ(ZoomBoxText(ZoomFromBoxText(item)), item);
  EXPECT_DOUBLE_EQ(ZoomFromBoxText("150 %"), 1.5);
  EXPECT_DOUBLE_EQ(ZoomFromBoxText("garbage"), 0);
  EXPECT_EQ(ZoomBoxText(0.333), "33.3 %");  // off the ladder, in plain decimals
}

TEST(ZoomBox, OpeningZoomSnapsToTheLadder) {
  EXPECT_DOUBLE_EQ(NearestZoomStep(1.5), 1.5);
  EXPECT_DOUBLE_EQ(NearestZoomStep(1.45), 1.5);
  EXPECT_DOUBLE_EQ(NearestZoomStep(9), 3);
  // Zero and below fall back to 100 %, not to the closest step, 25 %.
  EXPECT_DOUBLE_EQ(NearestZoomStep(0), 1);
  EXPECT_DOUBLE_EQ(NearestZoomStep(-2), 1);
}

TEST(ZoomStatus, MessageThenTheNewStep) {
  LanguageTable language;
  language.entries[148] = "Zooming in to";
  language.entries[149] = "Zooming out to";
  EXPECT_EQ(ZoomStatusText(language, kZoomOut, 0.75), "Zooming out to 75 % ...");
  EXPECT_EQ(ZoomStatusText(language, kZoomIn, 1.2), "Zooming in to 120 % ...");
}

TEST(PagePictureSize, PlainAndTextReports) {
  PageGeometry a4{16838, 11906, 0, 1};
  EXPECT_EQ(PagePictureSize(a4, 2), (PictureSize{23812, 33676}));
  // A measure is ignored for a report that is not converted text.
  EXPECT_EQ(PagePictureSize(a4, 2, 5000.0), (PictureSize{23812, 33676}));

  // Converted text: the width follows the font's measured run, not the zoom.
  PageGeometry text{16838, 11906, 1500, 1};
  // 11906 * 3300 / 1500 gives 26193.2 instead of 23812; the height stays 16838 * 2.
  EXPECT_EQ(PagePictureSize(text, 2, 3300.0), (PictureSize{11906 * 3300.0 / 1500, 33676}));
  // Nothing measured: the plain zoomed width.
  EXPECT_EQ(PagePictureSize(text, 2), (PictureSize{23812, 33676}));
  EXPECT_EQ(PagePictureSize(text, 2, 0.0), (PictureSize{23812, 33676}));
}
