#pragma once
// Small helpers shared by the test programs.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>

namespace kextest {

// What a shell command writes to its standard output.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

// How long a test waits for a program to end or for a state it watches for
// before it takes it for hung: only a hang may reach it, however busy the
// machine, so it is long.
constexpr int kHangSeconds = 600;

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/kextest-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A hash of the file's bytes, to tell that a file was left as it was.
inline size_t FileHash(const std::string& path) { return std::hash<std::string>{}(ReadFile(path)); }

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// What lstat tells of a path (zeros when nothing is there).
inline struct stat Lstat(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// The names in a folder, "." and ".." left out.
inline std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    ::closedir(d);
  }
  return names;
}

// No file this process writes may grow past `bytes` for one scope, as a
// user's shell sets the limit: a write beyond raises SIGXFSZ, whose
// default action ends the process unless the code writing holds it back.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(int64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
};

// Sets or unsets an environment variable for one scope.
class EnvGuard {
 public:
  EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The current folder for the life of the guard, then the one before.
class FolderGuard {
 public:
  explicit FolderGuard(const std::string& folder) : back_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (::chdir(folder.c_str()) != 0) std::abort();
  }
  ~FolderGuard() {
    if (back_ >= 0 && ::fchdir(back_) != 0) std::abort();
    ::close(back_);
  }
  FolderGuard(const FolderGuard&) = delete;
  FolderGuard& operator=(const FolderGuard&) = delete;

 private:
  int back_;
};

// A picture of one red pixel: a 24-bit bitmap.
inline std::string OnePixelBitmap() {
  std::string b;
  auto put = [&](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b += "BM";
  put(58, 4), put(0, 4), put(54, 4);
  put(40, 4), put(1, 4), put(1, 4), put(1, 2), put(24, 2);
  put(0, 4), put(4, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  put(0xFF0000, 3), put(0, 1);
  return b;
}

// The seeds a property test runs: `first` on, `count` of them, unless the
// variable `name` names others as FIRST[,COUNT]; `chosen` says it did.
struct Seeds {
  uint32_t first, count;
  bool chosen = false;
};
inline Seeds SeedsOf(const char* name, uint32_t first, uint32_t count) {
  const char* only = std::getenv(name);
  if (!only) return {first, count};
  const char* comma = std::strchr(only, ',');
  return {static_cast<uint32_t>(std::strtoul(only, nullptr, 10)),
          comma ? static_cast<uint32_t>(std::strtoul(comma + 1, nullptr, 10)) : 1, true};
}

}  // namespace kextest
