#pragma once
// A viewer without a window: the real loader over a recording surface, with
// the page canvas hooked into its session and a view that records what the
// canvas asks of the window.
#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "annot/MarkAsSeen.h"
#include "annot/PageCanvas.h"
#include "barcode/BarcodeDrawer.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/SideFiles.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "convert/ConversionTable.h"
#include "document/Paging.h"
#include "document/ReportLoader.h"
#include "output/PackReport.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"
#include "platform/net/Downloader.h"
#include "support/TestSupport.h"

namespace kex {
// Readable marks in failure messages.
inline void PrintTo(const AnnotationEntry& e, std::ostream* os) {
  *os << "{" << e.Kind << " p" << e.Page << " (" << e.X << "," << e.Y << ") " << e.Width << "x" << e.Height
      << " back=" << e.BackColour << " fore=" << e.ForeColour << " #" << e.ControlIndex << " text=\"" << e.Text
      << "\" font=" << e.FontName << "/" << e.FontSize << (e.Bold ? "/b" : "") << (e.Italic ? "/i" : "")
      << (e.Charset != 0 ? " charset=" + std::to_string(e.Charset) : std::string()) << "}";
}
}  // namespace kex

namespace kextest {

class NoBarcodeDrawer : public kex::BarcodeDrawer {
 public:
  void DrawRunAsCode39(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsEan128(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsCode128B(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
  void DrawRunAsModuleBarcode(kex::Surface&, kex::BarcodeFields&, double, std::string_view) override {}
};

// The window as the loader sees it: the first-page command draws page 1.
class AnnotLoaderWindow : public kex::LoaderUi {
 public:
  kex::ReportSession* session = nullptr;
  void RunViewerCommand(const std::string& c) override {
    if (kex::Upper(c) == "ZULCMDFIRSTPAGE" && session) {
      session->Interp.Pages.CurrentPage = 1;
      kex::DrawCurrentPage(*session, 0);
    }
  }
};

// Records what the canvas asks of the window; a redraw draws the page.
class RecordingView : public kex::CanvasView {
 public:
  kex::ReportSession* session = nullptr;
  std::vector<std::string> calls;
  kex::PageAnnotationLayout layout;
  kex::DotPlacement dots;
  kex::NoteLayout newNote;
  std::string status = "Ready", coordinates, icon;
  kex::PointerShape pointer = kex::PointerShape::Arrow;
  bool undo = false, redo = false;
  int toolButton = 0;

  void RedrawPage() override {
    calls.push_back("RedrawPage");
    if (session) kex::DrawCurrentPage(*session, 0);
  }
  void ShowSelectionDots(const kex::DotPlacement& d) override {
    calls.push_back("ShowSelectionDots");
    dots = d;
  }
  void HideSelectionDots() override { calls.push_back("HideSelectionDots"); }
  void PopupMarkMenu() override { calls.push_back("PopupMarkMenu"); }
  void PopupPageMenu() override { calls.push_back("PopupPageMenu"); }
  void SelectToolButton(int index) override { toolButton = index; }
  void SetPointer(kex::PointerShape shape, const std::string& file) override {
    pointer = shape;
    if (!file.empty()) icon = file;
  }
  void LayOutNotes(const kex::PageAnnotationLayout& l) override { layout = l; }
  void ShowNewNote(const kex::NoteLayout& n) override {
    calls.push_back("ShowNewNote");
    newNote = n;
  }
  void SetUndoRedoEnabled(bool u, bool r) override {
    undo = u;
    redo = r;
  }
  void ShowCoordinates(const std::string& t) override { coordinates = t; }
  std::string StatusText() override { return status; }
  void SetStatusText(const std::string& t) override {
    status = t;
    calls.push_back("Status:" + t);
  }
  size_t Count(const std::string& call) const {
    size_t n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
};

// The loader's conversion tables applied as the viewer applies them.
class TableConversions : public kex::ConversionServices {
 public:
  kex::MessageBoxes* boxes = nullptr;
  const kex::LanguageTable* language = nullptr;
  char show = 'Y';
  bool ApplyConversionTable(const std::string& report, const std::string& table, const std::string& written,
                            std::string& error) override {
    return kex::ApplyConversionTable(report, table, kex::ReportErrorBoxes{*boxes, *language, show}, error, nullptr,
                                     {}, written);
  }
};

inline kex::LanguageTable AnnotLanguage() {
  kex::LanguageTable t;
  t.entries[151] = "Page";
  t.entries[152] = "of";
  for (int n : {0, 207, 241, 384, 415, 416, 470, 471, 472, 473, 474, 477, 478, 479, 480})
    t.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  t.BuiltInShiftKey = kex::AssembleBuiltInShiftKey();
  return t;
}

struct AnnotFixture {
  TempDir dir;
  kex::Folders folders;
  kex::RecordingSurface surface;
  NoBarcodeDrawer barcodes;
  kex::ScriptedMessageBoxes boxes;
  kex::LanguageTable language = AnnotLanguage();
  kex::FixedClock clock{kex::LocalDateTime{2026, 3, 5, 9, 5, 7, 4}};
  AnnotLoaderWindow ui;
  kex::ReportSession session{surface, barcodes, boxes, language, clock, ui};
  kex::ViewerSettings settings;
  kex::StartupOptions options;
  kex::BarHeights bars;
  kex::Downloader downloader;
  TableConversions conversions;
  kex::RecordingBusyPointer busy;
  kex::ReportLoader loader{session, ui, folders, settings, options, bars, downloader, conversions, busy};
  kex::YellowNoteDefaults notes;
  RecordingView view;
  kex::PageCanvas canvas{session, view, notes, KEX_PROGRAM_DIR, dir / "work"};

  AnnotFixture() {
    folders.WorkFolder = dir / "work";
    folders.DataFolder = dir / "data";
    folders.ProgramFolder = KEX_PROGRAM_DIR;
    folders.MaxPages = 1000;
    kex::CreateWorkFolders(folders, kex::FolderOwner::Viewer, nullptr);
    settings.MaxYDefault = "500";
    ui.session = &session;
    session.Loader = &loader;
    view.session = &session;
    conversions.boxes = &boxes;
    conversions.language = &language;
    loader.Hour = 9, loader.Minute = 5, loader.Second = 7;
  }

  // Loads `text` as the report `name` through the loader.
  kex::ActivationOutcome Load(const std::string& text, const std::string& name = "r.kex") {
    WriteFile(dir / name, text);
    return LoadFile(dir / name);
  }
  kex::ActivationOutcome LoadFile(const std::string& path) {
    loader.CurrentReportFile = path;
    loader.ReportAddress = path;
    loader.ActivateGuard = 0;
    return loader.Form_activate();
  }
  // Writes the annotated copy of the report shown and loads it in its place.
  kex::ActivationOutcome SaveAndReload() {
    const std::string copy = dir / "saved.kex";
    auto written = kex::WriteAnnotatedCopy(session, loader.CurrentReportFile, canvas.Table);
    EXPECT_TRUE(written.ok) << written.error;
    WriteFile(copy, ReadFile(written.path));
    return LoadFile(copy);
  }
  void ShowPage(int32_t page) {
    session.Interp.Pages.CurrentPage = page;
    kex::DrawCurrentPage(session, 0);
  }
  std::vector<kex::AnnotationEntry> Used() const {
    std::vector<kex::AnnotationEntry> out;
    for (int32_t i = 1; i <= kex::kMaxAnnotations; ++i)
      if (canvas.Table.Slot(i).InUse()) out.push_back(canvas.Table.Slot(i));
    return out;
  }
  std::string Picture(int n) const { return kex::ProgramFile(KEX_PROGRAM_DIR, kex::CheckPictureName(n)); }
};

// The window's packer over a fixture: the copy packed to the destination as
// the window packs it, never over a file that is no longer the one the
// report was read from; what it packed is kept for the next save.
class FixturePacker : public kex::ReportPacker {
 public:
  explicit FixturePacker(AnnotFixture& f) : f_(f) {}
  std::string error;
  std::vector<std::string> destinations;
  bool PackReport(const std::string& source, const std::string& destination, const std::string&) override {
    destinations.push_back(destination);
    kex::PackOptions o;
    o.WorkFolder = f_.folders.WorkFolder;
    o.CacheFolder = f_.dir / "work/Cache";
    o.ShiftKey = f_.language.BuiltInShiftKey;
    o.Now = f_.clock.Now();
    o.Replaces = Replaces;
    const kex::PackResult r =
        kex::PackReport(source, destination, kex::ReportBaseFolder(f_.loader.ReportAddress), o);
    error = r.error;
    if (r.status != kex::PackStatus::Packed) {
      Failure = r.error;
      return false;
    }
    Placed = r.Placed;
    return true;
  }

 private:
  AnnotFixture& f_;
};

// A mark of `kind` on `page` at (x, y), nothing else set.
inline kex::AnnotationEntry Mark(std::string_view kind, int32_t page, int32_t x, int32_t y) {
  kex::AnnotationEntry e;
  e.Kind = std::string(kind);
  e.Page = page;
  e.X = x;
  e.Y = y;
  return e;
}

// Marks as the report reader makes them, so a saved and reopened mark
// compares equal to the one saved.
inline kex::AnnotationEntry ReadMarker(int32_t page, int32_t x, int32_t y, int32_t width, int32_t colour,
                                      const std::string& checkPicture) {
  kex::AnnotationEntry e = Mark(kex::kMarkerKind, page, x, y);
  e.Width = width;
  e.BackColour = e.ForeColour = std::to_string(colour);
  e.Text = checkPicture;  // a marker's text is never used; the reader sets this
  return e;
}
inline kex::AnnotationEntry ReadCheck(int32_t page, int32_t x, int32_t y, const std::string& picture) {
  kex::AnnotationEntry e = Mark(kex::kCheckKind, page, x, y);
  e.Text = picture;
  e.Width = e.Height = 240;
  return e;
}
inline kex::AnnotationEntry ReadYellowNote(int32_t page, int32_t x, int32_t y, const std::string& text,
                                          int16_t frame = 1) {
  kex::AnnotationEntry e = Mark(kex::kYellowNoteKind, page, x, y);
  e.Width = 2655;
  e.Height = 1215;
  e.ControlIndex = frame;
  e.ForeColour = "0";
  e.BackColour = "8454143";
  e.FontName = "Arial";
  e.FontSize = 8;
  e.Text = text;
  return e;
}
inline kex::AnnotationEntry ReadTextNote(int32_t page, int32_t x, int32_t y, const std::string& text, int16_t box) {
  kex::AnnotationEntry e = Mark(kex::kTextNoteKind, page, x, y);
  e.Height = static_cast<int32_t>(kex::kTextNoteHeight);  // as placed; the saved note keeps it
  e.ControlIndex = box;
  e.ForeColour = "0";
  e.BackColour = std::to_string(kex::kTextNoteBackground);
  e.FontName = "Tahoma";
  e.FontSize = 8;
  e.Text = text;
  return e;
}

// The marks in use, without the slots they stand in.
inline std::vector<kex::AnnotationEntry> SortedMarks(std::vector<kex::AnnotationEntry> v) {
  std::sort(v.begin(), v.end(), MarkBefore);
  return v;
}

// Three pages of ten lines each at 240 twips a line: a data area of 2400.
inline std::string ThreePageReport(const std::string& beforePage1 = "", const std::string& beforePage3 = "") {
  std::string r = "REPORT_TITLE=Marks\r\nPAGELENGTH=3400\r\nPAGEWIDTH=12000\r\nMAXY=2400\r\nSPACING=240\r\n"
                  "$COL=700\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n" + beforePage1;
  for (int i = 1; i <= 27; ++i) {
    if (i == 21) r += beforePage3;
    r += "Line " + std::to_string(i) + "{\\N}\r\n";
  }
  return r;
}

}  // namespace kextest
