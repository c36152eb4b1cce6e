/*
 * Tells options from report names on the command line and builds the version text. Both scans walk
 * the arguments in order and stop at the first match, asking the file system about a word only
 * when it looks like an option.
 */
#include "common/ProgramOptions.h"

#include <sys/stat.h>

namespace kex {

StandardOption FindStandardOption(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    const StandardOption option = a == "--help" || a == "-h" ? StandardOption::Help
                                  : a == "--version"         ? StandardOption::Version
                                                             : StandardOption::None;
    struct stat st;
    if (option != StandardOption::None && ::stat(a.c_str(), &st) != 0) return option;
  }
  return StandardOption::None;
}

std::string FindUnknownOption(const std::vector<std::string>& args, std::string_view extension) {
  auto exists = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  };
  for (const std::string& a : args) {
    if (a.size() < 2 || a[0] != '-' || exists(a)) continue;
    // With an extension of ".rep", "-a" is passed over when "-a.rep" exists, while "-a.b" is
    // looked up only as it stands.
    if (a.find('.') == std::string::npos && exists(a + std::string(extension))) continue;
    return a;
  }
  return {};
}

std::string VersionLine(std::string_view program) {
  return std::string(program) + " " + KEX_VERSION;
}

}  // namespace kex
