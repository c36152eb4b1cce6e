// Marks saved and opened again: a report is loaded as the viewer loads it,
// written back with its marks as the viewer saves it, and the written copy
// loaded and written once more. The second copy must be the first byte for
// byte: a mark read but not cleared from the text, a line that means more
// once saved, or a mark lost on the way would change it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "annot/AnnotatedReport.h"
#include "common/TextFile.h"
#include "fuzz/FuzzWindow.h"

namespace {

// Loads the window's report and writes its copy with its marks into
// `saved`; false when the report is not loaded.
bool LoadAndSave(kexfuzz::FuzzWindow& w, std::string& saved) {
  return w.Load([&](kex::ReportLoader& loader) {
    const kex::AnnotatedCopyResult copy = kex::WriteAnnotatedCopy(*w.session, loader.CurrentReportFile, w.canvas->Table);
    if (!copy.ok || !kex::ReadWholeFile(copy.path, saved)) {
      std::fprintf(stderr, "the copy with its marks was not written: %s\n", copy.error.c_str());
      std::abort();
    }
  });
}

}  // namespace

extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kexfuzz::FuzzWindow w("marks");
  kexfuzz::WriteFile(w.report, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string first, second;
  if (!LoadAndSave(w, first)) return 0;
  // Saved over the report, as the viewer saves at exit.
  kexfuzz::WriteFile(w.report, first);
  if (!LoadAndSave(w, second)) {
    std::fprintf(stderr, "the saved report does not open again\n");
    std::abort();
  }
  if (second != first) {
    std::fprintf(stderr, "the second save differs from the first:\n--- first\n");
    std::fwrite(first.data(), 1, first.size(), stderr);
    std::fprintf(stderr, "\n--- second\n");
    std::fwrite(second.data(), 1, second.size(), stderr);
    std::fprintf(stderr, "\n");
    std::abort();
  }
  return 0;
}
