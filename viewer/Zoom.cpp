/*
 * Moves a zoom factor along a fixed ladder, turns it into box and status texts and back, and
 * computes the page picture's size. The stepping functions rest on ZoomStepIndex, so a zoom off
 * the ladder cannot be stepped; NearestZoomStep brings such a value onto it.
 */
#include "viewer/Zoom.h"

#include <cmath>

#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"

namespace kex {
namespace {
// Ladder values are compared with a margin: 1.2 and 1.8 are not exact in binary.
constexpr double kZoomTolerance = 1e-9;
}  // namespace

int ZoomStepIndex(double zoom) {
  for (int i = 0; i < kZoomSteps; ++i)
    if (std::fabs(zoom - kZoomLadder[static_cast<size_t>(i)]) < kZoomTolerance) return i;
  return -1;
}

// A zoom off the ladder has index -1 and counts as neither end.
bool ZoomAtEnd(double zoom, int operation) {
  int i = ZoomStepIndex(zoom);
  return (operation == kZoomIn && i == kZoomSteps - 1) || (operation == kZoomOut && i == 0);
}

std::optional<double> ZoomStep(double zoom, int operation) {
  int i = ZoomStepIndex(zoom);
  // Both checks come before the indexing below, which keeps i + 1 and i - 1 within the ladder.
  if (i < 0 || ZoomAtEnd(zoom, operation)) return std::nullopt;
  if (operation == kZoomIn) return kZoomLadder[static_cast<size_t>(i + 1)];
  if (operation == kZoomOut) return kZoomLadder[static_cast<size_t>(i - 1)];
  return std::nullopt;
}

double NearestZoomStep(double zoom) {
  // Written as a negation so that NaN, which fails every comparison, also gives 1.
  if (!(zoom > 0)) return 1;
  double best = 1;
  for (double step : kZoomLadder)
    if (std::fabs(step - zoom) < std::fabs(best - zoom)) best = step;
  return best;
}

std::string ZoomBoxText(double zoom) {
  // Rounded to millionths first, so that 1.2 shows "120" and not its binary neighbour.
  double percent = std::round(zoom * 100 * 1e6) / 1e6;
  return NumberToText(percent) + " %";
}

std::vector<std::string> ZoomBoxItems() {
  std::vector<std::string> items;
  for (double step : kZoomLadder) items.push_back(ZoomBoxText(step));
  return items;
}

double ZoomFromBoxText(const std::string& text) {
  return NumberFromText(NthField(text, 1, " ")) / 100;
}

std::string ZoomStatusText(const LanguageTable& language, int operation, double newZoom) {
  int message = operation == kZoomIn ? kZoomInMessage : kZoomOutMessage;
  return language(message) + " " + ZoomBoxText(newZoom) + " ...";
}

PictureSize PagePictureSize(const PageGeometry& page, double zoom,
                            std::optional<double> measuredRunWidth) {
  PictureSize size{zoom * page.PageWidth, zoom * page.PageLength};
  if (page.TextFitWidth > 0 && measuredRunWidth && *measuredRunWidth > 0)
    size.Width = page.PageWidth * *measuredRunWidth / page.TextFitWidth;
  return size;
}

}  // namespace kex
