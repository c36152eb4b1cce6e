#pragma once
// What the fuzz targets share: one scratch folder per process (in memory
// where the machine offers it), message boxes that refuse every question,
// no way out to the network, and the splitting of one input into parts.
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/LanguageTable.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"

namespace kexfuzz {

// Every download goes to a closed port on this machine: an input that names
// a web address must never make the fuzzer reach out.
inline void KeepOffTheNetwork() {
  for (const char* name : {"ALL_PROXY", "all_proxy", "http_proxy", "HTTPS_PROXY", "https_proxy",
                           "ftp_proxy", "FTP_PROXY"})
    ::setenv(name, "http://127.0.0.1:9", 1);
  ::unsetenv("NO_PROXY");
  ::unsetenv("no_proxy");
}

struct Entry {
  std::string name;
  bool folder;  // a link never counts as one
  bool file;    // a regular file, not a link
};

// The entries of the open folder `fd` but "." and "..". Read without the C
// library's folder streams, whose large buffer is most of the cost of a
// small folder.
inline std::vector<Entry> Entries(int fd) {
  std::vector<Entry> entries;
  alignas(8) char buf[4096];
  while (true) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      bool folder = e->d_type == DT_DIR, file = e->d_type == DT_REG;
      if (e->d_type == DT_UNKNOWN) {
        struct stat st;
        const bool known = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        folder = known && S_ISDIR(st.st_mode);
        file = known && S_ISREG(st.st_mode);
      }
      entries.push_back({std::string(name), folder, file});
    }
  }
  return entries;
}

inline int OpenFolder(int at, const char* name) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names of `paths` (relative, "/" between folders) that lie in the folder
// `name`, relative to it.
inline std::vector<std::string_view> Inside(const std::vector<std::string_view>& paths, std::string_view name) {
  std::vector<std::string_view> inner;
  for (std::string_view p : paths)
    if (p.size() > name.size() && p.substr(0, name.size()) == name && p[name.size()] == '/')
      inner.push_back(p.substr(name.size() + 1));
  return inner;
}

// A folder that can be seen to be empty without listing it: on a file system
// that counts a folder's entries in its size (tmpfs), an empty one has the
// size the scratch folder had when it was made. Set by the scratch folder.
struct EmptySize {
  bool known = false;
  dev_t device = 0;
  off_t size = 0;
};
inline EmptySize gEmptySize;

inline bool SeenEmpty(int at, const char* name) {
  if (!gEmptySize.known) return false;
  struct stat st;
  return ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
         st.st_dev == gEmptySize.device && st.st_size == gEmptySize.size;
}

// Removes everything inside the open folder `fd`, never following a link,
// but the folders `keep` names (paths relative to it), which are emptied, and
// the regular files `files` names, which stay as they are. False when one of
// them was not there.
inline bool EmptyOpenFolder(int fd, const std::vector<std::string_view>& keep = {},
                            const std::vector<std::string_view>& files = {}) {
  bool whole = true;
  size_t keptHere = 0;
  std::vector<std::string_view> wanted;
  for (std::string_view k : keep) wanted.push_back(k.substr(0, k.find('/')));
  for (std::string_view f : files) wanted.push_back(f.substr(0, f.find('/')));
  for (const auto& [name, folder, file] : Entries(fd)) {
    bool kept = false;
    for (std::string_view k : keep) kept = kept || (folder && k.substr(0, k.find('/')) == name);
    for (std::string_view f : files) {
      const bool inFolder = f.find('/') != std::string_view::npos;
      kept = kept || (inFolder ? folder && f.substr(0, f.find('/')) == name : file && f == name);
    }
    if (folder) {
      const auto innerKeep = Inside(keep, name);
      const auto innerFiles = Inside(files, name);
      const bool nothingWanted = innerKeep.empty() && innerFiles.empty();
      if (!(nothingWanted && SeenEmpty(fd, name.c_str()))) {
        const int sub = OpenFolder(fd, name.c_str());
        if (sub >= 0) {
          whole = EmptyOpenFolder(sub, innerKeep, innerFiles) && whole;
          ::close(sub);
        }
      }
    }
    if (kept) {
      for (std::string_view w : wanted) keptHere += w == name;
    } else {
      ::unlinkat(fd, name.c_str(), folder ? AT_REMOVEDIR : 0);
    }
  }
  return whole && keptHere == wanted.size();
}

// Removes everything inside `folder` and keeps it (and the folders `keep`
// names inside it, emptied, and the regular files `files` names): remaking a
// folder or a file costs more than emptying or overwriting it. False when
// one of them was not there, or `folder` cannot be opened.
inline bool EmptyFolder(const std::string& folder, const std::vector<std::string_view>& keep = {},
                        const std::vector<std::string_view>& files = {}) {
  const int fd = OpenFolder(AT_FDCWD, folder.c_str());
  if (fd < 0) return false;
  const bool whole = EmptyOpenFolder(fd, keep, files);
  ::close(fd);
  return whole;
}

// The folders a work folder holds once made.
inline const std::vector<std::string_view> kWorkSubfolders = {"Temp", "E-Queue", "E-Queue-in", "Cache"};

inline void MakeFolder(const std::string& folder) { ::mkdir(folder.c_str(), 0700); }

inline void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// How many names the file at `path` has; 0 when it is not there.
inline nlink_t LinkCount(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

inline void AddTree(int fd, const std::string& path, std::vector<std::string>& paths) {
  for (const auto& [name, folder, file] : Entries(fd)) {
    const std::string entry = path + "/" + name;
    paths.push_back(entry);
    if (!folder) continue;
    const int sub = OpenFolder(fd, name.c_str());
    if (sub < 0) continue;
    AddTree(sub, entry, paths);
    ::close(sub);
  }
}

// Every path below `folder`, links not followed.
inline std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> paths;
  const int fd = OpenFolder(AT_FDCWD, folder.c_str());
  if (fd < 0) return paths;
  AddTree(fd, folder, paths);
  ::close(fd);
  return paths;
}

// A private folder made at first use and removed when the process ends.
class Scratch {
 public:
  Scratch() {
    KeepOffTheNetwork();
    std::string base = "/tmp";
    struct stat st;
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
      base = "/dev/shm";
    std::string tmpl = base + "/kexfuzz-XXXXXX";
    if (::mkdtemp(tmpl.data())) root_ = tmpl;
    else std::abort();
    struct statfs fs;
    if (::statfs(root_.c_str(), &fs) == 0 && fs.f_type == TMPFS_MAGIC && ::stat(root_.c_str(), &st) == 0)
      gEmptySize = {true, st.st_dev, st.st_size};
  }
  ~Scratch() {
    EmptyFolder(root_);
    ::rmdir(root_.c_str());
  }
  const std::string& Root() const { return root_; }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

inline Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

// Answers No or Cancel where it can, so nothing an input asks for is agreed
// to; keeps no record but the last text, so a long run does not grow.
class RefusingBoxes : public kex::MessageBoxes {
 public:
  kex::BoxAnswer Show(const std::string& text, const std::string&, kex::BoxIcon,
                      kex::BoxButtons buttons) override {
    ++shown;
    last = text;
    switch (buttons) {
      case kex::BoxButtons::YesNo:
      case kex::BoxButtons::YesNoCancel: return kex::BoxAnswer::No;
      case kex::BoxButtons::OkCancel:
      case kex::BoxButtons::RetryCancel: return kex::BoxAnswer::Cancel;
      case kex::BoxButtons::Ok: break;
    }
    return kex::BoxAnswer::Ok;
  }
  int64_t shown = 0;
  std::string last;
};

// A surface that keeps no list of calls, since no target looks at one and
// the list of a large drawing costs more than the drawing; every text it is
// handed is still read through, as a real surface reads it.
class QuietSurface : public kex::RecordingSurface {
 public:
  QuietSurface() { record = false; }
  double TextWidth(std::string_view text) override {
    ReadThrough(text);
    return RecordingSurface::TextWidth(text);
  }
  void Print(std::string_view text) override {
    ReadThrough(text);
    RecordingSurface::Print(text);
  }
  bool PaintPicture(const std::string& file, double x, double y, double width, double height) override {
    ReadThrough(file);
    return RecordingSurface::PaintPicture(file, x, y, width, height);
  }

 private:
  static void ReadThrough(std::string_view text) {
    unsigned sum = 0;
    for (char c : text) sum += static_cast<unsigned char>(c);
    sink_ = sum;
  }
  static inline volatile unsigned sink_ = 0;
};

// The parts of an input separated by lines "%%", at most `most` (the last
// keeps the rest, separators included).
inline std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t most) {
  constexpr std::string_view kSeparator = "\n%%\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(rest);
  parts.resize(most);
  return parts;
}

// A language table whose every entry names its number: any text a message
// would show is there, and a finding says which message it was.
inline kex::LanguageTable NumberedLanguage() {
  kex::LanguageTable t;
  for (int n = 0; n < kex::kLanguageEntries; ++n) t.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  return t;
}

// The lines of a part, CR LF, CR or LF ending each, at most `most`.
inline std::vector<std::string> Lines(std::string_view text, size_t most) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < most) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace kexfuzz
