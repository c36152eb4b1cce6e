#pragma once
// Helpers of the barcode tests: running the independent barcode tools and
// reading their answers.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kextest {

// Runs a program (looked up in PATH) with an argument vector and returns its
// standard output, or nullopt when it cannot be started or exits non-zero.
inline std::optional<std::string> RunTool(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (rc != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

inline bool ToolInstalled(const std::string& name) {
  return RunTool({"sh", "-c", "command -v " + name}).has_value();
}

// The modules of a one-row symbol as zint encodes it ("1" dark), without the
// padding of its hexadecimal dump.
inline std::optional<std::string> ZintModules(const std::string& type, const std::string& data) {
  auto out = RunTool({"zint", "--barcode=" + type, "--dump", "--data=" + data});
  if (!out) return std::nullopt;
  std::string bits;
  for (char c : *out) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    for (int b = 3; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
  }
  while (!bits.empty() && bits.back() == '0') bits.pop_back();
  return bits;
}

// Widths of the runs of a module string, "N" for the narrowest width and "W"
// for any wider one: compares symbologies whose wide:narrow ratio may differ.
inline std::string NarrowWide(const std::string& modules) {
  std::vector<size_t> runs;
  for (size_t i = 0; i < modules.size(); ++i) {
    if (i == 0 || modules[i] != modules[i - 1]) runs.push_back(0);
    ++runs.back();
  }
  size_t narrow = SIZE_MAX;
  for (size_t r : runs) narrow = std::min(narrow, r);
  std::string out;
  for (size_t r : runs) out += r == narrow ? 'N' : 'W';
  return out;
}

}  // namespace kextest
