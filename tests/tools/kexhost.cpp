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
//   kexhost --each FILE                  each line of FILE one of the calls
//                                        above, its words separated by tabs,
//                                        each on a Kex of its own, in turn
// Output: "created:" and the instance's Response and error, then for
// --pack and --txt "name:" and the name the call handed back in its
// variable, then "response:" and the call's Response and error, one line
// each (an error of several lines goes on to the end). With --each, each
// call's output follows a line "call:" and the call's line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "control/Kex.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kexhost REPORT PDF [PROMPT] | --print ARGUMENTS [PDF] | --pack REPORT TARGET |\n"
               "       --txt LISTING OUTPUT [TABLE [LENGTH WIDTH SIZE]] | --kill NAME | --each FILE\n");
  return 2;
}

// One call, `args` as the command line has them after the program's name.
int Call(const std::vector<std::string>& args) {
  const size_t argc = args.size() + 1;
  if (argc < 3) return Usage();
  const std::string method = args[0];
  if ((method == "--pack" && argc != 4) || (method == "--txt" && argc != 4 && argc != 5 && argc != 8) ||
      (method == "--kill" && argc != 3) || (method == "--print" && argc != 3 && argc != 4))
    return Usage();
  kex::Kex control;
  std::printf("created: %s|%s\n", control.Response.Text().c_str(), control.LastError().c_str());
  std::fflush(stdout);
  int16_t prompt = 0, refresh = 0, noPrint = 0;
  if (method == "--pack") {
    control.KexFileName = args[1];
    kex::Variant target = args[2];
    control.SaveAsPack(target);
    std::printf("name: %s\n", target.Text().c_str());
  } else if (method == "--txt") {
    kex::Variant in = args[1], out = args[2], table = argc > 4 ? args[3] : "", orientation = 2, length = 16840,
                 width = 11900, font = "Arial", size = 10;
    if (argc == 8) length = args[4], width = args[5], size = args[6];
    control.TxtToKex(in, out, table, orientation, length, width, font, size);
    std::printf("name: %s\n", in.Text().c_str());
  } else if (method == "--kill") {
    control.KexFileName = args[1];
    control.KillReport();
  } else if (method == "--print") {
    control.ViewerArguments = args[1];
    if (argc > 3) control.PrintToPdf = args[2];
    control.PrintReport(prompt, refresh, noPrint);
  } else {
    control.KexFileName = args[0];
    control.PrintToPdf = args[1];
    prompt = static_cast<int16_t>(argc > 3 ? std::atoi(args[2].c_str()) : 0);
    control.PrintReport(prompt, refresh, noPrint);
  }
  std::printf("response: %s|%s\n", control.Response.Text().c_str(), control.LastError().c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 2 || args[0] != "--each") return Call(args);
  std::ifstream calls(args[1]);
  if (!calls) {
    std::fprintf(stderr, "kexhost: %s cannot be read\n", args[1].c_str());
    return 2;
  }
  for (std::string line; std::getline(calls, line);) {
    std::vector<std::string> words;
    for (size_t from = 0;; ) {
      const size_t tab = line.find('\t', from);
      words.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    std::printf("call: %s\n", line.c_str());
    std::fflush(stdout);
    if (const int status = Call(words); status != 0) return status;
  }
  return 0;
}
