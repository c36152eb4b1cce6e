// The PDF converter: prints a report into a PDF file through the control's
// print driver. Called as "kex2pdf SOURCE, TARGET, -V": the source and the
// target each as an argument (a trailing comma is dropped) or the whole line
// as one argument. Options beginning "-V" are accepted and change nothing;
// "--pictures=FOLDER" names where the report's relative picture names are
// found, for a work copy that lies elsewhere than the report it was made from.
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "apps/PageBuffers.h"
#include "apps/ProgramFailure.h"
#include "apps/PrintOutcome.h"
#include "common/PagesBegun.h"
#include "common/ProgramOptions.h"
#include "control/ControlProcess.h"
#include "control/Kex.h"
#include "platform/FileWrites.h"
#include "platform/ProcessThreads.h"

namespace {

constexpr const char* kUsage = "usage: kex2pdf SOURCE, TARGET, -V\n";
constexpr const char* kHelp =
    "Prints the report SOURCE into the PDF file TARGET: every page, as many\n"
    "times as the report's COPIES asks (once when it does not say).\n"
    "SOURCE and TARGET come as arguments of their own or as one line.\n"
    "  -V...         accepted, changes nothing\n"
    "  --pictures=FOLDER  relative picture names of SOURCE are found in FOLDER\n"
    "                (by default beside SOURCE)\n"
    "  -h, --help    show this text and end\n"
    "  --version     show the version and end\n";

std::string WithoutComma(std::string s) {
  while (!s.empty() && (s.back() == ',' || s.back() == ' ')) s.pop_back();
  return s;
}

bool Usage() {
  std::fputs(kUsage, stderr);
  return false;
}

constexpr std::string_view kPicturesOption = "--pictures=";

// SOURCE, TARGET and the picture folder from the arguments.
bool ReadArguments(int argc, char** argv, std::string& source, std::string& target, std::string& pictures) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1) {
    const std::string line = args[0];
    const size_t first = line.find(", ");
    if (first == std::string::npos) return Usage();
    const size_t second = line.find(", ", first + 2);
    args = {line.substr(0, first), line.substr(first + 2, second == std::string::npos ? std::string::npos : second - first - 2)};
    if (second != std::string::npos) args.push_back(line.substr(second + 2));
  }
  if (args.size() < 2) return Usage();
  source = WithoutComma(args[0]);
  target = WithoutComma(args[1]);
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string option = WithoutComma(args[i]);
    if (option.starts_with(kPicturesOption)) pictures = option.substr(kPicturesOption.size());
    else if (!option.starts_with("-V")) return Usage();
  }
  return !source.empty() && !target.empty() ? true : Usage();
}

int Run(int argc, char** argv) {
  // Ours alone, the process holds no write to the file-size limit's
  // signal: a write past a user's ulimit fails and is said.
  kex::IgnoreFileSizeSignal();
  switch (kex::FindStandardOption({argv + 1, argv + argc})) {
    case kex::StandardOption::Help: std::printf("%s%s", kUsage, kHelp); return 0;
    case kex::StandardOption::Version: std::puts(kex::VersionLine("kex2pdf").c_str()); return 0;
    case kex::StandardOption::None: break;
  }
  std::string source, target, pictures;
  if (!ReadArguments(argc, argv, source, target, pictures)) return 2;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  kexapp::KeepPageBuffers();
  const kex::QtPoolThreadsLeave poolThreadsLeave;  // outlives the application
  QGuiApplication app(argc, argv);
  kex::FixedPrinterDirectory noPrinters;
  // No box can be shown here: what a box would tell becomes a note on
  // standard error, and only a question ends the call.
  kex::ControlProcess process(&noPrinters);
  kex::Kex control(process);
  if (!control.Response.IsEmpty()) {
    std::fprintf(stderr, "kex2pdf: %s\n", control.LastError().c_str());
    return 1;
  }
  control.PrintToPdf = target;
  // Whoever started the conversion may follow it page by page.
  process.Printer.OnPageBegun = kex::PageCountKeeper();
  // Every page with its marks, as many times as the report's own COPIES
  // asks, at the report's own print zoom: a print that names neither takes
  // the report's, by whatever route.
  control.ViewerArguments = "#EXPERTMODE|" + source + "||||0|1|1|||" + pictures + "|1";
  for (const std::string* name : {&source, &pictures}) {
    if (name->find('|') != std::string::npos) {
      std::fprintf(stderr, "kex2pdf: %s: a name holding \"|\" cannot be printed\n", name->c_str());
      return 1;
    }
  }
  int16_t prompt = 0, refresh = 0, noPrint = 0;
  control.PrintReport(prompt, refresh, noPrint);
  double response = 0;
  control.Response.ToNumber(response);
  // The answer alone tells: a target there before says nothing of this job.
  if (response == 0) {
    kexapp::WriteLines("kex2pdf", control.LastError());
    return 0;
  }
  kexapp::WriteLines("kex2pdf", kexapp::PrintFailure(control, source));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  return kexapp::RunGuarded("kex2pdf", [&] { return Run(argc, argv); });
}
