// The print program: prints a report from the one argument the viewer's
// print dialog writes ("#EXPERTMODE|report|printer|pages|copies|..."). A
// fourteenth field names a PDF file the pages go into instead of a printer.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/ControlProcess.h"
#include "control/Kex.h"

namespace {

// Field `n` (from 1) of the "|"-separated argument; "" when it has fewer.
std::string Field(const std::string& text, int n) {
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = text.find('|', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return text.substr(start, text.find('|', start) - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kexprint \"#EXPERTMODE|report|printer|pages|copies|...\"\n");
    return 2;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  // No box can be shown here: what a box would say ends the call and is
  // written to standard error.
  kex::ControlProcess process;
  kex::Kex control(process);
  if (!control.Response.IsEmpty()) {
    std::fprintf(stderr, "kexprint: %s\n", control.LastError().c_str());
    return 1;
  }
  control.ViewerArguments = argv[1];
  control.PrintToPdf = Field(argv[1], 14);
  int16_t prompt = 0, refresh = 0, noPrint = 0;
  control.PrintReport(prompt, refresh, noPrint);
  double response = 0;
  control.Response.ToNumber(response);
  if (response == 0) return 0;
  std::fprintf(stderr, "kexprint: %s\n",
               control.LastError().empty() ? ("response " + control.Response.Text()).c_str()
                                           : control.LastError().c_str());
  return 1;
}
