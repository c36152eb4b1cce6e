#pragma once
// Several viewers may share one work folder. Each holds a lock file there for
// as long as it runs; the exit clean-up empties the folder only when no other
// viewer holds one at that moment.
#include <string>

namespace kex {

struct Folders;

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool Acquire(const std::string& workFolder);
  void Release();
  // True when another process holds a lock file in the work folder now.
  bool OthersRunning() const;

 private:
  std::string folder_;
  std::string path_;
  int fd_ = -1;
};

// Removes a folder and everything below it; symbolic links are removed,
// never followed. Failures are ignored.
void RemoveTree(const std::string& path);

// Deletes every file directly inside the work folder and its Temp subfolder,
// unless another viewer is running. Failures are ignored; subfolders stay.
void CleanUpOnExit(const Folders& folders, InstanceLock& lock);

}  // namespace kex
