// The checks every window test runs catch what they stand for: a control of
// the bars asking more room than the screen, a window grown past it, a page
// out of sight and a heap far beyond the report's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <memory>
#include <string>
#include <vector>

#include "ViewerTestSupport.h"
#include "WindowInvariants.h"
#include "viewer/PagePicture.h"

using namespace kex;
using namespace kextest;

namespace {

std::string Joined(const std::vector<std::string>& faults) {
  std::string all;
  for (const std::string& f : faults) all += f + "\n";
  return all;
}

}  // namespace

TEST(WindowInvariants, EachCheckCatchesWhatItStandsFor) {
  struct Case {
    const char* what;
    std::function<void(rpg_01&, std::vector<char>&)> disturb;
    const char* said;
  };
  const Case cases[] = {
      {"nothing done", [](rpg_01&, std::vector<char>&) {}, ""},
      {"a label of the status bar asking for a long line",
       [](rpg_01& w, std::vector<char>&) { w.StatusBar1->addWidget(new QLabel(QString(3000, 'x'))); },
       "asks at least"},
      {"the window grown past its screen", [](rpg_01& w, std::vector<char>&) { w.resize(2400, 900); },
       "on a screen of"},
      {"the page moved out of sight", [](rpg_01& w, std::vector<char>&) { w.p1->move(5000, 5000); },
       "shows 0x0"},
      {"the heap holding far more than the report needs",
       [](rpg_01&, std::vector<char>& held) { held.assign(size_t{160} << 20, 'h'); }, "the heap holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindowParts parts;
    const std::string report = parts.dir / "short.kex";
    WriteFile(report, "REPORT_TITLE=Short\r\nPAPERSIZE=A6\r\n[HEADER]\r\n[DATA]\r\n{S=9}{100}One line{\\N}\r\n");
    rpg_01& w = parts.MakeWindow();
    w.show();
    QApplication::processEvents();
    w.LoadReport(report);
    std::vector<char> held;
    c.disturb(w, held);
    QApplication::processEvents();
    const std::string faults = Joined(WindowFaults(w));
    if (*c.said == 0)
      EXPECT_EQ(faults, "");
    else
      EXPECT_NE(faults.find(c.said), std::string::npos) << faults;
  }
}
