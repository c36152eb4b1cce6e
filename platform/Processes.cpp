#include "platform/Processes.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace kex {
namespace {
std::mutex gStatusMutex;
std::map<int32_t, int> gStatus;

// True once the child is reaped (status recorded); false while it runs.
// Sets `notChild` when the pid is not a child of ours.
bool ReapIfEnded(int32_t pid, bool& notChild) {
  notChild = false;
  int status = 0;
  pid_t r = ::waitpid(pid, &status, WNOHANG);
  if (r == pid) {
    std::lock_guard<std::mutex> lock(gStatusMutex);
    gStatus[pid] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  if (r < 0 && errno == ECHILD) notChild = true;
  return false;
}

bool Alive(int32_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }
}  // namespace

int32_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                     std::string* error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    if (error) *error = program + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

WaitOutcome WaitForProcessEnd(int32_t pid, int timeoutMs) {
  if (pid <= 0) return WaitOutcome::Failed;
  bool notChild = false;
  if (ReapIfEnded(pid, notChild)) return WaitOutcome::Ended;
  if (notChild && !Alive(pid)) return WaitOutcome::Failed;
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    ::close(fd);
    if (r > 0) {
      ReapIfEnded(pid, notChild);
      return WaitOutcome::Ended;
    }
    if (r < 0 && errno != EINTR) return WaitOutcome::Failed;
    return WaitOutcome::TimedOut;
  }
  // No pidfd: poll in small steps.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < until) {
    if (ReapIfEnded(pid, notChild)) return WaitOutcome::Ended;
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

bool OpenWithDesktop(const std::string& target, std::string* error) {
  int32_t pid = StartProgram("xdg-open", {target}, error);
  if (pid <= 0) return false;
  // Reap it in the background so no zombie stays behind.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

}  // namespace kex
