// A host program of the report control, as a program that knows nothing of
// Qt would be: it makes a Kex with the library's own process state, calls
// one method, then writes what the control answered.
//   kexhost REPORT PDF [PROMPT]          PrintReport into the PDF file
//   kexhost --print ARGUMENTS [PDF]      PrintReport of a print string
//                                        (ViewerArguments), into PDF if given
//   kexhost --pack REPORT TARGET         SaveAsPack
//   kexhost --txt LISTING OUTPUT [TABLE [LENGTH WIDTH SIZE]]
//                                        TxtToKex, landscape, Arial; A4 at
//                                        10 points unless given
//   kexhost --kill NAME                  KillReport
// Output: "created:" and the instance's Response and error, then for
// --pack and --txt "name:" and the name the call handed back in its
// variable, then "response:" and the call's Response and error, one line
// each (an error of several lines goes on to the end).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/Kex.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kexhost REPORT PDF [PROMPT] | --print ARGUMENTS [PDF] | --pack REPORT TARGET |\n"
               "       --txt LISTING OUTPUT [TABLE [LENGTH WIDTH SIZE]] | --kill NAME\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string method = argv[1];
  if ((method == "--pack" && argc != 4) || (method == "--txt" && argc != 4 && argc != 5 && argc != 8) ||
      (method == "--kill" && argc != 3) || (method == "--print" && argc != 3 && argc != 4))
    return Usage();
  kex::Kex control;
  std::printf("created: %s|%s\n", control.Response.Text().c_str(), control.LastError().c_str());
  std::fflush(stdout);
  int16_t prompt = 0, refresh = 0, noPrint = 0;
  if (method == "--pack") {
    control.KexFileName = argv[2];
    kex::Variant target = argv[3];
    control.SaveAsPack(target);
    std::printf("name: %s\n", target.Text().c_str());
  } else if (method == "--txt") {
    kex::Variant in = argv[2], out = argv[3], table = argc > 4 ? argv[4] : "", orientation = 2, length = 16840,
                 width = 11900, font = "Arial", size = 10;
    if (argc == 8) length = argv[5], width = argv[6], size = argv[7];
    control.TxtToKex(in, out, table, orientation, length, width, font, size);
    std::printf("name: %s\n", in.Text().c_str());
  } else if (method == "--kill") {
    control.KexFileName = argv[2];
    control.KillReport();
  } else if (method == "--print") {
    control.ViewerArguments = argv[2];
    if (argc > 3) control.PrintToPdf = argv[3];
    control.PrintReport(prompt, refresh, noPrint);
  } else {
    control.KexFileName = argv[1];
    control.PrintToPdf = argv[2];
    prompt = static_cast<int16_t>(argc > 3 ? std::atoi(argv[3]) : 0);
    control.PrintReport(prompt, refresh, noPrint);
  }
  std::printf("response: %s|%s\n", control.Response.Text().c_str(), control.LastError().c_str());
  std::fflush(stdout);
  return 0;
}
