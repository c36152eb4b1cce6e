#include "convert/WorkFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Clock.h"
#include "platform/net/SafeFiles.h"

namespace kex {

namespace {
constexpr int kNameAttempts = 1000;
// Work copies keep their source's extension only when it looks like one.
constexpr size_t kMaxExtensionBytes = 16;
}  // namespace

void AtomicLineWriter::Bytes(std::string_view bytes) { file_.Write(bytes); }

void AtomicLineWriter::Line(std::string_view line) { file_.WriteLine(line); }

bool AtomicLineWriter::Commit(std::string& error) {
  if (file_.Commit()) return true;
  error = file_.Error();
  return false;
}

bool CreateTimeNamedFile(const std::string& folder, Clock& clock, const std::string& extension,
                         std::string& path) {
  LocalDateTime t = clock.Now();
  const std::string base =
      folder + "/" + std::to_string(t.hour) + std::to_string(t.minute) + std::to_string(t.second);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    path = base + (attempt ? "_" + std::to_string(attempt) : std::string()) + extension;
    int fd = OpenNewFile(path);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  path.clear();
  return false;
}

std::string ExtensionOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  if (path.size() - dot > kMaxExtensionBytes) return {};
  return path.substr(dot);
}

}  // namespace kex
