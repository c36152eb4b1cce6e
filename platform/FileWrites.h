#pragma once
// Writes that fail as writes. A write past the file-size limit of the
// process (a user's `ulimit -f`) raises SIGXFSZ, whose default action ends
// the process without a word; held back, the write fails with EFBIG, "File
// too large", and is said like a full disk.
#include <cstddef>
#include <cstdint>

namespace kex {

// While one stands, the calling thread holds SIGXFSZ back; at its end a
// SIGXFSZ raised meanwhile is taken back unseen and the thread's signal
// mask is as it was. Only the calling thread's mask is touched, never the
// process's handling of the signal, which is its host's when the code runs
// in a library. One standing inside another does nothing. Keeps errno.
class FileSizeSignalHeld {
 public:
  FileSizeSignalHeld();
  ~FileSizeSignalHeld();
  FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
  FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;

 private:
  bool held_ = false;         // this one blocked the signal
  bool pendingBefore_ = false;
};

// Writes all of `size` bytes, retrying after interruptions, with SIGXFSZ
// held back. False with errno set by the write that failed.
bool WriteAll(int fd, const void* data, size_t size);

// The same at `offset`, the file offset left as it is.
bool WriteAllAt(int fd, const void* data, size_t size, int64_t offset);

// For a program of ours, which owns its process: SIGXFSZ ignored from the
// start, so that no write, ours or a library's, ends it. Programs it starts
// get the signal back at its default (ProgramStartSignals).
void IgnoreFileSizeSignal();

// What a program started from here should get of SIGXFSZ: its default
// handling when IgnoreFileSizeSignal changed it, and not blocked when a
// FileSizeSignalHeld of this thread holds it back. False for nothing to do.
struct ChildFileSizeSignal {
  bool resetHandling = false;
  bool unblock = false;
};
ChildFileSizeSignal ChildFileSizeSignalOf();

}  // namespace kex
