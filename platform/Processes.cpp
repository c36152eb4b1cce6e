/*
 * Starts programs by argument vector and waits for processes by id, children of this process or
 * not. The start functions end in one spawn step, which builds the environment, arguments and
 * signal settings. Waiting reaps an ended child and stores its exit status in a table shared by
 * all threads under a mutex, from which the status is read afterwards by pid. So a caller waits
 * first and asks for the status second. Running a program to its end joins these steps in a loop
 * with a time limit, and the desktop opener is the same start with a fixed program name.
 */
#include "platform/Processes.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/FileWrites.h"

extern char** environ;

namespace kex {
namespace {
// Guards gStatus, since one thread may wait for a child while another reads a status.
std::mutex gStatusMutex;
// An entry stays after it is read, until another child reaped with the same pid overwrites it.
std::map<int32_t, int> gStatus;

// True once the child is reaped (status recorded); false while it runs.
// Sets `notChild` when the pid is not a child of ours.
bool ReapIfEnded(int32_t pid, bool& notChild) {
  notChild = false;
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) {
    std::lock_guard<std::mutex> lock(gStatusMutex);
    // A child ended by a signal is stored as 128 plus the signal number, as shells do: SIGTERM
    // (15) gives 143. DesktopOpenerFailure takes the 128 off again.
    gStatus[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  if (r < 0 && errno == ECHILD) notChild = true;
  return false;
}

// Signal 0 sends nothing and only tests that the pid exists. EPERM means that it exists but
// belongs to someone we may not signal.
bool Alive(int32_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }


// Starts `program`; with `errorFd` not negative, its standard error goes there.
int32_t Spawn(const std::string& program, const std::vector<std::string>& args, int errorFd, std::string* error,
              const std::vector<std::string>& environment = {}) {
  // The pointers borrow the strings of `environment`, `args` and `environ`, so none of these may
  // change before the spawn below returns.
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    // Compares the name with its "=": given "LANG=C", an inherited "LANG=de" is left out, while
    // "LANGUAGE=de" stays. An entry given without "=" replaces nothing.
    const auto sameName = [&](const std::string& given) {
      const size_t eq = given.find('=');
      return entry.size() > eq && entry.compare(0, eq + 1, given, 0, eq + 1) == 0;
    };
    if (std::none_of(environment.begin(), environment.end(), sameName)) envp.push_back(*e);
  }
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // The duplicate at 2 does not carry the close-on-exec flag, so the program keeps it while the
  // original descriptor closes.
  if (errorFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  // A program started gets the file-size signal as it would from a shell,
  // not as we hold it for our own writes.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  short flags = 0;
  const ChildFileSizeSignal child = ChildFileSizeSignalOf();
  if (child.resetHandling) {
    sigset_t reset;
    sigemptyset(&reset);
    sigaddset(&reset, SIGXFSZ);
    ::posix_spawnattr_setsigdefault(&attributes, &reset);
    flags |= POSIX_SPAWN_SETSIGDEF;
  }
  if (child.unblock) {
    sigset_t mask;
    // With no new set this only reads the mask. The attribute replaces the child's whole mask, so
    // it starts from this thread's and drops one signal.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    sigdelset(&mask, SIGXFSZ);
    ::posix_spawnattr_setsigmask(&attributes, &mask);
    flags |= POSIX_SPAWN_SETSIGMASK;
  }
  ::posix_spawnattr_setflags(&attributes, flags);
  pid_t pid = 0;
  // The error comes back as the return value, not in errno, hence strerror(rc).
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = program + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}
}  // namespace

int32_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                     std::string* error, const std::vector<std::string>& environment) {
  return Spawn(program, args, -1, error, environment);
}

// Waits in slices of 100 ms, so `meanwhile` gets its turn between them. Each true from it moves
// the deadline: with a limit of 30 seconds, progress at second 20 allows until second 50. Without
// `meanwhile` the limit covers the whole run.
int RunProgramToEnd(const std::string& program, const std::vector<std::string>& args,
                    const std::function<bool()>& meanwhile, int timeoutSeconds, std::string* errorOutput,
                    std::string* error, const std::vector<std::string>& environment) {
  // An unnamed file takes what the program says: it cannot fill up and
  // stall the program as a pipe nobody reads would.
  const int said = ::memfd_create("kex-program-errors", MFD_CLOEXEC);
  const int32_t pid = Spawn(program, args, said, error, environment);
  // Stays -1 unless the program ends by itself, so one that ends after the SIGTERM below still
  // answers -1.
  int status = -1;
  if (pid > 0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
      const WaitOutcome outcome = WaitForProcessEnd(pid, 100);
      if (outcome == WaitOutcome::Ended) {
        status = LastExitStatus(pid);
        break;
      }
      if (outcome == WaitOutcome::Failed) break;
      if (timeoutSeconds > 0 && std::chrono::steady_clock::now() >= until) {
        ::kill(pid, SIGTERM);
        // Five seconds to finish after SIGTERM, then SIGKILL. The second wait reaps the killed
        // child.
        if (WaitForProcessEnd(pid, 5000) != WaitOutcome::Ended) {
          ::kill(pid, SIGKILL);
          WaitForProcessEnd(pid, 5000);
        }
        if (error) *error = program + ": stopped: it did nothing for " + std::to_string(timeoutSeconds) + " seconds";
        break;
      }
      if (meanwhile && meanwhile()) until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    }
  }
  if (said >= 0) {
    if (errorOutput) {
      constexpr off_t kKept = 4096;
      struct stat st;
      errorOutput->clear();
      if (::fstat(said, &st) == 0 && st.st_size > 0) {
        // Only the tail is read: of 10000 bytes written, reading starts at 5904 and takes the last
        // 4096.
        const off_t from = st.st_size > kKept ? st.st_size - kKept : 0;
        errorOutput->resize(static_cast<size_t>(st.st_size - from));
        // pread takes its own offset, because the file position is shared with the program, whose
        // writes have moved it.
        const ssize_t n = ::pread(said, errorOutput->data(), errorOutput->size(), from);
        errorOutput->resize(n > 0 ? static_cast<size_t>(n) : 0);
      }
      while (!errorOutput->empty() && std::strchr("\r\n ", errorOutput->back())) errorOutput->pop_back();
    }
    ::close(said);
  }
  return status;
}

WaitOutcome WaitForProcessEnd(int32_t pid, int timeoutMs) {
  // To waitpid and kill, 0 and negative ids mean groups or any child, so they must not get
  // further.
  if (pid <= 0) return WaitOutcome::Failed;
  bool notChild = false;
  if (ReapIfEnded(pid, notChild)) return WaitOutcome::Ended;
  // A child that was reaped before also ends here, as it is neither a child nor alive any more.
  if (notChild && !Alive(pid)) return WaitOutcome::Failed;
  // A pidfd becomes readable when the process ends, and this works for processes that are not our
  // children, which waitpid cannot wait for.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    ::close(fd);
    if (r > 0) {
      ReapIfEnded(pid, notChild);
      return WaitOutcome::Ended;
    }
    // An interrupted poll counts as TimedOut, perhaps before `timeoutMs` has passed, so a caller
    // with a longer limit keeps its own clock.
    if (r < 0 && errno != EINTR) return WaitOutcome::Failed;
    return WaitOutcome::TimedOut;
  }
  // No pidfd: poll in small steps.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (ReapIfEnded(pid, notChild)) return WaitOutcome::Ended;
    // For a process that is not our child, its disappearance is the only sign of the end, and no
    // exit status is stored.
    if (notChild && !Alive(pid)) return WaitOutcome::Ended;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WaitOutcome::TimedOut;
}

int LastExitStatus(int32_t pid) {
  std::lock_guard<std::mutex> lock(gStatusMutex);
  auto it = gStatus.find(pid);
  return it == gStatus.end() ? -1 : it->second;
}

int32_t StartDesktopOpener(const std::string& target, std::string* error) {
  return StartProgram("xdg-open", {target}, error);
}

// Expects a status as LastExitStatus gives it: 143 reads as stopped by signal 15, and 1 falls to
// the plain "ended with status 1".
std::string DesktopOpenerFailure(int exitStatus) {
  switch (exitStatus) {
    case 0: return {};
    case 2: return "xdg-open: the file is not there";
    case 3: return "xdg-open: no program of this computer opens files of this kind";
    case 4: return "xdg-open: the program that opens it failed";
    default:
      return exitStatus > 128 ? "xdg-open was stopped by signal " + std::to_string(exitStatus - 128)
                              : "xdg-open ended with status " + std::to_string(exitStatus);
  }
}

bool OpenWithDesktop(const std::string& target, std::string* error) {
  int32_t pid = StartDesktopOpener(target, error);
  // The thread's waitpid bypasses the status table, so LastExitStatus learns nothing of this
  // child.
  if (pid <= 0) return false;
  // Reap it in the background so no zombie stays behind.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace kex
