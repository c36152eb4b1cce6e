#include "annot/SavedCopyCheck.h"

#include <sys/stat.h>

#include <algorithm>

#include "annot/AnnotationReader.h"
#include "common/TextFile.h"
#include "document/Paging.h"
#include "document/ReportLoader.h"
#include "document/WorkFileUse.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"

namespace kex {

namespace {

// Note text as a saved note can carry it: the close delimiter and ";"
// become other characters, and lines are cut and joined at blanks.
std::string CarriedText(const std::string& text, char close) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c == close ? ')' : c == ';' ? ':' : c;
  }
  return out;
}

std::vector<ShownMark> MarksOf(const AnnotationTable& table, char close) {
  std::vector<ShownMark> marks;
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (!e.InUse()) continue;
    ShownMark m{e.Kind, e.Page, e.X, e.Y, {}};
    if (e.Kind == kCheckKind) m.Text = std::to_string(CheckPictureNumber(e.Text));
    else if (e.Kind == kMarkerKind) m.Text = std::to_string(PaletteNumberOf(ColourFromText(e.BackColour)));
    else m.Text = CarriedText(e.Text, close);
    marks.push_back(std::move(m));
  }
  std::sort(marks.begin(), marks.end());
  return marks;
}

// The marks a report holds, read as the window reads them.
class MarkCollector : public AnnotationHooks {
 public:
  explicit MarkCollector(ReportSession& s) : s_(s) {}
  AnnotationTable Table;
  void BeginReadingAnnotations() override {
    Table.FreeAll();
    reader_.BeginLoad();
  }
  void ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) override {
    reader_.Read(Table, s_.Interp, kind, command, AnnotationReadSetup{});
  }
  void EndReadingAnnotations() override {
    // As the window: a page measured past the last one is no page.
    if (const std::optional<int32_t> pages = s_.Interp.Pages.PageCount)
      for (int32_t i = 1; i <= Table.LastSlot(); ++i)
        if (Table.Slot(i).InUse() && Table.Slot(i).Page > *pages) Table.Free(i);
  }

 private:
  ReportSession& s_;
  AnnotationReader reader_;
};

// Boxes of a load nobody sees: the first text tells why it was refused.
class KeptBoxes : public MessageBoxes {
 public:
  std::string first;
  BoxAnswer Show(const std::string& text, const std::string&, BoxIcon, BoxButtons buttons) override {
    if (first.empty()) first = text;
    return FirstButton(buttons);
  }
};

class QuietLoaderUi : public LoaderUi {};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string MarkText(const ShownMark& m) {
  const std::string kind = m.Kind == kCheckKind ? "check mark" : m.Kind == kMarkerKind ? "marker"
                           : m.Kind == kYellowNoteKind ? "yellow note" : m.Kind == kTextNoteKind ? "text note" : m.Kind;
  return kind + " on page " + std::to_string(m.Page) + " at " + std::to_string(m.X) + "," + std::to_string(m.Y) +
         (m.Text.empty() ? "" : " " + Quoted(m.Text));
}

std::string Compare(const ShownReport& shown, const ShownReport& read) {
  if (read.Pages.size() != shown.Pages.size())
    return "the copy has " + std::to_string(read.Pages.size()) + " pages, the report " +
           std::to_string(shown.Pages.size());
  for (size_t p = 0; p < shown.Pages.size(); ++p) {
    const auto& a = shown.Pages[p];
    const auto& b = read.Pages[p];
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      const std::string was = i < a.size() ? a[i] : "";
      const std::string is = i < b.size() ? b[i] : "";
      if (i >= a.size() || i >= b.size() || was != is)
        return "page " + std::to_string(p + 1) + " line " + std::to_string(i + 1) + " shows " +
               (i < b.size() ? Quoted(is) : "nothing") + " in place of " + (i < a.size() ? Quoted(was) : "nothing");
    }
  }
  std::vector<ShownMark> lost, added;
  std::set_difference(shown.Marks.begin(), shown.Marks.end(), read.Marks.begin(), read.Marks.end(),
                      std::back_inserter(lost));
  std::set_difference(read.Marks.begin(), read.Marks.end(), shown.Marks.begin(), shown.Marks.end(),
                      std::back_inserter(added));
  if (!lost.empty()) return "the copy lacks the " + MarkText(lost.front()) + (added.empty() ? "" : ", and has the " + MarkText(added.front()));
  if (!added.empty()) return "the copy has the " + MarkText(added.front()) + " the report does not";
  return {};
}

}  // namespace

namespace {
ShownReport ShownAt(ReportSession& session, const AnnotationTable& table, const LocalDateTime& at) {
  const LayoutState& l = session.Interp.Layout;
  return {at, PageTextLines(session, at), MarksOf(table, l.CloseDelimiter)};
}
}  // namespace

ShownReport WhatIsShown(ReportSession& session, const AnnotationTable& table) {
  return ShownAt(session, table, session.Interp.Time->Now());
}

CopyCheck CheckSavedCopy(const ReportLoader& loader, const ReportSession& session, const std::string& copy,
                         const ShownReport& shown) {
  CopyCheck check;
  const InterpreterContext& ctx = session.Interp;
  RecordingSurface surface;
  KeptBoxes boxes;
  FixedClock clock(shown.At);
  QuietLoaderUi ui;
  ReportSession aside(surface, *ctx.Barcodes, boxes, *ctx.Language, clock, ui);
  aside.Paths = session.Paths;
  MarkCollector marks(aside);
  aside.Annotations = &marks;
  const ReportLoader::AsideLoad load = loader.LoadAside(aside, ui, copy);
  if (load.Outcome != ActivationOutcome::Loaded) {
    check.Cause = "the copy does not open" + (boxes.first.empty() ? std::string(".") : ": " + BoxLineBreaks(boxes.first));
    return check;
  }
  const ShownReport read = ShownAt(aside, marks.Table, shown.At);
  aside.Store.Close();
  DiscardReportCopies(load.WorkCopy);
  check.Cause = Compare(shown, read);
  check.Passed = check.Cause.empty();
  return check;
}

AnnotatedCopyResult WriteCheckedAnnotatedCopy(const ReportLoader& loader, ReportSession& session,
                                              const std::string& currentReportFile, const AnnotationTable& table) {
  const ShownReport shown = WhatIsShown(session, table);
  AnnotatedCopyResult written = WriteAnnotatedCopy(session, currentReportFile, table);
  if (!written.ok) return written;
  const CopyCheck check = CheckSavedCopy(loader, session, written.path, shown);
  if (!check.Passed) {
    written.ok = false;
    written.refused = true;
    written.error = check.Cause;
  }
  return written;
}

std::string FreeNameBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string base = extension ? path.substr(0, dot) : path;
  const std::string ext = extension ? path.substr(dot) : std::string(".kex");
  for (int n = 1;; ++n) {
    const std::string name = base + " with marks" + (n > 1 ? " " + std::to_string(n) : "") + ext;
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return name;
  }
}

}  // namespace kex
