#include "platform/ProcessFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/Clock.h"
#include "platform/FileWrites.h"

namespace kex {
namespace {

// What the signal handler reads: set before the lock is in use, cleared
// before it is given up.
std::atomic<int> handlerFd{-1};
std::atomic<pid_t> handlerOwner{0};
char handlerPath[PATH_MAX];
// The steps of making and listing a file under way, in any thread, and
// whether an ending signal is taking the files: each side sets its own
// before it reads the other's, so one of them always sees the other.
std::atomic<int> steps{0};
std::atomic<bool> ending{false};
// How long an ending signal waits for the steps under way: far longer than
// a step takes, short enough that a step stuck behind the interrupted
// thread does not keep the process from ending.
constexpr int kStepWaitMilliseconds = 2000;
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct State {
  std::mutex lock;
  std::string folder, path;
  int fd = -1;
  std::map<std::string, std::string> listed;  // the identity last listed for a path
  bool handlersSet = false;
};

// Never destroyed: the exit handler runs after static objects go.
State& Files() {
  static State* state = new State;
  return *state;
}

// --- removing what a list names: async-signal-safe, as a signal handler
// runs it too. No allocation, no stdio, no locks.

bool ReadNumber(const char*& p, unsigned long long& value) {
  if (*p < '0' || *p > '9') return false;
  value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<unsigned long long>(*p++ - '0');
  return *p++ == ' ';
}

// Everything inside the open folder `dir`, `depth` folders down at most.
void EmptyFolder(int dir, int depth) {
  char buffer[4096];
  // Removing entries while reading may hide some from this pass: another
  // pass goes over what is left, as long as one removes anything.
  for (int pass = 0; pass < 8; ++pass) {
    bool removed = false;
    ::lseek(dir, 0, SEEK_SET);
    for (;;) {
      const ssize_t n = ::getdents64(dir, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += e->d_reclen;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        bool folder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
          struct stat st;
          folder = ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder && depth > 0) {
          const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (sub >= 0) {
            EmptyFolder(sub, depth - 1);
            ::close(sub);
          }
        }
        if (::unlinkat(dir, name, folder ? AT_REMOVEDIR : 0) == 0) removed = true;
      }
    }
    if (!removed) break;
  }
}

// What tells a file from one made later under its name: its device and
// inode, when it was made, and the generation the file system gave the
// inode. An inode freed is soon given again, and the time it was made is
// kept to the clock's tick only, so a file made again within one tick has
// the same inode and time: the generation tells them apart. 0 for a file
// that is not there; a part the file system does not keep is 0.
struct FileIdentity {
  unsigned long long device = 0, inode = 0, born = 0, generation = 0;
  bool folder = false;
};

// The identity of the file open as `fd`, or, with `fd` -1, of `path`.
FileIdentity IdentityOf(int fd, const char* path) {
  FileIdentity id;
  struct statx st;
  const bool read = fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &st) == 0
                            : ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &st) == 0;
  if (!read) return id;
  int generation = 0;
  if (fd >= 0 && ::ioctl(fd, FS_IOC_GETVERSION, &generation) == 0) id.generation = static_cast<unsigned int>(generation);
  id.device = (static_cast<unsigned long long>(st.stx_dev_major) << 32) | st.stx_dev_minor;
  id.inode = st.stx_ino;
  if (st.stx_mask & STATX_BTIME)
    id.born = static_cast<unsigned long long>(st.stx_btime.tv_sec) * 1000000000ull + st.stx_btime.tv_nsec;
  id.folder = S_ISDIR(st.stx_mode);
  return id;
}

FileIdentity IdentityOf(const char* path) {
  // Opened, where it may be, for the generation: never through a link,
  // and never waiting on a pipe.
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const FileIdentity id = IdentityOf(fd, path);
  if (fd >= 0) ::close(fd);
  return id;
}

// One line of a list: "F <device> <inode> <made> <generation> <path>" for a file, "D
// ..." for a folder with all it holds. The path of what the line names
// when it is still the one listed, else null.
const char* StandingEntry(const char* line, FileIdentity& now) {
  const char kind = line[0];
  if ((kind != 'F' && kind != 'D') || line[1] != ' ') return nullptr;
  const char* p = line + 2;
  FileIdentity listed;
  if (!ReadNumber(p, listed.device) || !ReadNumber(p, listed.inode) || !ReadNumber(p, listed.born) ||
      !ReadNumber(p, listed.generation) || *p != '/')
    return nullptr;
  now = IdentityOf(p);
  if (now.inode == 0 || now.device != listed.device || now.inode != listed.inode || now.born != listed.born ||
      now.generation != listed.generation || now.folder != (kind == 'D'))
    return nullptr;
  return p;
}

// Each line of the list in the file `fd` from `from` on, to `visit(line,
// next)`, `next` where the line after it begins; a visit that returns
// false ends the walk.
template <class Visit>
void ForEachListed(int fd, Visit visit, off_t from = 0) {
  char buffer[PATH_MAX + 64];
  size_t held = 0;
  off_t at = from;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer + held, sizeof buffer - 1 - held, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += n;
    held += static_cast<size_t>(n);
    const off_t base = at - static_cast<off_t>(held);  // where buffer[0] lies in the file
    size_t start = 0;
    for (size_t i = 0; i < held; ++i) {
      if (buffer[i] != '\n') continue;
      buffer[i] = 0;
      const char* line = buffer + start;
      const off_t next = base + static_cast<off_t>(i) + 1;
      if constexpr (std::is_void_v<std::invoke_result_t<Visit&, const char*, off_t>>) visit(line, next);
      else if (!visit(line, next)) return;
      start = i + 1;
    }
    // A line longer than the buffer names nothing of ours.
    if (start == 0 && held == sizeof buffer - 1) held = 0;
    for (size_t i = start; i < held; ++i) buffer[i - start] = buffer[i];
    held -= start;
  }
}

// A folder is listed "d <path>" before it is made, as its name is known
// before anything stands there, and "x <path>" once it is made and listed
// whole or was not made: the folder of a line not settled after it is one
// a process ended while making.
const char* PendingFolder(int fd, const char* line, off_t next) {
  if (line[0] != 'd' || line[1] != ' ' || line[2] != '/') return nullptr;
  const char* path = line + 2;
  bool settled = false;
  // The walk stops at the settling line, a line or two on: a long list is
  // not read to its end for every folder in it.
  ForEachListed(
      fd,
      [&](const char* later, off_t) {
        settled = later[0] == 'x' && later[1] == ' ' && std::strcmp(later + 2, path) == 0;
        return !settled;
      },
      next);
  return settled ? nullptr : path;
}

void RemoveFolder(const char* path) {
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  struct stat st;
  // Only a folder of this user: the name was ours to make.
  if (::fstat(dir, &st) == 0 && st.st_uid == ::geteuid()) {
    EmptyFolder(dir, 8);
    ::close(dir);
    ::rmdir(path);
    return;
  }
  ::close(dir);
}

void RemoveEntry(int fd, const char* line, off_t next) {
  if (const char* pending = PendingFolder(fd, line, next)) return RemoveFolder(pending);
  FileIdentity now;
  const char* p = StandingEntry(line, now);
  if (!p) return;
  if (now.folder) RemoveFolder(p);
  else ::unlink(p);
}

// Removes what the list in the file `fd` names.
void RemoveListed(int fd) {
  ForEachListed(fd, [fd](const char* line, off_t next) { RemoveEntry(fd, line, next); });
}

void WaitForTheEnd() {
  for (;;) ::pause();
}

void OnEndingSignal(int signal) {
  // One thread takes the files and ends the process: a second ending
  // signal, as `timeout` sends one to the process and one to its group,
  // may reach another thread meanwhile, and waits there for that end.
  if (ending.exchange(true)) WaitForTheEnd();
  const struct timespec millisecond {0, 1000000};
  for (int waited = 0; steps.load() > 0 && waited < kStepWaitMilliseconds; ++waited)
    ::nanosleep(&millisecond, nullptr);
  const int fd = handlerFd.load();
  if (fd >= 0 && handlerOwner.load() == ::getpid()) {
    RemoveListed(fd);
    ::unlink(handlerPath);
  }
  // The signal, blocked in this thread while this runs, ends the process
  // as it would have once this returns.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  ::raise(signal);
}

// --- the lock files

bool SameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && a.st_nlink > 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// The lock files in `folder` but `own`, each to `visit(path)`.
template <class Visit>
void ForEachLockFile(const std::string& folder, const std::string& own, Visit visit) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = ::readdir(d)) {
    if (!IsProcessLockName(e->d_name)) continue;
    const std::string path = folder + "/" + e->d_name;
    if (path != own) visit(path);
  }
  ::closedir(d);
}

// The files of the processes that left lock files in `folder` and no
// longer run, with those lock files.
void RemoveFilesOfEndedProcesses(const std::string& folder, const std::string& own) {
  ForEachLockFile(folder, own, [](const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    // A lock held is a process that runs; one another program of ours
    // removes now is that program's to finish.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) {
      RemoveListed(fd);
      ::unlink(path.c_str());
    }
    ::close(fd);
  });
}

void GiveUpLock(State& s) {
  if (s.fd < 0) return;
  handlerFd.store(-1);
  ::unlink(s.path.c_str());
  ::close(s.fd);
  s.fd = -1;
  s.folder.clear();
  s.path.clear();
  s.listed.clear();
}

void EndAtExit() { EndProcessFiles(); }

// Set before the lock file exists, so no file of ours stands that a signal
// could leave behind.
void SetEndingSignals(State& s) {
  if (s.handlersSet) return;
  s.handlersSet = true;
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  action.sa_flags = SA_RESTART;
  // The handler stays: while the files go, no other ending signal is taken
  // in that thread, and one taken in another waits.
  sigemptyset(&action.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    // A host that handles or ignores the signal keeps its own way.
    if (::sigaction(signal, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
      continue;
    ::sigaction(signal, &action, nullptr);
  }
  std::atexit(EndAtExit);
}

// `name` made whole: the list is read from anywhere. Empty when it cannot be.
std::string ListedPath(const std::string& name) {
  if (name.empty() || name.find('\n') != std::string::npos || name[0] == '/') return name;
  char here[PATH_MAX];
  if (!::getcwd(here, sizeof here)) return {};
  return std::string(here) + "/" + name;
}

// Lists the file `id` under `name`; the identity listed before for it, if any.
std::optional<std::string> Append(State& s, const std::string& name, const FileIdentity& id) {
  const std::string path = ListedPath(name);
  if (s.fd < 0 || path.empty() || id.inode == 0) return std::nullopt;
  const std::string identity = std::to_string(id.device) + " " + std::to_string(id.inode) + " " +
                               std::to_string(id.born) + " " + std::to_string(id.generation);
  std::optional<std::string> before;
  const auto known = s.listed.find(path);
  if (known != s.listed.end()) before = known->second;
  if (before == identity) return before;
  const std::string line = std::string(id.folder ? "D " : "F ") + identity + " " + path + "\n";
  if (line.size() > PATH_MAX) return before;
  // One write: a line is never torn by another thread's.
  FileSizeSignalHeld held;
  ssize_t n;
  do {
    n = ::write(s.fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  s.listed[path] = identity;
  return before;
}

void Append(State& s, const std::string& name) { Append(s, name, IdentityOf(name.c_str())); }

}  // namespace

ProcessFileStep::ProcessFileStep() {
  sigset_t block;
  sigemptyset(&block);
  for (int signal : kEndingSignals) sigaddset(&block, signal);
  // No ending signal runs in this thread meanwhile; one in another waits.
  ::pthread_sigmask(SIG_BLOCK, &block, &kept_);
  // A step inside another (the signals were blocked already) is counted
  // with it.
  counted_ = !sigismember(&kept_, SIGTERM);
  if (!counted_) return;
  steps.fetch_add(1);
  if (ending.load()) {
    // The files are going and the process with them: nothing more is made.
    steps.fetch_sub(1);
    WaitForTheEnd();
  }
}

ProcessFileStep::~ProcessFileStep() {
  if (counted_) steps.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &kept_, nullptr);
}

bool LinkOpenFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  // Without /proc the descriptor itself may be linked, where the system allows it.
  return errno == ENOENT && ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

std::optional<std::string> NoteProcessFileToCome(const std::string& path, int fd) {
  State& s = Files();
  ProcessFileStep step;
  std::lock_guard guard(s.lock);
  return Append(s, path, IdentityOf(fd, path.c_str()));
}

void ForgetProcessFileToCome(const std::string& path, const std::optional<std::string>& before) {
  State& s = Files();
  ProcessFileStep step;
  std::lock_guard guard(s.lock);
  const std::string listed = ListedPath(path);
  if (before) s.listed[listed] = *before;
  else s.listed.erase(listed);
}

int CreateProcessFile(const std::string& path, int flags, unsigned mode) {
  ProcessFileStep step;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // Made without a name and listed before it takes one: a process killed
  // at any moment leaves no file of its own that its list does not name,
  // and the name is taken only where nothing stands.
  const int access = (flags & O_ACCMODE) == O_RDONLY ? O_RDWR : flags & O_ACCMODE;
  int fd;
  do fd = ::open(folder.c_str(), O_TMPFILE | access | (flags & O_APPEND) | O_CLOEXEC, static_cast<mode_t>(mode));
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const std::optional<std::string> before = NoteProcessFileToCome(path, fd);
    if (LinkOpenFile(fd, path)) return fd;
    const int why = errno;
    ForgetProcessFileToCome(path, before);
    ::close(fd);
    errno = why;
    return -1;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  // A file system without unnamed files: named at once, listed right after.
  do fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    const int saved = errno;
    NoteProcessFile(path);
    errno = saved;
  }
  return fd;
}

int CreateFirstFreeFile(const std::function<std::string(int attempt)>& nameOf, int attempts, std::string& path,
                        int flags, unsigned mode) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const std::string candidate = nameOf(attempt);
    const int fd = CreateProcessFile(candidate, flags, mode);
    if (fd >= 0) {
      path = candidate;
      return fd;
    }
    // A link where the name is asked for is a name taken too.
    if (errno != EEXIST && errno != ELOOP) return -1;
  }
  errno = EEXIST;
  return -1;
}

int CreateWorkFile(const std::string& stem, const std::string& ending, std::string& path, int flags, unsigned mode) {
  constexpr int kNameAttempts = 1000;
  return CreateFirstFreeFile(
      [&](int attempt) { return stem + (attempt ? "_" + std::to_string(attempt) : std::string()) + ending; },
      kNameAttempts, path, flags, mode);
}

std::string WorkFileStem(const std::string& folder, const std::string& prefix, int hour, int minute, int second) {
  return folder + "/" + prefix + std::to_string(hour) + std::to_string(minute) + std::to_string(second);
}

int OpenTimedWorkFile(const std::string& folder, const std::string& prefix, const std::string& ending,
                      const LocalDateTime& now, std::string& path, int flags) {
  return CreateWorkFile(WorkFileStem(folder, prefix, now.hour, now.minute, now.second), ending, path, flags);
}

std::string CreateTimedWorkFile(const std::string& folder, const std::string& prefix, const std::string& ending,
                                const LocalDateTime& now) {
  std::string path;
  const int fd = OpenTimedWorkFile(folder, prefix, ending, now, path);
  if (fd < 0) return {};
  ::close(fd);
  return path;
}

bool IsProcessLockName(const std::string& name) {
  return name.size() > 9 && name.compare(0, 4, "kex-") == 0 && name.compare(name.size() - 5, 5, ".lock") == 0;
}

bool StartProcessFiles(const std::string& workFolder) {
  State& s = Files();
  // The lock file is made and known to the handler in one step.
  std::optional<ProcessFileStep> step;
  step.emplace();
  std::lock_guard guard(s.lock);
  if (s.fd >= 0 && s.folder == workFolder) return true;
  SetEndingSignals(s);
  const std::string base = workFolder + "/kex-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 50; ++attempt) {
    const std::string path = base + (attempt ? "-" + std::to_string(attempt) : std::string()) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == ELOOP || errno == EEXIST) continue;
      return false;
    }
    struct stat st;
    // Held: a process of this number elsewhere (a shared folder), or one
    // being cleared away this moment.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || !SameFile(fd, path)) {
      ::close(fd);
      continue;
    }
    // Left by an earlier process of this number: its files go first.
    if (st.st_size > 0) {
      RemoveListed(fd);
      if (::ftruncate(fd, 0) != 0) {
        ::close(fd);
        continue;
      }
    }
    // What the lock given up lists and still stands goes on in this one:
    // it goes with the process all the same, however it ends. (A child
    // made by fork holds its parent's lock, and leaves it and its files be.)
    const bool own = s.fd >= 0 && handlerOwner.load() == ::getpid();
    std::string carried;
    if (own)
      ForEachListed(s.fd, [&](const char* line, off_t next) {
        if (FileIdentity now; StandingEntry(line, now)) carried.append(line).push_back('\n');
        // A folder being made goes on as pending, settled or not.
        else if (PendingFolder(s.fd, line, next)) carried.append(line).push_back('\n');
      });
    if (!WriteAll(fd, carried.data(), carried.size())) {
      ::unlink(path.c_str());
      ::close(fd);
      return false;
    }
    const int given = s.fd;
    const std::string givenPath = s.path;
    if (!own) s.listed.clear();
    handlerFd.store(-1);
    s.fd = fd;
    s.folder = workFolder;
    s.path = path;
    handlerOwner.store(::getpid());
    if (path.size() < sizeof handlerPath) {
      std::memcpy(handlerPath, path.c_str(), path.size() + 1);
      handlerFd.store(fd);
    }
    if (given >= 0) {
      if (own) ::unlink(givenPath.c_str());
      ::close(given);
    }
    // Listed from here on: what others left may take its time.
    step.reset();
    RemoveFilesOfEndedProcesses(workFolder, path);
    return true;
  }
  return false;
}

bool MakeProcessFolder(const std::string& path, unsigned mode) {
  State& s = Files();
  ProcessFileStep step;
  std::lock_guard guard(s.lock);
  const std::string listed = ListedPath(path);
  // Its name first: killed at any moment, the process leaves no folder of
  // its own that its list does not name.
  auto line = [&](char kind) {
    if (s.fd < 0 || listed.empty() || listed.size() + 3 > PATH_MAX) return;
    const std::string text = std::string(1, kind) + " " + listed + "\n";
    ssize_t n;
    do n = ::write(s.fd, text.data(), text.size());
    while (n < 0 && errno == EINTR);
  };
  line('d');
  const bool made = ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
  const int why = errno;
  if (made) Append(s, path);
  line('x');
  errno = why;
  return made;
}

void NoteProcessFile(const std::string& path) {
  State& s = Files();
  ProcessFileStep step;
  std::lock_guard guard(s.lock);
  Append(s, path);
}

bool ProcessFileListed(const std::string& path) {
  State& s = Files();
  std::lock_guard guard(s.lock);
  return s.listed.contains(ListedPath(path));
}

void ForgetProcessFiles(const std::string& path) {
  State& s = Files();
  std::lock_guard guard(s.lock);
  const std::string listed = ListedPath(path);
  if (listed.empty()) return;
  s.listed.erase(listed);
  // The names below it lie between "path/" and "path0", '0' following '/'.
  s.listed.erase(s.listed.lower_bound(listed + "/"), s.listed.lower_bound(listed + "0"));
}

bool RemoveProcessFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return false;
  ForgetProcessFiles(path);
  return true;
}

void EndProcessFiles() {
  State& s = Files();
  // A signal meanwhile waits for the files to go, and finds none then.
  ProcessFileStep step;
  std::lock_guard guard(s.lock);
  // A child made by fork holds the lock too, but the files are its parent's.
  if (s.fd < 0 || handlerOwner.load() != ::getpid()) return;
  handlerFd.store(-1);
  RemoveListed(s.fd);
  GiveUpLock(s);
}

std::string ProcessLockFile() {
  State& s = Files();
  std::lock_guard guard(s.lock);
  return s.path;
}

bool ProcessLockHeld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // closing drops a lock taken on a stale file
  return held;
}

bool OtherProcessesRun(const std::string& folder) {
  bool others = false;
  ForEachLockFile(folder, ProcessLockFile(), [&](const std::string& path) { others = others || ProcessLockHeld(path); });
  return others;
}

}  // namespace kex
