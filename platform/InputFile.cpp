#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileLookup.h"
#include "platform/SourceFiles.h"

namespace kex {

namespace {

// As OpenInputFile; `openError` gets errno when the open itself failed, else 0.
int OpenRegular(const std::string& path, int64_t* size, std::string* error, int64_t maxBytes, int& openError) {
  openError = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return -1;
  };
  // Non-blocking, so that a FIFO without a writer cannot hold the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    openError = errno;
    return fail(std::strerror(openError));
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int saved = errno;
    ::close(fd);
    return fail(std::strerror(saved));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file");
  }
  if (st.st_size > maxBytes) {
    ::close(fd);
    return fail("is larger than " + std::to_string(maxBytes) + " bytes");
  }
  // Of the flags a descriptor can change only O_NONBLOCK was set above: one
  // call clears it.
  ::fcntl(fd, F_SETFL, 0);
  if (size) *size = st.st_size;
  NoteFileRead(path);
  return fd;
}

}  // namespace

int OpenInputFile(const std::string& path, int64_t* size, std::string* error, int64_t maxBytes) {
  int openError;
  return OpenRegular(path, size, error, maxBytes, openError);
}

int OpenInputFileAnyCase(const std::string& path, int64_t* size, std::string* error, int64_t maxBytes) {
  // A name that is there as written needs no search; a miss gets the search
  // FindFileAnyCase makes, and fails as it would have.
  if (path.find('\\') == std::string::npos) {
    int openError;
    const int fd = OpenRegular(path, size, error, maxBytes, openError);
    if (fd >= 0 || (openError != ENOENT && openError != ENOTDIR)) return fd;
    // A search that finds nothing else leaves the miss as it was.
    const std::string found = FindFileAnyCase(path);
    if (found == path) return -1;
    return OpenInputFile(found, size, error, maxBytes);
  }
  return OpenInputFile(FindFileAnyCase(path), size, error, maxBytes);
}

std::string InputFileRefusal(const std::string& path, int64_t maxBytes) {
  std::string why;
  const int fd = OpenInputFileAnyCase(path, nullptr, &why, maxBytes);
  if (fd < 0) return why.empty() ? path + ": cannot be read" : why;
  ::close(fd);
  return {};
}

}  // namespace kex
