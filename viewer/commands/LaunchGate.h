#pragma once
// Opening and starting what a text that is no viewer command names. Web
// addresses and plain documents open with the desktop's handler when the
// user clicked for them; a program, or anything that nobody clicked for,
// runs only after the user has seen the exact program and arguments and
// agreed. Programs get an argument vector; no shell ever reads the text.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/commands/CommandOrigin.h"

namespace kex {

class MessageBoxes;
struct LanguageTable;

constexpr const char* kDesktopOpener = "xdg-open";
// Answers remembered for one report; past this, launches ask every time.
constexpr size_t kMaxRememberedLaunches = 1000;

enum class LaunchKind {
  Nothing,      // names nothing that can be opened or started
  WebAddress,   // http, https, ftp or mailto
  Document,     // an existing file that is no program, or a folder
  OtherOpener,  // left to the desktop's handler but able to run something:
                // other address schemes, desktop entries, scripts
  Program,      // an executable file, with its arguments
};

struct LaunchPlan {
  LaunchKind Kind = LaunchKind::Nothing;
  std::string Program;                 // the program that would run, as a full path or xdg-open
  std::vector<std::string> Arguments;  // its arguments
};

// Splits a command line into words: blanks and tabs separate, double quotes
// group (and are removed), two double quotes inside quotes give one. No other
// character is special: "\" stays, as Windows paths in reports need.
std::vector<std::string> SplitCommandLine(std::string_view text);

// What `text` names, following the desktop's conventions for addresses and
// the PATH for program names.
LaunchPlan PlanLaunch(const std::string& text);

// How the display names a launch: the program, then each argument quoted on
// its own line, control characters made visible.
std::string DescribeLaunch(const std::string& program, const std::vector<std::string>& arguments);

class LaunchGate {
 public:
  LaunchGate(MessageBoxes& boxes, const LanguageTable& language)
      : boxes_(boxes), language_(language) {}

  // Opens or starts what `text` names; true when something was started.
  bool Launch(const std::string& text, CommandOrigin origin);
  // Starts one of our own programs: at once on a click, else after asking.
  // A program that cannot be started is said in a box.
  bool StartOwnProgram(const std::string& program, const std::vector<std::string>& arguments,
                       CommandOrigin origin);
  // A new report: every answer is asked again.
  void Forget() { answers_.clear(); }

 private:
  bool Allowed(const std::string& program, const std::vector<std::string>& arguments);

  MessageBoxes& boxes_;
  const LanguageTable& language_;
  std::map<std::vector<std::string>, bool> answers_;
};

// Starts `program` with `arguments` (and `environment`, "NAME=value", beside
// this process's) and reaps it when it ends, without waiting for it;
// `whenEnded`, if given, is then called on another thread.
// Returns the process id, or -1 with `error` set (`whenEnded` is not called).
int32_t StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                      std::string* error = nullptr, std::function<void()> whenEnded = {},
                      const std::vector<std::string>& environment = {});

// StartDetached for a program of ours, named by its full path: when it is
// missing or cannot be started a box says so, naming it.
bool StartProgramOrSay(const std::string& program, const std::vector<std::string>& arguments,
                       MessageBoxes& boxes, const LanguageTable& language,
                       std::function<void()> whenEnded = {}, const std::vector<std::string>& environment = {});

}  // namespace kex
