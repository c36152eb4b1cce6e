// Marks saved and opened again: a report is loaded as the viewer loads it,
// written back with its marks as the viewer saves it, and the written copy
// loaded and written once more. The second copy must be the first byte for
// byte: a mark read but not cleared from the text, a line that means more
// once saved, or a mark lost on the way would change it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "annot/AnnotatedReport.h"
#include "common/TextFile.h"
#include "document/LineStore.h"
#include "fuzz/FuzzWindow.h"
#include "interp/ReportLineKind.h"

namespace {

// Whether every page of the report shown lays out a line of its own data
// or is the marker of a header that ends it. A page laid out inside a footer
// block of the data (a footer taller than the page) has no line its marks
// can be saved before: they stand where the next load may read them on
// another page.
bool EveryPageHasAPlaceForItsMarks(kex::ReportSession& s) {
  std::vector<bool> data(static_cast<size_t>(s.Store.RecordCount()) + 1);
  std::vector<kex::SectionMarker> markers(data.size());
  kex::SectionMarker section = kex::SectionMarker::None;
  for (int32_t r = 1; r <= s.Store.RecordCount(); ++r) {
    int32_t at = r;
    const std::string line = s.Store.ReadLine(at);
    const kex::SectionMarker marker = kex::SectionMarkerOf(line);
    if (marker != kex::SectionMarker::None) section = marker;
    markers[static_cast<size_t>(r)] = marker;
    data[static_cast<size_t>(r)] = marker == kex::SectionMarker::None && section == kex::SectionMarker::Data && !line.empty();
  }
  for (int32_t p = 1; p <= s.PageCount(); ++p) {
    const int32_t start = s.Pages.PageStartIndex[static_cast<size_t>(p)];
    int32_t end = s.Pages.PageEndRecord[static_cast<size_t>(p)];
    if (end <= start) end = p < s.PageCount() ? s.Pages.PageStartIndex[static_cast<size_t>(p) + 1] : s.Store.RecordCount();
    bool place = start < s.Store.RecordCount() && markers[static_cast<size_t>(start) + 1] == kex::SectionMarker::Header;
    for (int32_t r = start + 1; r <= std::min(end, s.Store.RecordCount()) && !place; ++r) place = data[static_cast<size_t>(r)];
    if (!place) return false;
  }
  return true;
}

// Loads the window's report and writes its copy with its marks into
// `saved`; false when the report is not loaded. `placed` tells whether
// every page has a place for its marks.
bool LoadAndSave(kexfuzz::FuzzWindow& w, std::string& saved, bool& placed) {
  return w.Load([&](kex::ReportLoader& loader) {
    placed = EveryPageHasAPlaceForItsMarks(*w.session);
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
  bool placed = true;
  if (!LoadAndSave(w, first, placed) || !placed) return 0;
  // Saved over the report, as the viewer saves at exit.
  kexfuzz::WriteFile(w.report, first);
  if (!LoadAndSave(w, second, placed)) {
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
