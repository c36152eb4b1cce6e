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

AtomicLineWriter::AtomicLineWriter(std::string target) : target_(std::move(target)) {
  // Made as a new file would be: the user's umask decides who may read it.
  int fd = OpenTempBeside(target_, temp_, 0666);
  if (fd < 0) {
    error_ = target_ + ": cannot be written (" + SystemErrorText(errno) + ").";
    return;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    ::unlink(temp_.c_str());
    error_ = target_ + ": cannot be written.";
  }
}

AtomicLineWriter::~AtomicLineWriter() {
  if (file_) {
    std::fclose(file_);
    ::unlink(temp_.c_str());
  }
}

void AtomicLineWriter::Bytes(std::string_view bytes) {
  if (!file_ || failed_) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failed_ = true;
}

void AtomicLineWriter::Line(std::string_view line) {
  Bytes(line);
  Bytes("\r\n");
}

bool AtomicLineWriter::Commit(std::string& error) {
  if (!file_) {
    error = error_;
    return false;
  }
  bool ok = !failed_ && std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) return true;
  int saved = errno;
  ::unlink(temp_.c_str());
  error = error_ = target_ + ": cannot be written (" + SystemErrorText(saved) + ").";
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
