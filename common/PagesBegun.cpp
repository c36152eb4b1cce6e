/*
 * Passes a page count from a print program to its starter through a small file. RunCountingPages
 * puts the file's path in the child's environment and polls it through watch; in the child,
 * PageCountKeeper opens that path and returns a function that overwrites the count in place.
 */
#include "common/PagesBegun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "common/ProgramOptions.h"
#include "platform/FileReplacement.h"
#include "platform/FileWrites.h"
#include "platform/Processes.h"
#include "platform/ScopedFd.h"

namespace kex {

int RunCountingPages(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workFolder, const std::function<void(int64_t pagesBegun)>& meanwhile,
                     int timeoutSeconds, std::string* errorOutput, std::string* error,
                     std::vector<std::string> environment) {
  ScratchFile progress(workFolder, "print-progress");
  if (progress.Made()) environment.push_back(std::string(kPrintProgressVariable) + "=" + progress.Path());
  ScopedFd count(progress.Made() ? ::open(progress.Path().c_str(), O_RDONLY | O_CLOEXEC) : -1);
  int64_t pages = 0;
  const auto watch = [&] {
    const int64_t before = pages;
    char digits[24] = {};
    // Reading at offset 0 gets the count from its start at each poll, and the spare last byte
    // keeps the text terminated for strtoll. Because of the maximum, a lower reading never takes
    // the count back.
    if (count.get() >= 0 && ::pread(count.get(), digits, sizeof digits - 1, 0) > 0)
      pages = std::max<int64_t>(pages, std::strtoll(digits, nullptr, 10));
    if (meanwhile) meanwhile(pages);
    return pages > before;
  };
  const int status = RunProgramToEnd(program, args, watch, timeoutSeconds, errorOutput, error, environment);
  // The count it ended with, however soon it ended.
  watch();
  return status;
}

std::function<void(int64_t pagesBegun)> PageCountKeeper() {
  const char* file = std::getenv(kPrintProgressVariable);
  if (!file || !*file) return nullptr;
  // std::function must be able to copy what it holds, so the copies share one descriptor.
  auto fd = std::make_shared<ScopedFd>(::open(file, O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd->get() < 0) return nullptr;
  return [fd](int64_t pages) {
    const std::string count = std::to_string(pages) + "\n";
    (void)!WriteAllAt(fd->get(), count.data(), count.size(), 0);
  };
}

}  // namespace kex
