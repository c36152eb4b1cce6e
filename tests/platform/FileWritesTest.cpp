// A program started from ours gets the file-size signal as a shell would
// give it: not ignored because our program ignores it, not blocked because
// a write of ours holds it back; what the process was given from outside
// (a host's own mask) it passes on unchanged.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/FileWrites.h"
#include "platform/Processes.h"

namespace {

// Whether SIGXFSZ is in the mask /proc gives as `field` ("SigIgn:", "SigBlk:").
bool InMask(const std::string& status, const std::string& field) {
  const size_t at = status.find(field);
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::strtoull(status.c_str() + at + field.size(), nullptr, 16);
  return (mask >> (SIGXFSZ - 1)) & 1;
}

}  // namespace

TEST(FileWrites, AProgramStartedGetsTheSignalAsAShellWouldGiveIt) {
  struct Case {
    const char* what;
    bool ignoredByUs, heldByAWrite, blockedByTheHost;
    bool childIgnores, childBlocks;
  } const cases[] = {
      {"a program of ours", true, false, false, false, false},
      {"during a write", false, true, false, false, false},
      {"a program of ours during a write", true, true, false, false, false},
      {"a host that blocks it itself", false, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In a process of its own: what is ignored or blocked there stays there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.blockedByTheHost) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
      }
      if (c.ignoredByUs) kex::IgnoreFileSizeSignal();
      std::string status;
      {
        std::optional<kex::FileSizeSignalHeld> held;
        if (c.heldByAWrite) held.emplace();
        // No shell between: a shell sets its own mask.
        kex::RunProgramToEnd("dd", {"status=none", "if=/proc/self/status", "of=/dev/stderr"}, nullptr, 30, &status);
      }
      const bool right = InMask(status, "SigIgn:") == c.childIgnores && InMask(status, "SigBlk:") == c.childBlocks;
      ::_exit(right ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}
