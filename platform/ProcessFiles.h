#pragma once
// The work files of a process are listed, as they are made, in its lock
// file in the work folder, so that they go with the process however it
// ends: at its exit, on SIGTERM, SIGINT or SIGHUP, or, killed outright, when
// the next program of ours starts on that folder. A lock file whose lock
// nobody holds names a process that no longer runs. A file listed is
// removed only while it is still the one listed (the same device, inode
// and, where the file system keeps it, time it was made): a name another
// process made again is never taken.
#include <fcntl.h>
#include <signal.h>

#include <functional>
#include <optional>
#include <string>

namespace kex {

struct LocalDateTime;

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

// Creates the new file `path` (nothing there before, no link followed)
// with `flags` and `mode`, listed before it takes its name. The
// descriptor, or -1 with errno set (EEXIST: the name is taken).
int CreateProcessFile(const std::string& path, int flags, unsigned mode = 0600);

// The one way work files, jobs and outputs get names of their own: the
// first of `nameOf(0)`, `nameOf(1)`, ... that nothing stands at is created
// as CreateProcessFile creates it, within `attempts` names. The descriptor
// and the name in `path`, or -1 with errno set.
int CreateFirstFreeFile(const std::function<std::string(int attempt)>& nameOf, int attempts, std::string& path,
                        int flags = O_WRONLY, unsigned mode = 0600);
// `stem` + `ending`, or where that is taken `stem` + "_1" + `ending`, "_2", ...
int CreateWorkFile(const std::string& stem, const std::string& ending, std::string& path, int flags = O_WRONLY,
                   unsigned mode = 0600);
// The stem of a work file named from the time of day: `folder`/`prefix`
// with hour, minute and second as plain numbers (3 h 05 min 09 s: 359).
std::string WorkFileStem(const std::string& folder, const std::string& prefix, int hour, int minute, int second);
// A work file named from the time of day `now` by CreateWorkFile, open.
int OpenTimedWorkFile(const std::string& folder, const std::string& prefix, const std::string& ending,
                      const LocalDateTime& now, std::string& path, int flags = O_WRONLY);
// The same, created empty and closed: its name, or "" when none could be made.
std::string CreateTimedWorkFile(const std::string& folder, const std::string& prefix, const std::string& ending,
                                const LocalDateTime& now);

// Links the unnamed file open as `fd` at `path`; false (errno set, EEXIST
// for a name taken) when it cannot be.
bool LinkOpenFile(int fd, const std::string& path);
// Lists the file open as `fd` under `path` before it takes that name, so a
// process killed once it has leaves it listed; what was listed for `path`
// before, which ForgetProcessFileToCome puts back when the name is not taken.
std::optional<std::string> NoteProcessFileToCome(const std::string& path, int fd);
void ForgetProcessFileToCome(const std::string& path, const std::optional<std::string>& before);

// Takes this process's lock file in `workFolder` ("kex-<pid>.lock"), after
// removing the work files that processes no longer running left listed
// there. Another folder later takes the lock over: the first lock file
// goes, and what it listed that still stands is listed in the new one, so
// it still goes with the process. Where the ending signals still have their
// default action, the files listed go before the signal ends the process.
// False when no lock file could be taken there: the lock held before, if
// any, stays; with none, nothing is listed.
bool StartProcessFiles(const std::string& workFolder);

// Makes the new folder `path` (mkdir), which goes with the process with
// all it holds, listed before it is made. False with errno set.
bool MakeProcessFolder(const std::string& path, unsigned mode = 0700);

// A file this process made, or a folder with all it holds, that goes with
// the process. Names holding a line end are not listed.
void NoteProcessFile(const std::string& path);
// Whether `path` is listed: a file replacing it is listed in its place.
bool ProcessFileListed(const std::string& path);
// `path`, a file or a folder with all it held, is gone: what is listed at
// and below it is no longer held in memory, so a process that makes and
// removes work files for long keeps no entry for each.
void ForgetProcessFiles(const std::string& path);
// Removes the file `path` and, once it is gone, forgets it as
// ForgetProcessFiles does. For a work file of a name of its own; false with
// errno set when it cannot be removed.
bool RemoveProcessFile(const std::string& path);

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
