#include "platform/FileLookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/ScopedFd.h"
#include "platform/SourceFiles.h"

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

// The entry of the open folder `fd` named `part` in any letter case, or
// nothing; closes `fd`. Read through a small buffer of our own: a folder
// stream allocates tens of kilobytes for every look-up.
std::string MatchAnyCase(int fd, const std::string& part) {
  std::string match;
  alignas(8) char buf[4096];
  while (match.empty()) {
    const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      if (::strcasecmp(e->d_name, part.c_str()) == 0) {
        match = e->d_name;
        break;
      }
    }
  }
  ::close(fd);
  return match;
}

int OpenForListing(int at, const char* folder) {
  return ::openat(at, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
}  // namespace

std::string FindFileAnyCase(const std::string& rawPath) {
  std::string path = ToLocalSeparators(rawPath);
  if (path.empty() || Exists(path)) return path;
  // When a folder is there as written, so is every folder on the way to it:
  // only the names after the longest such leading part need looking at. It
  // is sought from the end, as a miss most often lies in the last names.
  size_t known = 0;
  bool someThere = false;
  if (path.back() != '/') {
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0 && !someThere;
         slash = path.rfind('/', slash - 1)) {
      someThere = Exists(path.substr(0, slash));
      if (someThere) known = slash;
    }
  }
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
      if ((!someThere || pos > known) && !Exists(candidate)) {
        std::string match;
        const int fd = OpenForListing(AT_FDCWD, folder.c_str());
        if (fd >= 0) match = MatchAnyCase(fd, part);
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

namespace {

// The name in the folder `dirFd` that matches `part` ignoring letter case;
// `part` itself when it is there or nothing matches.
std::string EntryAnyCase(int dirFd, const std::string& part) {
  struct stat st;
  if (::fstatat(dirFd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return part;
  const int readable = OpenForListing(dirFd, ".");
  if (readable < 0) return part;
  const std::string match = MatchAnyCase(readable, part);
  return match.empty() ? part : match;
}

}  // namespace

int OpenRegularFileWithoutLinks(const std::string& folder, const std::string& rawRelative) {
  const std::string relative = ToLocalSeparators(rawRelative);
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= relative.size()) {
    size_t next = relative.find('/', pos);
    if (next == std::string::npos) next = relative.size();
    if (next > pos) parts.push_back(relative.substr(pos, next - pos));
    pos = next + 1;
  }
  if (parts.empty()) {
    errno = ENOENT;
    return -1;
  }
  ScopedFd dir(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return -1;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = EntryAnyCase(dir.get(), parts[i]);
    // O_NOFOLLOW with O_DIRECTORY refuses a link to a folder as well.
    const int next = ::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      if (errno == ENOTDIR) {
        struct stat st;
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) errno = ELOOP;
      }
      return -1;
    }
    dir.reset(next);
  }
  const std::string name = EntryAnyCase(dir.get(), parts.back());
  struct stat before;
  if (::fstatat(dir.get(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISLNK(before.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  // Devices and pipes are never opened: opening some of them already acts.
  if (!S_ISREG(before.st_mode)) {
    errno = EPERM;
    return -1;
  }
  ScopedFd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return -1;
  struct stat after;
  if (::fstat(file.get(), &after) != 0) return -1;
  if (!S_ISREG(after.st_mode) || after.st_ino != before.st_ino || after.st_dev != before.st_dev) {
    errno = EPERM;
    return -1;
  }
  NoteFileRead(folder.empty() ? relative : folder + "/" + relative);
  return file.release();
}

}  // namespace kex
