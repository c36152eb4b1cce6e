#pragma once
// The zoom ladder of the page view and the size of the page picture.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "viewer/ReportEngine.h"

namespace kex {

struct LanguageTable;

constexpr int kZoomSteps = 9;
// Not evenly spaced: 120, 150 and 180 lie between 100 and 200, and 300 follows 200.
constexpr std::array<double, kZoomSteps> kZoomLadder = {0.25, 0.5, 0.75, 1, 1.2, 1.5, 1.8, 2, 3};

// Operations of Lupas.
constexpr int kZoomIn = 1;
constexpr int kZoomOut = 2;
constexpr int kZoomApply = 3;  // any other value applies the zoom in force

// Status texts while the page is redrawn at the new zoom.
constexpr int kZoomInMessage = 148;
constexpr int kZoomOutMessage = 149;
// The page picture cannot take the zoomed size.
constexpr int kZoomFailedMessage = 291;
constexpr int kViewerBoxTitle = 140;

// The step of the ladder `zoom` stands on, or -1.
int ZoomStepIndex(double zoom);
// True when zooming in at the top or out at the bottom: nothing happens.
bool ZoomAtEnd(double zoom, int operation);
// The zoom after one step in or out; nothing for other operations, at the
// ends of the ladder, or for a zoom that is not on the ladder.
std::optional<double> ZoomStep(double zoom, int operation);
// The ladder step nearest to `zoom` (a report's opening zoom); 1 for anything
// that is not a positive number.
double NearestZoomStep(double zoom);

// "120 %": the zoom times 100 in plain decimal notation and " %".
std::string ZoomBoxText(double zoom);
// "25 %" .. "300 %" in ladder order.
std::vector<std::string> ZoomBoxItems();
// The zoom a box text stands for: its first blank-separated field read as a
// number, divided by 100 ("150 %" gives 1.5).
double ZoomFromBoxText(const std::string& text);
// Message 148 or 149, a blank, the box text of the new zoom and " ...".
std::string ZoomStatusText(const LanguageTable& language, int operation, double newZoom);

struct PictureSize {
  double Width = 0;  // twips
  double Height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The zoomed page. A report converted from plain text takes its width from
// the measured width of 50 "=" in the text font at the zoomed size
// (`measuredRunWidth`) against the width measured when it was written;
// without a usable measure it takes the plain zoomed width.
PictureSize PagePictureSize(const PageGeometry& page, double zoom,
                            std::optional<double> measuredRunWidth = std::nullopt);

}  // namespace kex
