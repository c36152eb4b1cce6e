#pragma once
// The arrangement of the main window around its page picture, in twips of
// the window's client area (its top-left corner is 0,0; the bars at the top
// lie inside it). The page picture is moved, never scrolled by the platform:
// the scroll bars run from 0 to 200 and their change handlers turn a value
// into a position of the picture by a step kept in the bar's tag.
//
// Window width and height are the window's outer size. The figures below
// were tuned for a frame around the client area; WindowOuterSize adds a
// nominal one, so the layout looks the same with or without a window manager.
#include <string>

namespace kex {

struct BarHeights;

constexpr double kTwipsPerPixel = 15;  // 96 logical pixels an inch
constexpr double kFrameWidthTwips = 240;
constexpr double kFrameHeightTwips = 525;
constexpr int kScrollMax = 200;
constexpr int kScrollLargeChange = 100;
constexpr int kScrollSmallChange = 10;
constexpr double kScrollBarSize = 255;  // width of VScroll1, height of HScroll1
constexpr double kCornerCoverSize = 255;

// A control's place and visibility.
struct Box {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  bool Visible = false;
};

struct ScrollBar {
  Box box;
  int Value = 0;
  int Max = kScrollMax;
  int SmallChange = kScrollSmallChange;
  std::string Tag;  // twips per unit of Value, as decimal text
};

// Every control the layout places. The window copies it to its widgets.
struct PageArea {
  Box p1;
  Box phor, pver;  // frozen rows and frozen columns
  Box pboth;       // the corner where both meet; it stays put while the page scrolls
  ScrollBar VScroll1, HScroll1;
  Box tapaver, TapaHor, tapita;
  double textxyLeft = 0;
  double dist16Left = 0;
  double comboaddressWidth = 0;
  double CombosectionWidth = 0;
  double CombotemplateWidth = 0;
  double ProgressbarTop = 0;

  PageArea();
};

// What the layout reads besides the page area and the bar heights.
struct WindowFacts {
  double Width = 0;   // outer size
  double Height = 0;
  double StatusBarControlHeight = 390;  // StatusBar1's own height, shown or not
  double StatusBarTop = 0;
  double Toolbar1Width = 0;
  double TextxyWidth = 0;
  double Dist16Width = 0;
  int ScrollBarsHidden = 0;
  int PanInProgress = 0;
};

// How far the page moved while a handler ran: the yellow notes follow it.
struct PageMove {
  double Dx = 0;
  double Dy = 0;
};

enum class LayoutMode {
  Resize,      // the window's resize handler
  LayoutOnly,  // a bar was shown or hidden
};

// The outer size for a client area of the given size in twips.
WindowFacts WindowOuterSize(double clientWidth, double clientHeight);

// Main toolbar, annotation toolbar, address, section and template bar.
double BarHeightSum(const BarHeights& bars);

// The layout of the window: places the scroll bars, their covers, the
// combos, the coordinates box, the logo and the progress bar, sizes the page
// picture to `zoomedLength` x `zoomedWidth`, decides the scroll bars and
// places the picture by their values. A step whose size would be negative
// is skipped.
void RunLayout(const WindowFacts& window, BarHeights& bars, double zoomedLength,
               double zoomedWidth, LayoutMode mode, PageArea& area, PageMove& moved);

// Which scroll bars the picture needs, and their sizes.
void UpdateScrollBars(const WindowFacts& window, BarHeights& bars, PageArea& area,
                      PageMove& moved);

// The change handlers: the page picture follows the bar's value.
void HScrollChange(const WindowFacts& window, PageArea& area, PageMove& moved);
void VScrollChange(const WindowFacts& window, const BarHeights& bars, PageArea& area,
                   PageMove& moved);

// Twips the picture moves for one unit of a bar's value (the bar's Max above 0).
double HScrollStep(const WindowFacts& window, const PageArea& area);
double VScrollStep(const WindowFacts& window, const BarHeights& bars, const PageArea& area);

// Where the page picture stands at the value 0 of a bar: a page that fits
// below the bars is centred in the area, a taller one starts at the bars;
// a page narrower than the window is centred, a wider one starts at the
// left edge. Every placement measures from there, so every page, the first
// after a load as every later one, stands alike.
double PictureHomeTop(const WindowFacts& window, const BarHeights& bars, const PageArea& area);
double PictureHomeLeft(const WindowFacts& window, const PageArea& area);

// The picture at the place the bars' values give it, on both axes.
void PlacePicture(const WindowFacts& window, const BarHeights& bars, PageArea& area, PageMove& moved);

// The frozen panes over the picture wherever it stands: the rows band level
// with the page sideways at the top of the view, the columns band level with
// it up and down at the view's left edge, the corner where both meet.
void PlaceFrozenPanes(const BarHeights& bars, PageArea& area);

// Sets a bar's value; when it changes, the bar's change handler runs, as a
// change of the value by code does.
void SetHScrollValue(const WindowFacts& window, PageArea& area, int value, PageMove& moved);
void SetVScrollValue(const WindowFacts& window, const BarHeights& bars, PageArea& area, int value,
                     PageMove& moved);

// A scroll step as the tag keeps it: single precision, up to seven
// significant digits.
std::string ScrollStepTag(double step);
double ScrollStepFromTag(const std::string& tag);

// The start panel: the shape near the right edge below the bars, its three
// labels under one another on it.
struct StartPanel {
  Box Shape, Label1, Label2, Label3;
};
constexpr double kStartPanelWidth = 3600;
constexpr double kStartPanelHeight = 1500;
constexpr double kStartLabelWidth = 3200;
constexpr double kStartLabelHeight = 255;
StartPanel PlaceStartPanel(const WindowFacts& window, const BarHeights& bars);

}  // namespace kex
