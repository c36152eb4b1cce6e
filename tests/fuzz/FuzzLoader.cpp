// The whole report loader on one report file, as the viewer loads it (with
// its saved marks), then every page drawn, at most 20.
#include <cstdint>

#include "document/Paging.h"
#include "fuzz/FuzzWindow.h"

namespace {
constexpr int32_t kMostPages = 20;
}  // namespace

// The allocator keeps what it freed rather than handing it back every few
// seconds: a report's buffers come and go hundreds of times a second, and
// memory handed back costs a fault on every page when it is taken again.
// Every check stays as it is.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kexfuzz::FuzzWindow w("loader");
  kex::ReportSession& session = *w.session;
  kexfuzz::WriteFile(w.report, std::string_view(reinterpret_cast<const char*>(data), size));
  w.Load([&](kex::ReportLoader&) {
    const int32_t pages = session.PageCount() < kMostPages ? session.PageCount() : kMostPages;
    for (int32_t page = 1; page <= pages; ++page) {
      session.Interp.Pages.CurrentPage = page;
      kex::DrawCurrentPage(session, 0);
    }
  });
  return 0;
}
