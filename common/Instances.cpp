#include "common/Instances.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Folders.h"
#include "platform/ProcessFiles.h"

namespace kex {
namespace {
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
    // A program that began since the folder was looked at keeps its lock.
    if (IsProcessLockName(name) && ProcessLockHeld(path)) continue;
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
  if (::rmdir(path.c_str()) == 0) ForgetProcessFiles(path);
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const std::string& workFolder) {
  Release();
  folder_ = workFolder;
  held_ = StartProcessFiles(workFolder);
  return held_;
}

void InstanceLock::Release() {
  // Another folder taken since holds the process's lock now.
  if (held_ && ProcessLockFile().rfind(folder_ + "/", 0) == 0) EndProcessFiles();
  held_ = false;
}

bool InstanceLock::OthersRunning() const { return !folder_.empty() && OtherProcessesRun(folder_); }

void CleanUpOnExit(const Folders& folders, InstanceLock& lock) {
  if (folders.WorkFolder.empty()) return;
  const bool others = lock.OthersRunning();
  lock.Release();
  if (others) return;
  DeleteFilesIn(folders.WorkFolder);
  DeleteFilesIn(WorkSubfolder(folders, "Temp"), true);
}

}  // namespace kex
