#pragma once
// The threads of this process, as the kernel lists them.
#include <chrono>
#include <string_view>

namespace kex {

// The name Qt gives the threads of its pools (the one that fills, converts
// and scales large pictures among them).
inline constexpr std::string_view kQtPoolThreadName = "Thread (pooled)";

// How many threads the process has; with `named`, how many are so named.
int ThreadCount(std::string_view named = {});

// Waits until the process has at most `most` threads (so named, if `named`
// is given), or `limit` has passed. Answers whether it came down to them.
bool WaitForThreadCount(int most, std::string_view named, std::chrono::milliseconds limit);

// Declared before a program's Qt application, so that it goes after it: it
// then waits for the threads of Qt's pools to leave the process. The pool
// only waits for its threads to say they are done, and a thread still
// ending holds what it owns where the leak check at exit cannot see it.
class QtPoolThreadsLeave {
 public:
  QtPoolThreadsLeave() = default;
  QtPoolThreadsLeave(const QtPoolThreadsLeave&) = delete;
  QtPoolThreadsLeave& operator=(const QtPoolThreadsLeave&) = delete;
  ~QtPoolThreadsLeave();
};

}  // namespace kex
