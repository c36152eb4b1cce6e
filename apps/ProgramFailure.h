#pragma once
// A program's work run so that a failure it lets escape (memory running
// short as its application starts, say) ends it with the cause on standard
// error and status 1, never by a signal. What the programs write is
// written whole or not at all, so nothing is left half-written.
#include <cstdio>
#include <exception>
#include <new>

namespace kexapp {

template <typename Work>
int RunGuarded(const char* program, Work&& work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: memory ran short; nothing was written\n", program);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", program, failure.what());
  } catch (...) {
    std::fprintf(stderr, "%s: it failed for a cause it could not name\n", program);
  }
  return 1;
}

}  // namespace kexapp
