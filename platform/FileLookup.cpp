#include "platform/FileLookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

namespace kex {

std::string ToLocalSeparators(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

namespace {
bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}
}  // namespace

std::string FindFileAnyCase(const std::string& rawPath) {
  std::string path = ToLocalSeparators(rawPath);
  if (path.empty() || Exists(path)) return path;
  // Walk the components; keep each one that exists, else look it up in its folder.
  std::string built;
  size_t pos = 0;
  if (path[0] == '/') {
    built = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    if (!part.empty()) {
      std::string folder = built.empty() ? "." : built;
      std::string candidate = built + part;
      if (!Exists(candidate)) {
        std::string match;
        if (DIR* d = ::opendir(folder.c_str())) {
          while (dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, part.c_str()) == 0) {
              match = e->d_name;
              break;
            }
          }
          ::closedir(d);
        }
        if (match.empty()) return path;
        candidate = built + match;
      }
      built = candidate;
      if (next < path.size()) built += '/';
    } else if (next < path.size() && !built.empty() && built.back() != '/') {
      built += '/';
    }
    pos = next + 1;
  }
  return built;
}

}  // namespace kex
