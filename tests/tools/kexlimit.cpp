// Runs a program under a file-size limit as a user's shell sets it (ulimit
// -f): no file it writes may grow past BYTES, and a write beyond raises
// SIGXFSZ, whose handling is the program's own affair. What it writes to
// standard output and error passes through pipes, which the limit leaves
// alone, so its words arrive even where it has no room.
//   kexlimit BYTES PROGRAM [ARGUMENTS...]
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// Copies what `from` has to `to`; false at its end.
bool Relay(int from, int to) {
  char buffer[4096];
  ssize_t n;
  do n = ::read(from, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  for (ssize_t at = 0; at < n;) {
    const ssize_t w = ::write(to, buffer + at, static_cast<size_t>(n - at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    at += w;
  }
  return n > 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kexlimit BYTES PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const rlim_t bytes = std::strtoull(argv[1], nullptr, 10);
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) {
    std::perror("kexlimit");
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("kexlimit");
    return 2;
  }
  if (child == 0) {
    const struct rlimit limit{bytes, bytes};
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    ::close(err[0]);
    ::close(err[1]);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
      std::perror("kexlimit");
      _exit(2);
    }
    ::execv(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  for (int open = 2; open > 0;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (!Relay(fds[i].fd, i + 1)) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ::signal(WTERMSIG(status), SIG_DFL);
    ::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
