/*
 * Feeds option texts to ParseViewerOptions and checks the three places where results land: flags
 * in StartupOptions, bar sizes in BarHeights and calls on an OptionWindow. A table pairs option
 * texts with flags, so a test can compare the complete set of flags and notice one set by mistake.
 * A recording window stands in for the real one and keeps the calls in order. Parsing adds to the
 * options passed in, so tests that need a clean start build a new Parsed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/StartupOptions.h"

using namespace kex;

namespace {
using Flag = int StartupOptions::*;

// Ties an option's text to the member it sets; the member pointer lets one loop test every flag in
// the table.
struct Letter {
  const char* option;
  Flag flag;
};

// The order of this table, not the order in the parsed text, decides the order in which SetFlags()
// lists the options. Expected strings such as "&&! E P Z !!" depend on it.
const std::vector<Letter>& Letters() {
  static const std::vector<Letter> letters = {
      {"&&!", &StartupOptions::NoEditButton},   {"~", &StartupOptions::KeepReportFile},
      {"E", &StartupOptions::DesignMode},       {"L", &StartupOptions::StartNormal},
      {"O", &StartupOptions::NoOpen},           {"S", &StartupOptions::NoSave},
      {"X", &StartupOptions::NoExport},         {"G", &StartupOptions::NoAnnotationTools},
      {"P", &StartupOptions::NoPrint},          {"W", &StartupOptions::AutoSaveOff},
      {"M", &StartupOptions::NoSend},           {"D", &StartupOptions::NoPageButtons},
      {"Z", &StartupOptions::NoZoom},           {"F", &StartupOptions::NoFind},
      {"!!", &StartupOptions::NoHelp},          {"H", &StartupOptions::NoHistory},
      {"R", &StartupOptions::NoReload},         {"J", &StartupOptions::FixedWindowSize},
      {"B", &StartupOptions::NoStatusBar},      {"T", &StartupOptions::NoToolbars},
      {"U", &StartupOptions::NoAddressBar},     {"V", &StartupOptions::NoSectionBar},
      {"A", &StartupOptions::NoScrollBars},
  };
  return letters;
}

// Every flag that is set, by its option.
std::string SetFlags(const StartupOptions& o) {
  std::string set;
  for (const auto& l : Letters())
    if (o.*l.flag) set += std::string(set.empty() ? "" : " ") + l.option;
  return set;
}

// Notes the calls as text in the order they arrive, with the rectangle written out as left, top,
// width, height.
class RecordingWindow : public OptionWindow {
 public:
  void HideStatusBar() override { calls.push_back("status"); }
  void HideToolbars() override { calls.push_back("toolbars"); }
  void HideAddressBar() override { calls.push_back("address"); }
  void HideSectionBar() override { calls.push_back("section"); }
  void HideScrollBars() override { calls.push_back("scroll"); }
  void PlaceWindow(const WindowRect& g) override {
    calls.push_back("place " + std::to_string(g.Left) + "," + std::to_string(g.Top) + "," +
                    std::to_string(g.Width) + "," + std::to_string(g.Height));
  }
  std::vector<std::string> calls;
};

// Starts from default options and bar sizes with a window of its own, so no call or flag carries
// over between cases.
struct Parsed {
  StartupOptions options;
  BarHeights bars;
  RecordingWindow window;
  explicit Parsed(const std::string& text) { ParseViewerOptions(text, options, bars, &window); }
};
}  // namespace

TEST(ParseViewerOptions, EachOptionSetsItsOwnFlag) {
  for (const auto& l : Letters()) {
    Parsed p(std::string("/") + l.option);
    // Comparing the whole list also proves that similar options stay apart: "/!!" must not set the
    // flag of "&&!", nor the other way round.
    EXPECT_EQ(SetFlags(p.options), l.option);
  }
}

TEST(ParseViewerOptions, WhatSetsNothing) {
  // Options count only when the slash is the very first character, so " /E" and "EL" give nothing.
  // Letters are case-sensitive, and a single "!" or "&!" is only part of an option.
  for (const char* text : {"EL", "", "/", "/el", "/!", "/&!", " /E", "/qy"}) {
    Parsed p(text);
    EXPECT_EQ(SetFlags(p.options), "") << text;
    EXPECT_EQ(p.options.MainWindowState, kWindowMaximised) << text;
    EXPECT_TRUE(p.window.calls.empty()) << text;
  }
}

TEST(ParseViewerOptions, OptionsCountAnywhereAndOnlyAdd) {
  Parsed p("/&&!!EZ");  // "&&!" and "!!" overlap
  EXPECT_EQ(SetFlags(p.options), "&&! E Z !!");
  // Parses onto the same options without a window: P joins the flags already there, and the bare
  // "/" that follows clears none of them.
  ParseViewerOptions("/P", p.options, p.bars);
  EXPECT_EQ(SetFlags(p.options), "&&! E P Z !!");
  ParseViewerOptions("/", p.options, p.bars);
  EXPECT_EQ(SetFlags(p.options), "&&! E P Z !!");
}

TEST(ParseViewerOptions, ImmediateEffects) {
  // C has no flag in the table; its effect is looked for in HandPanEnabled.
  Parsed p("/WCBTUVA");
  EXPECT_EQ(p.options.AutoSave, 0);
  EXPECT_EQ(p.options.HandPanEnabled, 0);
  EXPECT_EQ(p.window.calls, (std::vector<std::string>{"status", "toolbars", "address", "section", "scroll"}));
  EXPECT_EQ(p.bars.MainToolbarHeight, 0);
  EXPECT_EQ(p.bars.AnnotationBarHeight, 0);
  EXPECT_EQ(p.bars.StatusBarHeight, 0);
  EXPECT_EQ(p.bars.HScrollHeight, 0);
  EXPECT_EQ(p.bars.VScrollWidth, 0);

  // The counterpart with an unrelated option, which shows that the zeros above are not simply the
  // defaults.
  Parsed none("/E");
  EXPECT_EQ(none.options.AutoSave, 1);
  EXPECT_EQ(none.options.HandPanEnabled, 1);
  EXPECT_EQ(none.bars.MainToolbarHeight, 360);
  EXPECT_EQ(none.bars.StatusBarHeight, 390);
  EXPECT_EQ(none.bars.HScrollHeight, 255);
}

TEST(ParseViewerOptions, Geometry) {
  // Values must fit 16 bits: 40000 is refused, while -32768 is the lowest allowed. A fifth value
  // is ignored, but fewer than four, or one that is not a number, places nothing. The ":" alone
  // already gives the normal state. In "/:1,2,3,4K" the K spoils the fourth number yet still
  // counts as an option, so the window is minimised without being placed.
  struct Case {
    const char* text;
    const char* placed;  // "" when the window is left alone
    int state;
  } cases[] = {
      {"/:100,200,9000,7000", "place 100,200,9000,7000", kWindowNormal},
      {"/:-5,0,2.5,3.5", "place -5,0,2,4", kWindowNormal},  // halves go to even
      {"/:1,2,3,4,5", "place 1,2,3,4", kWindowNormal},
      {"/:1,2:10,20,30,40", "place 10,20,30,40", kWindowNormal},  // after the last ":"
      {"/:1,2,3", "", kWindowNormal},
      {"/:1,2,x,4", "", kWindowNormal},
      {"/:1,2,,4", "", kWindowNormal},
      {"/:1,2,3,40000", "", kWindowNormal},
      {"/:1,2,3,-32768", "place 1,2,3,-32768", kWindowNormal},
      {"/K:1,2,3,4", "place 1,2,3,4", kWindowMinimised},  // still placed, then minimised
      {"/:1,2,3,4K", "", kWindowMinimised},
      {"/K", "", kWindowMinimised},
  };
  for (const auto& c : cases) {
    Parsed p(c.text);
    std::string placed = p.window.calls.empty() ? "" : p.window.calls.back();
    EXPECT_EQ(placed, c.placed) << c.text;
    EXPECT_EQ(p.options.MainWindowState, c.state) << c.text;
    // A refused geometry must leave the stored rectangle untouched too: "1,2,x,4" may not leave 1
    // and 2 behind.
    if (*c.placed == '\0') {
      EXPECT_EQ(p.options.WindowGeometry, WindowRect{}) << c.text;
    }
  }
  Parsed stored("/J:10,20,300,400");
  EXPECT_EQ(stored.options.WindowGeometry, (WindowRect{10, 20, 300, 400}));
  EXPECT_EQ(stored.options.FixedWindowSize, 1);
}
