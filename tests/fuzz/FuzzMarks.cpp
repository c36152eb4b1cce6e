// Marks saved and opened again: a report is loaded as the viewer loads it,
// given a check mark on a page the input picks (now and then), and saved as
// the viewer saves at exit: the copy with its marks is read back, and packed
// over the report only when it shows what the window showed. Either the save
// passes that check, or it is refused and the report stays byte for byte as
// it was. A report that was saved is opened and saved once more: it shows the
// pages and marks the window showed, its save passes the check too, and the
// report it packs is the first byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "annot/AnnotatedReport.h"
#include "annot/AnnotationTexts.h"
#include "annot/LeftOutMarks.h"
#include "annot/MarkAsSeen.h"
#include "annot/SavedCopyCheck.h"
#include "common/TextFile.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "document/WorkFileUse.h"
#include "fuzz/FuzzWindow.h"
#include "output/PackReport.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& detail = "") {
  // Reports may hold NUL bytes: the detail is written whole.
  std::fprintf(stderr, "%s\n", what.c_str());
  std::fwrite(detail.data(), 1, detail.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// The window's packer at exit: the copy packed to the report's address.
class ExitPacker : public kex::ReportPacker {
 public:
  explicit ExitPacker(kexfuzz::FuzzWindow& w) : w_(w) {}
  bool PackReport(const std::string& source, const std::string& destination, const std::string&) override {
    kex::PackOptions o;
    o.WorkFolder = w_.folders.WorkFolder;
    o.CacheFolder = kex::WorkSubfolder(w_.folders, "Cache");
    o.ShiftKey = w_.language.BuiltInShiftKey;
    o.Now = w_.clock.Now();
    o.Replaces = Replaces;
    return kex::PackReport(source, destination, kex::ReportBaseFolder(destination), o).status ==
           kex::PackStatus::Packed;
  }

 private:
  kexfuzz::FuzzWindow& w_;
};

// The report a save wrote: a pack's report as the loader takes it out; the
// entry holding it is named after the work file it was packed from.
std::string SavedReport(kexfuzz::FuzzWindow& w) {
  const std::string folder = w.folders.WorkFolder + "/unpacked";
  kexfuzz::MakeFolder(folder);
  std::string container, bytes;
  std::vector<kex::PackEntry> entries;
  if (kex::IsPackFile(w.report) != kex::kIsPackFile || !kex::OpenPackFile(w.report, folder, container) ||
      !kex::ReadPackContainer(container, w.language.BuiltInShiftKey, entries) || entries.empty() ||
      !kex::ReadWholeFile(container, bytes))
    Fail("the saved report is no pack");
  return bytes.substr(static_cast<size_t>(entries[0].offset), static_cast<size_t>(entries[0].length));
}

struct Round {
  bool loaded = false;
  bool saved = false;       // the window's save went through
  std::string report;       // the report it packed over the file
  std::vector<uint64_t> pages;                  // each page's text lines as shown, as a digest
  std::vector<kex::AnnotationEntry> marks;      // as shown, sorted
  char close = '}';                             // the report's close delimiter
  // The marks the save named as not kept, the report's delimiters leaving
  // no way to write them where their pages read them: "check mark 2".
  std::multiset<std::string> leftOut;
};

// Loads the report, makes a check mark where `markAt` says (none for 0),
// and saves as the window saves at exit.
Round LoadMarkAndSave(kexfuzz::FuzzWindow& w, uint64_t markAt) {
  Round r;
  ExitPacker packer(w);
  r.loaded = w.Load([&](kex::ReportLoader& loader) {
    kex::ReportSession& s = *w.session;
    s.Loader = &loader;
    if (markAt != 0) {
      s.Interp.Pages.CurrentPage = 1 + static_cast<int32_t>(markAt % static_cast<uint64_t>(std::max(s.PageCount(), 1)));
      w.canvas->MouseUp(kex::kLeftButton, kex::kCtrlKey, static_cast<double>(100 + (markAt >> 8) % 8000),
                        static_cast<double>(100 + (markAt >> 24) % 3000));
    }
    w.canvas->Table.AnnotationsChanged = 1;
    const kex::ShownReport shown = kex::WhatIsShown(s, w.canvas->Table);
    r.pages = shown.Pages;
    for (int32_t i = 1; i <= w.canvas->Table.LastSlot(); ++i)
      if (w.canvas->Table.Slot(i).InUse())
        r.marks.push_back(kextest::AsSeen(w.canvas->Table.Slot(i), s.Interp.Layout.CloseDelimiter));
    std::sort(r.marks.begin(), r.marks.end(), kextest::MarkBefore);
    r.close = s.Interp.Layout.CloseDelimiter;
    const int64_t boxes = w.boxes.shown;
    r.saved = w.canvas->WriteAnnotatedReport(loader.CurrentReportFile, w.report, "", true, &packer);
    if (r.saved) r.report = SavedReport(w);
    const std::string& told = w.boxes.last;
    if (r.saved && w.boxes.shown > boxes && told.rfind(kex::annottext::kMarksLeftOut, 0) == 0)
      r.leftOut = kextest::NamedAsLeftOut(told.substr(0, told.size() - 1) + ".\r\r", kex::annottext::kMarksLeftOut);
    s.Loader = nullptr;
  });
  return r;
}

uint64_t Hash(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

}  // namespace

extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kexfuzz::FuzzWindow w("marks");
  const std::string input(reinterpret_cast<const char*>(data), size);
  kexfuzz::WriteFile(w.report, input);
  const uint64_t h = Hash(data, size);
  const Round first = LoadMarkAndSave(w, (h & 1) ? (h >> 1) | (1ull << 63) : 0);
  if (!first.loaded || !first.saved) {
    // Not loaded, or its save refused: the report is as it was.
    std::string now;
    kex::ReadWholeFile(w.report, now);
    if (now != input) Fail("a refused save changed the report");
    return 0;
  }
  const Round second = LoadMarkAndSave(w, 0);
  if (!second.loaded) Fail("the saved report does not open again");
  if (second.pages != first.pages) Fail("the saved report shows other pages");
  // The marks the save named go, and no other; under a digit for the
  // close delimiter a place no field spells comes back within a dot.
  const std::vector<kex::AnnotationEntry> kept =
      first.close >= '0' && first.close <= '9' ? kextest::WithinADot(first.marks, second.marks) : first.marks;
  std::vector<kex::AnnotationEntry> gone;
  std::set_difference(kept.begin(), kept.end(), second.marks.begin(), second.marks.end(),
                      std::back_inserter(gone), kextest::MarkBefore);
  std::multiset<std::string> goneNamed;
  for (const kex::AnnotationEntry& e : gone) goneNamed.insert(kextest::KindAndPage(e.Kind, e.Page));
  if (second.marks.size() + gone.size() != first.marks.size() || goneNamed != first.leftOut) {
    std::string both;
    for (const auto* marks : {&first.marks, &second.marks}) {
      both += marks == &first.marks ? "--- shown\n" : "--- after the save\n";
      for (const kex::AnnotationEntry& e : *marks)
        both += e.Kind + " p" + std::to_string(e.Page) + " " + std::to_string(e.X) + "," + std::to_string(e.Y) + " " +
                std::to_string(e.Width) + "x" + std::to_string(e.Height) + " " + e.BackColour + "/" + e.ForeColour +
                " " + e.FontName + "/" + std::to_string(e.FontSize) + (e.Bold ? "/b" : "") + (e.Italic ? "/i" : "") +
                " \"" + e.Text + "\"\n";
    }
    Fail("the saved report shows other marks", both);
  }
  if (!second.saved) Fail("the saved report's own save was refused");
  if (second.report != first.report)
    Fail("the second save differs from the first:\n--- first", first.report + "\n--- second\n" + second.report);
  return 0;
}
