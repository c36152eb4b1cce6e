// kexsnap REPORT PAGE ZOOM OUT.png: loads a report through the real loader
// and writes one page as a picture, for golden tests and for people.
// kexsnap --layout REPORT ZOOM DIR [PAGE...]: loads it once, writes how its
// pages are laid out to DIR/layout.txt (the page count; each page's
// records, blocks, label, footer place and the state it begins with; the
// notes of what the pages cut or left out) and each PAGE to
// DIR/page-PAGE.png. With
// PROGRAMDATA set, the viewer's settings (KEX.INI: listing profiles, the
// foot margin, the default paper) are read from the data folder there, as
// the viewer and the printing programs read them.
#include <QGuiApplication>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Folders.h"
#include "common/Numbers.h"
#include "common/ViewerSettings.h"
#include "platform/ProcessThreads.h"
#include "tools/PagePng.h"
#include "tools/SnapSession.h"

namespace {

template <typename T>
T EntryOf(const std::vector<T>& v, int32_t p) {
  return p >= 0 && static_cast<size_t>(p) < v.size() ? v[static_cast<size_t>(p)] : T{};
}

// The layout of every page, a line each, as the index and the recorded starts hold it.
std::string LayoutText(kex::ReportSession& s) {
  const kex::PageIndex& index = s.Pages;
  std::ostringstream out;
  out.precision(17);
  const int32_t count = s.PageCount();
  out << "pages " << count << "\n";
  for (int32_t p = 1; p <= count; ++p) {
    const kex::PageStartState st = kex::StartOfPage(s, p);
    out << "page " << p << " records " << EntryOf(index.PageStartIndex, p) << ".." << EntryOf(index.PageEndRecord, p)
        << " header " << EntryOf(index.PageHeaderStart, p) << " footer " << EntryOf(index.PageFooterStart, p)
        << " leaves " << int{EntryOf(index.PageLeavesOut, p)} << " label '" << EntryOf(s.Interp.Pages.PageLabels, p)
        << "'";
    if (const auto place = index.FooterPlaces.find(p); place != index.FooterPlaces.end())
      out << " footer-place " << place->second.Footer << "," << place->second.Lift << "," << place->second.Below;
    out << " | spacing " << st.LineSpacing << " cs " << st.Charset << " font " << st.FontName << " " << st.FontSize
        << " region " << st.PrintRegion << " bar " << st.Barcode.BarcodeMode << "," << st.Barcode.BarWidth << ","
        << st.Barcode.DefaultBarWidth << "," << st.Barcode.BarHeight << "," << st.Barcode.TextAngle << " link "
        << st.LinkPending << " '" << st.LinkTarget << "' charts";
    for (const auto& [key, value] : st.ChartProperties) out << " " << key << "=" << value;
    out << "\n";
  }
  for (const kex::PageIndex::FitNote& n : index.FitNotes)
    out << "note page " << n.Page << " kind " << n.What << " parts " << int{n.Parts} << " line '" << n.Line << "'\n";
  return out.str();
}

// Writes the layout to `dir` and each of `pages` as a picture.
int Layout(kextest::SnapSession& snap, double zoom, const std::string& dir, const std::vector<std::string>& pages) {
  {
    std::ofstream layout(dir + "/layout.txt", std::ios::binary);
    layout << LayoutText(snap.session);
    if (!layout) {
      std::fprintf(stderr, "kexsnap: cannot write %s/layout.txt\n", dir.c_str());
      return 1;
    }
  }
  for (const std::string& asked : pages) {
    const int32_t page = kex::ToWhole32(kex::NumberFromText(asked));
    if (!snap.DrawPage(page, zoom)) {
      std::fprintf(stderr, "kexsnap: the report has %d pages; there is no page %s\n", snap.session.PageCount(),
                   asked.c_str());
      return 1;
    }
    std::string error;
    if (!kextest::WritePagePng(snap.TakeImage(), dir + "/page-" + std::to_string(page) + ".png", &error)) {
      std::fprintf(stderr, "kexsnap: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool layout = argc >= 5 && std::string(argv[1]) == "--layout";
  if (argc != 5 && !layout) {
    std::fprintf(stderr, "usage: kexsnap REPORT PAGE ZOOM OUT.png | --layout REPORT ZOOM DIR [PAGE...]\n");
    return 2;
  }
  const char* report = argv[layout ? 2 : 1];
  // No window is shown: draw without a display unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const kex::QtPoolThreadsLeave poolThreadsLeave;  // outlives the application
  QGuiApplication app(argc, argv);
  kextest::SnapSession snap(kex::ProgramFolderOfExecutable());
  if (!qEnvironmentVariableIsEmpty("PROGRAMDATA")) kex::ReadViewerSettings(kex::DataFolder(), snap.settings);
  if (snap.Load(report) != kex::ActivationOutcome::Loaded) {
    std::fprintf(stderr, "kexsnap: %s was not loaded\n", report);
    return 1;
  }
  double zoom = kex::NumberFromText(argv[3]);
  if (zoom <= 0 || zoom > 3) {
    std::fprintf(stderr, "kexsnap: zoom %s is outside 0..3\n", argv[3]);
    return 2;
  }
  if (layout) return Layout(snap, zoom, argv[4], std::vector<std::string>(argv + 5, argv + argc));
  int32_t page = kex::ToWhole32(kex::NumberFromText(argv[2]));
  if (!snap.DrawPage(page, zoom)) {
    std::fprintf(stderr, "kexsnap: the report has %d pages; there is no page %s\n",
                 snap.session.PageCount(), argv[2]);
    return 1;
  }
  std::string error;
  if (!kextest::WritePagePng(snap.TakeImage(), argv[4], &error)) {
    std::fprintf(stderr, "kexsnap: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
