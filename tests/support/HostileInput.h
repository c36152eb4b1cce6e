#pragma once
// Inputs that must neither stall, end nor swell a process that reads them:
// FIFOs without a writer, endless devices, lines of any length. A test
// watches the peak memory of its own process while it reads them, and a
// watchdog ends a read that never returns.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace kextest {

// The growth of this process's peak resident memory from construction on.
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from now
    start_ = Status("VmRSS:");
  }
  int64_t GrowthBytes() const { return Status("VmHWM:") - start_; }

 private:
  static int64_t Status(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string word;
    int64_t kib = 0;
    while (in >> word)
      if (word == key && in >> kib) return kib * 1024;
    return 0;
  }
  int64_t start_ = 0;
};

// Ends the test process when a read has not returned within `seconds`.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
  ~Watchdog() { ::alarm(0); }
};

inline bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// `head`, then NUL bytes on to `bytes` in all, then `tail`: a file of any
// size that takes no room on the disk (a sparse file).
inline void WriteSparseFile(const std::string& path, const std::string& head, int64_t bytes,
                            const std::string& tail = "") {
  std::ofstream(path, std::ios::binary) << head;
  if (::truncate(path.c_str(), bytes) != 0) return;
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::ate) << tail;
}

// The bytes this process has read from files so far, as the system counts them.
inline int64_t BytesReadSoFar() {
  std::ifstream in("/proc/self/io");
  std::string word;
  int64_t bytes = -1;
  while (in >> word)
    if (word == "rchar:" && in >> bytes) break;
  return bytes;
}

// `head`, then `bytes` copies of `fill` without a line end, then `tail`;
// written in blocks, never held whole.
inline void WriteLongLine(const std::string& path, const std::string& head, int64_t bytes, char fill,
                          const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  const std::string block(1 << 20, fill);
  for (int64_t left = bytes; left > 0; left -= static_cast<int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(left < int64_t(block.size()) ? left : block.size()));
  out << tail;
}

}  // namespace kextest
