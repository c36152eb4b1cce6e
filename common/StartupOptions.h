#pragma once
// Option switches ("/" followed by letters, and ":" with a window geometry)
// that trim the viewer's window. They come from the command line, from the
// setting DEFAULT_ARGUMENTS and from a report's VIEWEROPTIONS; flags are only
// ever set, so a report's options add to those of the start.
#include <cstdint>
#include <span>
#include <string_view>

namespace kex {

// Main window states.
constexpr int kWindowNormal = 0;
constexpr int kWindowMinimised = 1;
constexpr int kWindowMaximised = 2;

// Left, top, width and height of the main window in twips.
struct WindowRect {
  int16_t Left = 0;
  int16_t Top = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  bool operator==(const WindowRect&) const = default;
};

// What the window layout allows for each bar, in twips.
struct BarHeights {
  int32_t MainToolbarHeight = 360;
  int32_t AddressBarHeight = 0;     // the address toolbar's own height, once it exists
  int32_t SectionBarHeight = 0;
  int32_t TemplateBarHeight = 0;
  int32_t AnnotationBarHeight = 0;  // the annotation toolbar's own height, once it exists
  int32_t StatusBarHeight = 390;
  int32_t HScrollHeight = 255;
  int32_t VScrollWidth = 255;
};

struct StartupOptions {
  int NoEditButton = 0;       // "&&!"
  int KeepReportFile = 0;     // "~"
  int DesignMode = 0;         // "E"
  int StartNormal = 0;        // "L"
  int NoOpen = 0;             // "O"
  int NoSave = 0;             // "S"
  int NoExport = 0;           // "X"
  int NoAnnotationTools = 0;  // "G"
  int NoPrint = 0;            // "P"
  int AutoSaveOff = 0;        // "W"
  int NoSend = 0;             // "M"
  int NoPageButtons = 0;      // "D"
  int NoZoom = 0;             // "Z"
  int NoFind = 0;             // "F"
  int NoHelp = 0;             // "!!"
  int NoHistory = 0;          // "H"
  int NoReload = 0;           // "R"
  int FixedWindowSize = 0;    // "J"
  int NoStatusBar = 0;        // "B"
  int NoToolbars = 0;         // "T"
  int NoAddressBar = 0;       // "U"
  int NoSectionBar = 0;       // "V"
  int NoScrollBars = 0;       // "A"

  // State the options change besides their flags.
  int AutoSave = 1;        // "W" clears it
  int HandPanEnabled = 1;  // "C" clears it
  int MainWindowState = kWindowMaximised;  // ":" normal, then "K" minimised
  WindowRect WindowGeometry;               // ":l,t,w,h"; all 0 when never given
};

// What some options do to the main window at once. The viewer's window
// implements it; without a window only the flags and bar heights change.
class OptionWindow {
 public:
  virtual ~OptionWindow() = default;
  virtual void HideStatusBar() = 0;
  virtual void HideToolbars() = 0;  // the main and the annotation toolbar
  virtual void HideAddressBar() = 0;
  virtual void HideSectionBar() = 0;
  virtual void HideScrollBars() = 0;  // both bars and their corner covers
  // Puts a maximised or minimised window into the normal state, then moves
  // and sizes it.
  virtual void PlaceWindow(const WindowRect& geometry) = 0;
};

// One option switch: what finds it in an option text, how it is written for a
// user, what it means, and what it does when found.
struct ViewerOption {
  std::string_view Finds;
  std::string_view Written;
  std::string_view Meaning;
  void (*Apply)(std::string_view options, StartupOptions& flags, BarHeights& bars, OptionWindow* window);
};

// Every option, in the order the parser tests them: the window actions
// happen in it.
std::span<const ViewerOption> ViewerOptionTable();

// Sets the flag of every option found anywhere in `options` when it begins
// with "/"; letters count in upper case only. A geometry after the last ":"
// is used only when all four values are whole 16-bit numbers.
void ParseViewerOptions(std::string_view options, StartupOptions& flags, BarHeights& bars,
                        OptionWindow* window = nullptr);

}  // namespace kex
