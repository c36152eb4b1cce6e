#pragma once
// Runs one of our programs as a user would, with its own environment and a
// time limit: what it wrote to standard output and error, and how it ended.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

extern char** environ;

namespace kextest {

struct ProgramRun {
  bool timedOut = false;
  int exitCode = -1;  // -1 when killed by a signal or the time limit
  std::string out;
  std::string err;
  int64_t readBytes = -1;  // what it read from files, as the system counts it, when it ended of itself
};

// Starts `program`, a name in the program folder or a full path, in
// `folder` with its output in `outFile` and `errFile`; `env` is added to
// (or, with nullopt, removed from) this process's environment. The
// program leads a process group of its own, so its helpers go with it.
// The process id, or -1.
inline pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::optional<std::string>>& env, const std::string& folder,
                          const std::string& outFile, const std::string& errFile) {
  const std::string path = program.find('/') == std::string::npos
                               ? std::string(KEX_PROGRAM_DIR) + "/" + program
                               : program;
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!env.count(entry.substr(0, entry.find('=')))) envText.push_back(entry);
  }
  for (const auto& [name, value] : env)
    if (value) envText.push_back(name + "=" + *value);
  std::vector<char*> envp, argv{const_cast<char*>(path.c_str())};
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return spawned == 0 ? pid : -1;
}

// The environment of a program run as a user's of its own in `folder`: its
// work folder ("temp"), data folder ("data") and home there, made. The
// library's host keeps what the font library leaves at its end, which the
// leak check would take for ours.
inline std::map<std::string, std::optional<std::string>> OwnFolders(const std::string& folder) {
  for (const char* made : {"/temp", "/data"}) ::mkdir((folder + made).c_str(), 0700);
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"TEMP", folder + "/temp"},
          {"PROGRAMDATA", folder + "/data"},
          {"HOME", folder},
          {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") + "detect_leaks=0"}};
}

// `program` run to its end in `folder`, which also takes its output for a
// moment, as SpawnProgram starts it, under a time limit.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::optional<std::string>>& env,
                             const std::string& folder, int timeoutSeconds) {
  const std::string outFile = folder + "/.run-out", errFile = folder + "/.run-err";
  ProgramRun run;
  const pid_t pid = SpawnProgram(program, args, env, folder, outFile, errFile);
  if (pid < 0) return run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  while (true) {
    // Ended but not yet reaped, its count of bytes read is still there.
    siginfo_t ended{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid) {
      std::ifstream io("/proc/" + std::to_string(pid) + "/io");
      for (std::string word; io >> word;)
        if (word == "rchar:" && io >> run.readBytes) break;
      ::waitpid(pid, &status, 0);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.out = ReadFile(outFile);
  run.err = ReadFile(errFile);
  ::unlink(outFile.c_str());
  ::unlink(errFile.c_str());
  return run;
}

// How watching a running program for a point of its work came out.
enum class Hold { Held, Ended, NeverCame };

// Watches the program `pid` (a child of this process) until `reached()`
// holds, and stops it there with SIGSTOP: a stopped program stays at that
// point for as long as the test needs it, whatever the load. The point is
// checked again once the program has stopped; a point passed meanwhile is
// watched for anew. Ended: the program ended first (reaped, its wait
// status in `status`); NeverCame: neither within `timeoutSeconds`, a bound
// for a program that hangs.
inline Hold HoldWhen(pid_t pid, const std::function<bool()>& reached, int timeoutSeconds = kHangSeconds,
                     int* status = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int ended = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (reached()) {
      ::kill(pid, SIGSTOP);
      if (::waitpid(pid, &ended, WUNTRACED) != pid || !WIFSTOPPED(ended)) break;
      if (reached()) return Hold::Held;
      ::kill(pid, SIGCONT);
    } else if (::waitpid(pid, &ended, WNOHANG) == pid) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (std::chrono::steady_clock::now() >= deadline) return Hold::NeverCame;
  if (status) *status = ended;
  return Hold::Ended;
}

}  // namespace kextest
