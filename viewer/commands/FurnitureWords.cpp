// The words that show and hide buttons and bars and place the window.
#include <cmath>
#include <vector>

#include "common/Numbers.h"
#include "common/StartupOptions.h"
#include "viewer/commands/ViewerCommandInterpreter.h"

namespace kex {
namespace {

struct ButtonGroup {
  std::vector<int> Buttons;  // main toolbar positions
  std::vector<const char*> MenuEntries;
  bool ZoomBoxShown = false;  // the zoom box goes with the buttons
  bool ZoomBoxMoves = false;  // the zoom box takes the place of the buttons
  bool AlwaysHides = false;
};

const ButtonGroup kButtonGroups[] = {
    // REFRESHBUTTON hides, whatever its argument.
    {{27, 36}, {"reloadreport"}, false, false, true},
    {{1, 2, 3, 4, 5, 6},
     {"go_firstpage", "go_lastpage", "go_topage", "go_nextpage", "go_previouspage", "ratuta"},
     false, true, false},
    {{7, 8, 9}, {}, true, false, false},
    {{10, 11, 12}, {}, false, false, false},
    {{17}, {}, false, false, false},
    {{18}, {"printme", "ratuuu"}, false, false, false},
    {{19, 20}, {}, false, false, false},
    {{21}, {}, false, false, false},
    {{22}, {}, false, false, false},
    {{23}, {}, false, false, false},
};

// Half a screen pixel of 15 twips.
constexpr double kHalfPixelTwips = 7.5;

// Whether the page sits directly below the bars: equal to the pixel.
bool SameTop(double a, double b) { return std::fabs(a - b) < kHalfPixelTwips; }

}  // namespace

void ViewerCommandInterpreter::ButtonWord(int group, const ViewerCommand& c) {
  const ButtonGroup& g = kButtonGroups[group];
  OnOff v = g.AlwaysHides ? OnOff::Off : ReadOnOff(c);
  if (v == OnOff::Neither) return;
  bool on = v == OnOff::On;
  for (int b : g.Buttons) target_.SetToolbar1ButtonVisible(b, on);
  for (const char* m : g.MenuEntries) target_.SetMenuEntryVisible(m, on);
  if (g.ZoomBoxShown) target_.SetZoomBoxVisible(on);
  if (g.ZoomBoxMoves) target_.SetZoomBoxLeft(on ? kZoomBoxLeft : kZoomBoxLeftWithoutPageButtons);
}

void ViewerCommandInterpreter::BarWord(ViewerBar bar, const ViewerCommand& c) {
  OnOff v = ReadOnOff(c);
  if (v == OnOff::Neither) return;
  const bool on = v == OnOff::On;
  const int hidden = on ? 0 : 1;
  BarHeights& b = s_.Bars;
  StartupOptions& o = s_.Options;
  target_.SetBarVisible(bar, on);
  int32_t justSet = 0;  // of the heights the bars above the page add up
  bool movesPage = true;
  switch (bar) {
    case ViewerBar::StatusBar:
      o.NoStatusBar = hidden;
      b.StatusBarHeight = on ? kStatusBarHeight : 0;
      movesPage = false;
      break;
    case ViewerBar::ScrollBars:
      o.NoScrollBars = hidden;
      b.VScrollWidth = b.HScrollHeight = on ? kScrollBarThickness : 0;
      movesPage = false;
      break;
    case ViewerBar::Toolbars:
      o.NoToolbars = hidden;
      b.MainToolbarHeight = on ? kMainToolbarHeight : 0;
      b.AnnotationBarHeight = on ? target_.BarOwnHeight(bar) : 0;
      justSet = b.MainToolbarHeight + b.AnnotationBarHeight;
      break;
    case ViewerBar::AddressBar:
      o.NoAddressBar = hidden;
      justSet = b.AddressBarHeight = on ? target_.BarOwnHeight(bar) : 0;
      break;
    case ViewerBar::SectionBar:
      o.NoSectionBar = hidden;
      justSet = b.SectionBarHeight = on ? target_.BarOwnHeight(bar) : 0;
      break;
    case ViewerBar::TemplateBar:
      justSet = b.TemplateBarHeight = on ? target_.BarOwnHeight(bar) : 0;
      break;
  }
  if (movesPage) {
    double sum = static_cast<double>(b.MainToolbarHeight) + b.AddressBarHeight +
                 b.SectionBarHeight + b.TemplateBarHeight + b.AnnotationBarHeight;
    double top = target_.PageTop();
    // Off: the page moves up under the bars left. On: a page that sat right
    // below the bars moves down below the one that appeared; a page
    // scrolled down stays where it is.
    if (!on && top > sum + 1) target_.SetPageTop(sum + 1);
    if (on && SameTop(top, sum - justSet + 1)) target_.SetPageTop(sum + 1);
  }
  target_.LayoutMainWindow();
}

void ViewerCommandInterpreter::ResizeWindow(const ViewerCommand& c) {
  target_.SetWindowState(kWindowNormal);
  double width = NumberFromText(c.Field(1)), height = NumberFromText(c.Field(2));
  if (width > 0) target_.SetWindowWidth(ToWhole32(width));
  if (height > 0) target_.SetWindowHeight(ToWhole32(height));
}

void ViewerCommandInterpreter::MoveWindow(const ViewerCommand& c) {
  target_.SetWindowState(kWindowNormal);
  double top = NumberFromText(c.Field(1)), left = NumberFromText(c.Field(2));
  if (top > 0) target_.SetWindowTop(ToWhole32(top));
  if (left > 0) target_.SetWindowLeft(ToWhole32(left));
}

}  // namespace kex
