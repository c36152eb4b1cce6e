#include "common/Instances.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Folders.h"

namespace kex {
namespace {
bool EndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Deletes the files directly inside `folder`; with `unpackFolders`, also the
// folders that unpacking made there ("pack-..."), with all they hold.
void DeleteFilesIn(const std::string& folder, bool unpackFolders = false) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (!S_ISDIR(st.st_mode)) ::unlink(path.c_str());
    else if (unpackFolders && name.rfind("pack-", 0) == 0) RemoveTree(path);
  }
  ::closedir(d);
}
}  // namespace

void RemoveTree(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      if (::lstat(child.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) RemoveTree(child);
      else ::unlink(child.c_str());
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& workFolder) {
  Release();
  folder_ = workFolder;
  path_ = workFolder + "/kex-" + std::to_string(::getpid()) + ".lock";
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
  }
}

bool InstanceLock::OthersRunning() const {
  if (folder_.empty()) return false;
  DIR* d = ::opendir(folder_.c_str());
  if (!d) return false;
  bool others = false;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (!EndsWith(name, ".lock")) continue;
    std::string path = folder_ + "/" + name;
    if (path == path_) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) others = true;
    ::close(fd);  // closing drops a lock we may have taken on a stale file
    if (others) break;
  }
  ::closedir(d);
  return others;
}

void CleanUpOnExit(const Folders& folders, InstanceLock& lock) {
  if (folders.WorkFolder.empty() || lock.OthersRunning()) return;
  lock.Release();
  DeleteFilesIn(folders.WorkFolder);
  DeleteFilesIn(WorkSubfolder(folders, "Temp"), true);
}

}  // namespace kex
