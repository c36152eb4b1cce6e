/*
 * Collects output in a temporary file beside the target and renames it over the target in Commit,
 * so readers see the old file or the complete new one. Errors in between are remembered, and
 * Commit reports them.
 */
#include "output/AtomicOutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/net/SafeFiles.h"

namespace kex {

AtomicOutputFile::AtomicOutputFile(const std::string& target) : target_(target) {
  // The usual mode of a new document: what the umask leaves of 0666.
  int fd = OpenTempBeside(target, temp_, 0666);
  if (fd < 0) {
    error_ = target + ": " + std::strerror(errno);
    return;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    error_ = target + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

AtomicOutputFile::~AtomicOutputFile() { Discard(); }

void AtomicOutputFile::Write(std::string_view bytes) {
  // After a failed write later ones are dropped, so error_ keeps the first cause.
  if (!file_ || failed_ || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failed_ = true;
    error_ = target_ + ": " + std::strerror(errno);
  }
}

void AtomicOutputFile::WriteLine(std::string_view line) {
  Write(line);
  Write("\r\n");
}

bool AtomicOutputFile::Commit() {
  if (!file_) return false;
  // The data must reach the disk before the rename, or a crash could leave the target name on an
  // incomplete file.
  bool ok = !failed_ && std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  // Saved because fclose may overwrite errno.
  int savedErrno = errno;
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  file_ = nullptr;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  // Still ok here means the rename itself failed, so errno is its own.
  if (ok) savedErrno = errno;
  if (error_.empty()) error_ = target_ + ": " + std::strerror(savedErrno);
  ::unlink(temp_.c_str());
  temp_.clear();
  return false;
}

void AtomicOutputFile::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Empty after Commit, whatever its result, so the destructor then removes nothing.
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace kex
