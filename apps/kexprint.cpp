// The print program: prints a report from the one argument the viewer's
// print dialog writes ("#EXPERTMODE|report|printer|pages|copies|...").
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/ControlProcess.h"
#include "control/Kex.h"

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
