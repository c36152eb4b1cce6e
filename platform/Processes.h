#pragma once
// Starting programs with an argument vector (never through a shell) and
// waiting for a process by id.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kex {

// Starts `program` (a path, or a name looked up in PATH) with `args`, and
// `environment` ("NAME=value") beside what this process has.
// Returns the process id, or -1 with `error` set.
int32_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                     std::string* error = nullptr, const std::vector<std::string>& environment = {});

enum class WaitOutcome { Ended, TimedOut, Failed };

// Waits at most `timeoutMs` for process `pid` to end. A child of ours is
// reaped. Failed: no such process (already ended, or id 0).
WaitOutcome WaitForProcessEnd(int32_t pid, int timeoutMs);

// Exit status of a child already reaped by WaitForProcessEnd, or -1.
int LastExitStatus(int32_t pid);

// Runs `program` with `args` to its end, calling `meanwhile` about every
// 100 ms while it runs (to let a window answer); `meanwhile` answers
// whether the program has moved on since. A program that has not moved on
// for `timeoutSeconds` (0: no limit) is stopped: it is taken for hung,
// however long its work takes. The end of what it wrote on standard error,
// a few kilobytes at most without the last line end, goes into
// `errorOutput`. Its exit status; -1 when it could not be started (`error`
// says why) or had to be stopped. `environment` ("NAME=value") goes to the
// program beside what this process has.
int RunProgramToEnd(const std::string& program, const std::vector<std::string>& args,
                    const std::function<bool()>& meanwhile, int timeoutSeconds, std::string* errorOutput,
                    std::string* error = nullptr, const std::vector<std::string>& environment = {});

// Opens a document or address with the desktop's handler (xdg-open).
bool OpenWithDesktop(const std::string& target, std::string* error = nullptr);

// The desktop's handler started for `target` and left running: its process
// id, or -1 with `error` set. Its end is for the caller to wait for.
int32_t StartDesktopOpener(const std::string& target, std::string* error = nullptr);

// Why the desktop's handler gave up, told by its exit status; "" for 0.
std::string DesktopOpenerFailure(int exitStatus);

}  // namespace kex
