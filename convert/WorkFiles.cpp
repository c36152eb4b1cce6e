/*
 * Writes output either through a file that its commit completes, or through a descriptor with text
 * gathered in memory first. The buffered writer needs Finish after its last Write, since its
 * destructor closes the descriptor without flushing.
 */
#include "convert/WorkFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/SafeFiles.h"

namespace kex {

namespace {
// Work copies keep their source's extension only when it looks like one.
constexpr size_t kMaxExtensionBytes = 16;
constexpr size_t kWorkWriteChunk = size_t(64) << 10;
}  // namespace

void AtomicLineWriter::Bytes(std::string_view bytes) { file_.Write(bytes); }

void AtomicLineWriter::Line(std::string_view line) { file_.WriteLine(line); }

bool AtomicLineWriter::Commit(std::string& error) {
  if (file_.Commit()) return true;
  error = file_.Error();
  return false;
}

WorkFileWriter::~WorkFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

bool WorkFileWriter::Flush() {
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) {
    error_ = path_ + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  buffer_.clear();
  return true;
}

bool WorkFileWriter::Write(std::string_view bytes) {
  // One failed flush sets error_, so later calls are refused and the first message stays.
  if (fd_ < 0 || !error_.empty()) return false;
  buffer_.append(bytes);
  return buffer_.size() < kWorkWriteChunk || Flush();
}

bool WorkFileWriter::Finish() {
  if (fd_ < 0 || !error_.empty()) return false;
  bool ok = Flush();
  // A failed close counts as a failed write, but doesn't replace a flush's message.
  if (::close(fd_) != 0 && ok) {
    error_ = path_ + ": cannot be written (" + std::strerror(errno) + ")";
    ok = false;
  }
  fd_ = -1;
  return ok;
}

std::string ExtensionOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  // In "dir.d/list" the dot at 3 precedes the slash at 5, so there is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  // The limit counts the dot, leaving 15 characters after it.
  if (path.size() - dot > kMaxExtensionBytes) return {};
  return path.substr(dot);
}

}  // namespace kex
