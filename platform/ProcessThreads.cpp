#include "platform/ProcessThreads.h"

#include <dirent.h>

#include <fstream>
#include <string>
#include <thread>

namespace kex {

namespace {
// Leaving takes a pooled thread a moment; one that does not leave is not
// worth holding the program's end for longer.
constexpr std::chrono::seconds kPoolThreadsLimit{2};
}  // namespace

int ThreadCount(std::string_view named) {
  int count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (!tasks) return 0;
  while (const dirent* e = ::readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    if (named.empty()) {
      ++count;
      continue;
    }
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string name;
    // The kernel keeps 15 bytes of a thread's name.
    if (std::getline(comm, name) && name == named.substr(0, 15)) ++count;
  }
  ::closedir(tasks);
  return count;
}

bool WaitForThreadCount(int most, std::string_view named, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (ThreadCount(named) > most) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

QtPoolThreadsLeave::~QtPoolThreadsLeave() { WaitForThreadCount(0, kQtPoolThreadName, kPoolThreadsLimit); }

}  // namespace kex
