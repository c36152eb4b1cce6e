#include "platform/net/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

namespace kex {
namespace {
constexpr int kNameAttempts = 100;

std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::string s(8, 'x');
  for (char& c : s) c = kChars[engine() % (sizeof(kChars) - 1)];
  return s;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string SafeFileNameComponent(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    out += (c == '/' || c == '\\' || c < 32 || c == 127) ? '_' : ch;
  }
  if (out.size() > kMaxSafeNameBytes) out.resize(kMaxSafeNameBytes);
  if (out == "." || out == "..") return {};
  return out;
}

int OpenNewFile(const std::string& path, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenTempBeside(const std::string& target, std::string& tempPath, unsigned mode) {
  const std::string folder = FolderOf(target);
  // A leading dot keeps half-written files out of listings.
  std::string base = "." + BaseOf(target);
  if (base.size() > kMaxSafeNameBytes) base.resize(kMaxSafeNameBytes);
  for (int i = 0; i < kNameAttempts; ++i) {
    std::string candidate = folder + "/" + base + "." + RandomSuffix();
    int fd = OpenNewFile(candidate, mode);
    if (fd >= 0) {
      tempPath = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool MakeFreshFolder(const std::string& parent, const std::string& prefix, std::string& folder,
                     std::string* error) {
  for (int i = 0; i < kNameAttempts; ++i) {
    std::string candidate = parent + "/" + prefix + RandomSuffix();
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      folder = candidate;
      return true;
    }
    if (errno != EEXIST) break;
  }
  if (error) *error = "Cannot make a folder in " + parent + ": " + SystemErrorText(errno);
  return false;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

std::string SystemErrorText(int error) {
  char buf[256];
  // The GNU form returns the text, which may or may not live in buf.
  const char* text = ::strerror_r(error, buf, sizeof buf);
  return text;
}

}  // namespace kex
