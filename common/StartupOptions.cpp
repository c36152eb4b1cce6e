#include "common/StartupOptions.h"

#include <optional>
#include <string>

#include "common/Fields.h"
#include "common/Numbers.h"

namespace kex {
namespace {
std::optional<int16_t> GeometryValue(const std::string& text) {
  auto value = WholeNumberFromText(text);
  if (!value || *value < INT16_MIN || *value > INT16_MAX) return std::nullopt;
  return static_cast<int16_t>(*value);
}

// All four of "l,t,w,h", or nothing.
std::optional<WindowRect> ReadGeometry(std::string_view options) {
  size_t colon = options.rfind(':');
  std::string text(options.substr(colon + 1));
  std::optional<int16_t> v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = GeometryValue(NthField(text, i + 1, ","));
    if (!v[i]) return std::nullopt;
  }
  return WindowRect{*v[0], *v[1], *v[2], *v[3]};
}
}  // namespace

void ParseViewerOptions(std::string_view options, StartupOptions& f, BarHeights& bars,
                        OptionWindow* window) {
  if (options.empty() || options[0] != '/') return;
  auto has = [&](std::string_view option) { return options.find(option) != std::string_view::npos; };

  // Tested in this order: the window actions happen in it.
  if (has("&&!")) f.NoEditButton = 1;
  if (has("~")) f.KeepReportFile = 1;
  if (has("E")) f.DesignMode = 1;
  if (has("L")) f.StartNormal = 1;
  if (has("O")) f.NoOpen = 1;
  if (has("S")) f.NoSave = 1;
  if (has("X")) f.NoExport = 1;
  if (has("G")) f.NoAnnotationTools = 1;
  if (has("P")) f.NoPrint = 1;
  if (has("W")) {
    f.AutoSaveOff = 1;
    f.AutoSave = 0;
  }
  if (has("M")) f.NoSend = 1;
  if (has("D")) f.NoPageButtons = 1;
  if (has("Z")) f.NoZoom = 1;
  if (has("F")) f.NoFind = 1;
  if (has("!!")) f.NoHelp = 1;
  if (has("H")) f.NoHistory = 1;
  if (has("R")) f.NoReload = 1;
  if (has("J")) f.FixedWindowSize = 1;
  if (has("B")) {
    f.NoStatusBar = 1;
    if (window) window->HideStatusBar();
    bars.StatusBarHeight = 0;
  }
  if (has("T")) {
    f.NoToolbars = 1;
    if (window) window->HideToolbars();
    bars.MainToolbarHeight = 0;
    bars.AnnotationBarHeight = 0;
  }
  if (has("U")) {
    f.NoAddressBar = 1;
    if (window) window->HideAddressBar();
    bars.AddressBarHeight = 0;
  }
  if (has("V")) {
    f.NoSectionBar = 1;
    if (window) window->HideSectionBar();
    bars.SectionBarHeight = 0;
  }
  if (has("C")) f.HandPanEnabled = 0;
  if (has("A")) {
    f.NoScrollBars = 1;
    if (window) window->HideScrollBars();
    bars.HScrollHeight = 0;
    bars.VScrollWidth = 0;
  }
  if (has(":")) {
    f.MainWindowState = kWindowNormal;
    if (auto geometry = ReadGeometry(options)) {
      f.WindowGeometry = *geometry;
      if (window) window->PlaceWindow(*geometry);
    }
  }
  if (has("K")) f.MainWindowState = kWindowMinimised;
}

}  // namespace kex
