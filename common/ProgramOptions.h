#pragma once
// The options every program of ours answers before it does anything else:
// --help (or -h) and --version. Each counts only when it names no existing
// file or folder, so a report called "--help" still opens.
#include <string>
#include <string_view>
#include <vector>

namespace kex {

enum class StandardOption { None, Help, Version };

// The first of the options among `args` (the arguments after the program name).
StandardOption FindStandardOption(const std::vector<std::string>& args);

// The first of `args` that reads as an option ("-" and more) none of ours,
// unless it names an existing file or folder, as it stands or with
// `extension` appended where the program appends it (to a name holding no
// "."); "" when there is none. Such a word is no report to open.
std::string FindUnknownOption(const std::vector<std::string>& args, std::string_view extension);

// "kex 0.1": the program's name and the version of this build.
std::string VersionLine(std::string_view program);

// The variable of the print program's environment naming a file its
// starter made, where the program keeps the number of pages it has begun.
constexpr const char* kPrintProgressVariable = "KEX_PRINT_PROGRESS";
// The variable naming the report as its starter shows it, when the print
// program is handed a work copy of it: what the program says names that.
constexpr const char* kPrintReportNameVariable = "KEX_PRINT_REPORT";

}  // namespace kex
