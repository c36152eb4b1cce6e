#pragma once
// What the process's list of work files still holds in memory.
#include <set>
#include <sstream>
#include <string>

#include "platform/ProcessFiles.h"
#include "support/TestSupport.h"

namespace kextest {

// The names the list holds for files that are gone: every name the lock
// file ever took down, less those forgotten or still there.
inline std::set<std::string> ListedButGone() {
  std::set<std::string> gone;
  std::istringstream list(ReadFile(kex::ProcessLockFile()));
  for (std::string line; std::getline(list, line);) {
    const size_t at = line.find(" /");
    if (at == std::string::npos) continue;
    const std::string path = line.substr(at + 1);
    if (kex::ProcessFileListed(path) && !Exists(path)) gone.insert(path);
  }
  return gone;
}

}  // namespace kextest
