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
//   kexhost --width TEXT FONT SIZE BOLD  TextWidth (--height: TextHeight)
//   kexhost --wrap TEXT WIDTH FONT SIZE BOLD LINE      WordWrap
//   kexhost --stretch TEXT WIDTH FONT SIZE BOLD        Stretch
//   kexhost --fit TEXT WIDTH FONT BOLD   ForceToFit
//   kexhost --each FILE                  each line of FILE one of the calls
//                                        above, its words separated by tabs,
//                                        each on a Kex of its own, in turn
//   kexhost --one FILE                   the same, all on one Kex
// Output: "created:" and the instance's Response and error, then for
// --pack and --txt "name:" and the name the call handed back in its
// variable, for the text methods "result:" and what they returned, then
// "response:" and the call's Response and error, one line each (an error
// of several lines goes on to the end). With --each and --one, each call's
// output follows a line "call:" and the call's line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "control/Kex.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kexhost REPORT PDF [PROMPT] | --print ARGUMENTS [PDF] | --pack REPORT TARGET |\n"
               "       --txt LISTING OUTPUT [TABLE [LENGTH WIDTH SIZE]] | --kill NAME |\n"
               "       --width|--height TEXT FONT SIZE BOLD | --wrap TEXT WIDTH FONT SIZE BOLD LINE |\n"
               "       --stretch TEXT WIDTH FONT SIZE BOLD | --fit TEXT WIDTH FONT BOLD | --each FILE | --one FILE\n");
  return 2;
}

// The words of a text method after its name: how many it takes.
size_t TextMethodWords(const std::string& method) {
  if (method == "--width" || method == "--height") return 4;
  if (method == "--wrap") return 6;
  if (method == "--stretch") return 5;
  if (method == "--fit") return 4;
  return 0;
}

// One call of a text method on `control`.
void TextCall(kex::Kex& control, const std::vector<std::string>& args) {
  const std::string& method = args[0];
  std::vector<kex::Variant> v(args.begin() + 1, args.end());
  kex::Variant result;
  if (method == "--width") result = control.TextWidth(v[0], v[1], v[2], v[3]);
  else if (method == "--height") result = control.TextHeight(v[0], v[1], v[2], v[3]);
  else if (method == "--wrap") result = control.WordWrap(v[0], v[1], v[2], v[3], v[4], v[5]);
  else if (method == "--fit") result = control.ForceToFit(v[0], v[1], v[2], v[3]);
  else {
    kex::Variant open, close;
    result = control.Stretch(v[0], v[1], v[2], v[3], v[4], open, close);
  }
  std::printf("result: %s\n", result.Text().c_str());
}

// One call, `args` as the command line has them after the program's name,
// on `shared` or, without one, on a Kex of its own.
int Call(const std::vector<std::string>& args, kex::Kex* shared = nullptr) {
  const size_t argc = args.size() + 1;
  if (argc < 3) return Usage();
  const std::string method = args[0];
  if ((method == "--pack" && argc != 4) || (method == "--txt" && argc != 4 && argc != 5 && argc != 8) ||
      (method == "--kill" && argc != 3) || (method == "--print" && argc != 3 && argc != 4) ||
      (TextMethodWords(method) > 0 && args.size() != TextMethodWords(method) + 1))
    return Usage();
  std::optional<kex::Kex> own;
  if (!shared) {
    own.emplace();
    std::printf("created: %s|%s\n", own->Response.Text().c_str(), own->LastError().c_str());
    std::fflush(stdout);
  }
  kex::Kex& control = shared ? *shared : *own;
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
  } else if (TextMethodWords(method) > 0) {
    TextCall(control, args);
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
  if (args.size() != 2 || (args[0] != "--each" && args[0] != "--one")) return Call(args);
  std::optional<kex::Kex> one;
  if (args[0] == "--one") {
    one.emplace();
    std::printf("created: %s|%s\n", one->Response.Text().c_str(), one->LastError().c_str());
  }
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
    if (const int status = Call(words, one ? &*one : nullptr); status != 0) return status;
  }
  return 0;
}
