/*
 * Retries writes until every byte is out or one fails, with SIGXFSZ blocked in the calling thread
 * meanwhile. Each write loop has a guard object whose destructor consumes a signal raised in
 * between before unblocking it. A process-wide flag and a per-thread count record what was
 * changed, so that a child's start can undo it.
 */
#include "platform/FileWrites.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace kex {

namespace {

// An ignored signal stays ignored across exec, so a child would inherit it.
std::atomic<bool> gIgnoredByUs{false};
// How many FileSizeSignalHeld of this thread blocked the signal (0 or 1).
thread_local int tHeldHere = 0;

sigset_t FileSizeSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

bool Pending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

}  // namespace

FileSizeSignalHeld::FileSizeSignalHeld() {
  const int savedErrno = errno;
  const sigset_t set = FileSizeSet();
  sigset_t old;
  // Only the guard that finds the signal unblocked takes charge; a nested one keeps held_ false,
  // so its end does not unblock early.
  if (pthread_sigmask(SIG_BLOCK, &set, &old) == 0 && sigismember(&old, SIGXFSZ) == 0) {
    held_ = true;
    ++tHeldHere;
    pendingBefore_ = Pending();
  }
  errno = savedErrno;
}

FileSizeSignalHeld::~FileSizeSignalHeld() {
  if (!held_) return;
  const int savedErrno = errno;
  const sigset_t set = FileSizeSet();
  // Raised by a write of this thread: taken here, before it could end the
  // process once let through.
  if (!pendingBefore_ && Pending()) {
    // A zero timeout polls: with nothing left to take, the call fails with EAGAIN and the loop
    // ends.
    const timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  --tHeldHere;
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  errno = savedErrno;
}

bool WriteAll(int fd, const void* data, size_t size) {
  FileSizeSignalHeld held;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = ::write(fd, p, size);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may be short: 100 bytes below the limit, 300 bytes go out as 100, then the remaining
    // 200 fail with EFBIG.
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool WriteAllAt(int fd, const void* data, size_t size, int64_t offset) {
  FileSizeSignalHeld held;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t w = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    offset += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

void IgnoreFileSizeSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (sigaction(SIGXFSZ, &ignore, nullptr) == 0) gIgnoredByUs = true;
}

ChildFileSizeSignal ChildFileSizeSignalOf() { return {gIgnoredByUs.load(), tHeldHere > 0}; }

}  // namespace kex
