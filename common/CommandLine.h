#pragma once
// The viewer's command line: the report to open and the word of option
// switches. Arguments come as argv; the first one that is not a switch word
// is the report address. A switch word keeps its "/" form ("/EL",
// "/:0,0,9000,7000") and counts only when it names no existing path, so an
// absolute Linux path is never taken for switches. An address may come as a
// "viewkexreport:" link (percent-encoded, address and switches in one text).
#include <string>
#include <string_view>
#include <vector>

namespace kex {

struct BarHeights;
class OptionWindow;
struct StartupOptions;

constexpr std::string_view kReportLinkPrefix = "viewkexreport:";
constexpr const char* kReportExtension = ".kex";

struct CommandLine {
  bool Empty = true;          // started without any argument
  std::string ReportAddress;  // local path or web address; empty when none
  std::string SwitchWord;     // upper-cased, beginning "/"; empty when none
  std::string LastFolder;     // the current folder, only when Empty
};

// `args` are the arguments after the program name.
CommandLine ReadCommandLine(const std::vector<std::string>& args);

// True for "/" followed by option characters, naming no existing path.
bool IsSwitchWord(std::string_view arg);

// The report address from one address text: "?" stands for a blank (except
// in a web address with a scheme, or a path that exists as written), a local
// path is taken whole, a web address up to its first blank, ".kex" is added
// to a file name without a dot.
std::string ReportAddressFrom(std::string text);

// The report opened first: the address, else OPEN of the settings (inside
// the data folder when it names no folder).
std::string FirstReportFile(const std::string& reportAddress, const std::string& openAtStart,
                            const std::string& dataFolder);

// Parses the switch word, or else DEFAULT_ARGUMENTS (given a leading "/",
// which the setting keeps, and parsed as it stands); then L makes the window
// start normal.
void ApplyStartupSwitches(const std::string& switchWord, std::string& defaultArguments,
                          StartupOptions& options, BarHeights& bars, OptionWindow* window);

}  // namespace kex
