#pragma once
// The work files of a process are listed, as they are made, in its lock
// file in the work folder, so that they go with the process however it
// ends: at its exit, on SIGTERM, SIGINT or SIGHUP, or, killed outright, when
// the next program of ours starts on that folder. A lock file whose lock
// nobody holds names a process that no longer runs. A file listed is
// removed only while it is still the one listed (the same device, inode
// and, where the file system keeps it, time it was made): a name another
// process made again is never taken.
#include <signal.h>

#include <string>

namespace kex {

// Making a work file and listing it are one step for the ending signals:
// while one of these stands in any thread, a signal that ends the process
// waits for it, so no file is made that the clean-up would not see. Keep
// it to the making and the listing; nothing slow.
class ProcessFileStep {
 public:
  ProcessFileStep();
  ~ProcessFileStep();
  ProcessFileStep(const ProcessFileStep&) = delete;
  ProcessFileStep& operator=(const ProcessFileStep&) = delete;

 private:
  sigset_t kept_;
  bool counted_ = false;
};

// Creates the new file `path` (O_EXCL: nothing there before, no link
// followed) with `flags` and `mode` and lists it in one step. The
// descriptor, or -1 with errno set.
int CreateProcessFile(const std::string& path, int flags, unsigned mode = 0600);

// Takes this process's lock file in `workFolder` ("kex-<pid>.lock"), after
// removing the work files that processes no longer running left listed
// there. Another folder later takes the lock over: the first lock file
// goes, and what it listed that still stands is listed in the new one, so
// it still goes with the process. Where the ending signals still have their
// default action, the files listed go before the signal ends the process.
// False when no lock file could be taken there: the lock held before, if
// any, stays; with none, nothing is listed.
bool StartProcessFiles(const std::string& workFolder);

// A file this process made, or a folder with all it holds, that goes with
// the process. Names holding a line end are not listed.
void NoteProcessFile(const std::string& path);
// `path` was replaced whole by a new file: when it was listed, the new one
// is listed in its place.
void NoteProcessFileReplaced(const std::string& path);

// The process is ending: the files listed that are still the ones listed
// go, and so does the lock file.
void EndProcessFiles();

// The lock file this process holds; empty when none.
std::string ProcessLockFile();

// Whether another process holds a lock file in `folder` now.
bool OtherProcessesRun(const std::string& folder);
// Whether another process holds the lock file `path` now.
bool ProcessLockHeld(const std::string& path);

// Whether `name` (no folder) is the name of a lock file.
bool IsProcessLockName(const std::string& name);

}  // namespace kex
