/*
 * Turns an option text such as "/TK:100,100,9000,6000" into flags, bar heights and actions on a
 * window. A table pairs each text to search for with a function, and the parser walks the table
 * from top to bottom. So "/TK" and "/KT" do the same, and when two rows write the same field the
 * lower row wins. The functions share one signature and write into structures the caller passes
 * in, so a second call adds to the result of the first. The window may be null; the flags and
 * heights still change.
 */
#include "common/StartupOptions.h"

#include <optional>
#include <string>

#include "common/Fields.h"
#include "common/Numbers.h"

namespace kex {
namespace {
std::optional<int16_t> GeometryValue(const std::string& text) {
  auto value = WholeNumberFromText(text);
  // The range is tested before the cast, which would otherwise wrap: 40000 would become -25536.
  // Negative values down to -32768 pass.
  if (!value || *value < INT16_MIN || *value > INT16_MAX) return std::nullopt;
  return static_cast<int16_t>(*value);
}

// All four of "l,t,w,h", or nothing.
std::optional<WindowRect> ReadGeometry(std::string_view options) {
  // The parser calls PlaceWindow only after finding a colon, so there is one here. All the text
  // after it belongs to the geometry, and a letter behind the fourth number would land in that
  // field; switches therefore go before the colon, as in "/K:0,0,9000,6000".
  size_t colon = options.rfind(':');
  std::string text(options.substr(colon + 1));
  std::optional<int16_t> v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = GeometryValue(NthField(text, i + 1, ","));
    if (!v[i]) return std::nullopt;
  }
  return WindowRect{*v[0], *v[1], *v[2], *v[3]};
}

using Flags = StartupOptions;

// The options whose whole effect is one flag set to 1.
template <int StartupOptions::*flag>
void SetFlag(std::string_view, Flags& f, BarHeights&, OptionWindow*) {
  f.*flag = 1;
}

void TurnAutoSaveOff(std::string_view, Flags& f, BarHeights&, OptionWindow*) {
  // The flag records the option, AutoSave the state it leads to. No option sets AutoSave back to
  // 1.
  f.AutoSaveOff = 1;
  f.AutoSave = 0;
}

// The options that hide a bar at once: its flag, the window's hiding, and
// no room left for it in the layout.
template <int StartupOptions::*flag, void (OptionWindow::*hide)(), int32_t BarHeights::*... heights>
void HideBar(std::string_view, Flags& f, BarHeights& bars, OptionWindow* window) {
  f.*flag = 1;
  // The number of heights differs by row: "T" names two, so the line below sets both
  // MainToolbarHeight (360 by default) and AnnotationBarHeight to 0, while "B" names only
  // StatusBarHeight.
  if (window) (window->*hide)();
  ((bars.*heights = 0), ...);
}

void TurnHandPanOff(std::string_view, Flags& f, BarHeights&, OptionWindow*) { f.HandPanEnabled = 0; }

void PlaceWindow(std::string_view options, Flags& f, BarHeights&, OptionWindow* window) {
  // Set before the geometry is read, so a refused one such as "/:a,b,c,d" still keeps the window
  // from starting maximised.
  f.MainWindowState = kWindowNormal;
  if (auto geometry = ReadGeometry(options)) {
    f.WindowGeometry = *geometry;
    if (window) window->PlaceWindow(*geometry);
  }
}

// Its row stands below the one for ":", so a text with both ends up minimised and still stores the
// geometry.
void StartMinimised(std::string_view, Flags& f, BarHeights&, OptionWindow*) { f.MainWindowState = kWindowMinimised; }

// Finds is matched as a plain substring, so rows can overlap: "/&&!!" sets off both the "&&!" and
// the "!!" row. Check a new row against the existing texts for this.
constexpr ViewerOption kOptions[] = {
    {"&&!", "&&!", "no edit button on the marks toolbar", SetFlag<&Flags::NoEditButton>},
    {"~", "~", "keep the report file though the report asks to delete it", SetFlag<&Flags::KeepReportFile>},
    {"E", "E", "design view: coordinates box, grid and column lines", SetFlag<&Flags::DesignMode>},
    {"L", "L", "start in a normal window, not maximised", SetFlag<&Flags::StartNormal>},
    {"O", "O", "no opening of other reports", SetFlag<&Flags::NoOpen>},
    {"S", "S", "no Save as", SetFlag<&Flags::NoSave>},
    {"X", "X", "no export (with O and S, no PDF button either)", SetFlag<&Flags::NoExport>},
    {"G", "G", "no marking tools", SetFlag<&Flags::NoAnnotationTools>},
    {"P", "P", "no printing", SetFlag<&Flags::NoPrint>},
    {"W", "W", "marks are not saved without asking", TurnAutoSaveOff},
    {"M", "M", "no sending by e-mail", SetFlag<&Flags::NoSend>},
    {"D", "D", "no page-turning buttons", SetFlag<&Flags::NoPageButtons>},
    {"Z", "Z", "no zoom controls", SetFlag<&Flags::NoZoom>},
    {"F", "F", "no find", SetFlag<&Flags::NoFind>},
    {"!!", "!!", "no help", SetFlag<&Flags::NoHelp>},
    {"H", "H", "addresses are not kept in the history", SetFlag<&Flags::NoHistory>},
    {"R", "R", "no reloading", SetFlag<&Flags::NoReload>},
    {"J", "J", "the window keeps the size given with :, never maximised", SetFlag<&Flags::FixedWindowSize>},
    {"B", "B", "no status bar",
     HideBar<&Flags::NoStatusBar, &OptionWindow::HideStatusBar, &BarHeights::StatusBarHeight>},
    {"T", "T", "no toolbars",
     HideBar<&Flags::NoToolbars, &OptionWindow::HideToolbars, &BarHeights::MainToolbarHeight,
             &BarHeights::AnnotationBarHeight>},
    {"U", "U", "no address bar",
     HideBar<&Flags::NoAddressBar, &OptionWindow::HideAddressBar, &BarHeights::AddressBarHeight>},
    {"V", "V", "no section bar",
     HideBar<&Flags::NoSectionBar, &OptionWindow::HideSectionBar, &BarHeights::SectionBarHeight>},
    {"C", "C", "the hand tool does not drag the page", TurnHandPanOff},
    {"A", "A", "no scroll bars",
     HideBar<&Flags::NoScrollBars, &OptionWindow::HideScrollBars, &BarHeights::HScrollHeight,
             &BarHeights::VScrollWidth>},
    {":", ":L,T,W,H", "window left, top, width and height in twips (last in the word)", PlaceWindow},
    {"K", "K", "start minimised", StartMinimised},
};
}  // namespace

// The span refers to a constant with static storage, so it stays valid for the whole run.
std::span<const ViewerOption> ViewerOptionTable() { return kOptions; }

void ParseViewerOptions(std::string_view options, StartupOptions& f, BarHeights& bars,
                        OptionWindow* window) {
  // The empty test must come first, since options[0] needs a character to look at.
  if (options.empty() || options[0] != '/') return;
  for (const ViewerOption& option : kOptions)
    if (options.find(option.Finds) != std::string_view::npos) option.Apply(options, f, bars, window);
}

}  // namespace kex
