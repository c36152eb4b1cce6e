// A host program of the report control, as a program that knows nothing of
// Qt would be: it makes a Kex with the library's own process state and
// prints one report into a PDF file, then writes what the control answered.
//   kexhost REPORT PDF [PROMPT]
// Output: "created:" and the instance's Response and error, then
// "response:" and the call's Response and error, one line each.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/Kex.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kexhost REPORT PDF [PROMPT]\n");
    return 2;
  }
  kex::Kex control;
  std::printf("created: %s|%s\n", control.Response.Text().c_str(), control.LastError().c_str());
  std::fflush(stdout);
  control.KexFileName = argv[1];
  control.PrintToPdf = argv[2];
  int16_t prompt = static_cast<int16_t>(argc > 3 ? std::atoi(argv[3]) : 0), refresh = 0, noPrint = 0;
  control.PrintReport(prompt, refresh, noPrint);
  std::printf("response: %s|%s\n", control.Response.Text().c_str(), control.LastError().c_str());
  std::fflush(stdout);
  return 0;
}
