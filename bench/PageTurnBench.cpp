// The page turn as the user sees it: the next page of the generated
// 200,000-line report drawn and shown through the main window, against
// drawing the same page straight onto a page picture with the engine alone
// (the floor the window's own work adds to).
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchWindow.h"
#include "GeneratedReport.h"
#include "platform/qt/QtSurface.h"

namespace {
constexpr int kTurns = 60;
constexpr int32_t kFirstPage = 1500;

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string folder = kexbench::BenchFolder("kex-pageturn");
  if (folder.empty()) return 1;
  const std::string report = kexbench::GenerateReport(folder + "/report.kex", 200000);

  kexbench::BenchWindow w(folder);
  // Pages of the height this benchmark has always turned.
  w.ctx.files.settings.MaxYDefault = "500";
  if (!w.Load(report)) return 1;
  kex::rpg_01& window = w.window;
  kex::DocumentEngine& engine = w.engine;

  // Through the window: the page drawn, the picture shown, links, panes,
  // status and scroll bars set.
  window.GoToPageNumber(kFirstPage);
  app.processEvents();  // the window's first showing is no page turn
  std::vector<double> turns, turnsCpu;
  for (int i = 0; i < kTurns; ++i) {
    auto t = std::chrono::steady_clock::now();
    const double cpu = kexbench::ProcessorSeconds();
    window.GoToNextPage();
    app.processEvents();  // the paint of the new picture
    turnsCpu.push_back(kexbench::ProcessorSeconds() - cpu);
    turns.push_back(Seconds(t)); if (getenv("TURNS")) std::printf("turn %d %.2f cpu %.2f\n", i, turns.back() * 1e3, turnsCpu.back() * 1e3);
  }
  const int32_t reached = engine.CurrentPage();

  // The engine alone, the same pages onto a fresh page picture each time.
  const kex::PageGeometry page = engine.Geometry();
  std::vector<double> draws;
  for (int i = 0; i < kTurns; ++i) {
    auto t = std::chrono::steady_clock::now();
    kex::QtSurface surface(page.PageWidth, page.PageLength);
    engine.DrawPage(kFirstPage + 1 + i, 1, surface);
    draws.push_back(Seconds(t));
  }

  const double turn = Median(turns), draw = Median(draws);
  std::printf("200,000-line report, %d pages; %d page turns from page %d (to page %d)\n",
              engine.PageCount(), kTurns, kFirstPage, reached);
  std::printf("  engine draws a page:          %8.2f ms (median)\n", draw * 1e3);
  std::printf("  window turns and shows a page: %8.2f ms (median, %.2f x the engine's draw)\n",
              turn * 1e3, turn / draw);
  std::printf("  slowest window page turn:      %8.2f ms\n", *std::max_element(turns.begin(), turns.end()) * 1e3);
  std::printf("  processor time of a turn:      %8.2f ms (median), %.2f ms (slowest)\n", Median(turnsCpu) * 1e3,
              *std::max_element(turnsCpu.begin(), turnsCpu.end()) * 1e3);
  // One line for bench/peers.sh.
  std::printf("slowest-turn-cpu-seconds %.4f\n", *std::max_element(turnsCpu.begin(), turnsCpu.end()));
  window.hide();
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
