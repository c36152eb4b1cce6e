#pragma once
// Several programs of ours may share one work folder. Each holds a lock
// file there for as long as it runs (platform/ProcessFiles.h); the viewer's
// exit clean-up empties the folder only when no other holds one at that
// moment, and else removes only what the viewer made itself.
#include <string>

namespace kex {

struct Folders;

// The viewer's lock file in its work folder.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  bool Acquire(const std::string& workFolder);
  // The lock file goes, and with it every file this process listed.
  void Release();
  // True when another process holds a lock file in the work folder now.
  bool OthersRunning() const;

 private:
  std::string folder_;
  bool held_ = false;
};

// Removes a folder and everything below it; symbolic links are removed,
// never followed. Failures are ignored.
void RemoveTree(const std::string& path);

// Deletes every file directly inside the work folder and its Temp subfolder,
// unless another program of ours is running: then only what this one made.
// Failures are ignored; subfolders stay.
void CleanUpOnExit(const Folders& folders, InstanceLock& lock);

}  // namespace kex
