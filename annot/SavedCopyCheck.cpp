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

namespace {
struct ReadBack {
  CopyCheck check;
  std::string again;  // the copy the report read back saves in its turn
};

// Reads `copy` aside and compares it with `shown`; one that passes is
// saved again from what was read back, with the marks read back.
ReadBack ReadCopyBack(const ReportLoader& loader, const ReportSession& session, const std::string& copy,
                      const ShownReport& shown, bool saveAgain) {
  ReadBack back;
  CopyCheck& check = back.check;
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
    return back;
  }
  const ShownReport read = ShownAt(aside, marks.Table, shown.At);
  check.Cause = Compare(shown, read);
  check.Passed = check.Cause.empty();
  if (check.Passed && saveAgain) {
    const AnnotatedCopyResult again = WriteAnnotatedCopy(aside, load.WorkCopy, marks.Table);
    if (!again.ok || !ReadWholeFile(again.path, back.again)) {
      check.Passed = false;
      check.Cause = "the copy read back cannot be saved again" + (again.error.empty() ? std::string(".") : ": " + again.error);
    }
  }
  aside.Store.Close();
  DiscardReportCopies(load.WorkCopy);
  return back;
}
}  // namespace

CopyCheck CheckSavedCopy(const ReportLoader& loader, const ReportSession& session, const std::string& copy,
                         const ShownReport& shown) {
  return ReadCopyBack(loader, session, copy, shown, false).check;
}

AnnotatedCopyResult WriteCheckedAnnotatedCopy(const ReportLoader& loader, ReportSession& session,
                                              const std::string& currentReportFile, const AnnotationTable& table) {
  const ShownReport shown = WhatIsShown(session, table);
  AnnotatedCopyResult written = WriteAnnotatedCopy(session, currentReportFile, table);
  if (!written.ok) return written;
  auto refuse = [&](const std::string& cause) {
    written.ok = false;
    written.refused = true;
    written.error = cause;
    return written;
  };
  std::string bytes;
  if (!ReadWholeFile(written.path, bytes)) return refuse(written.path + ": cannot be read back.");
  // A save is a fixed point: the copy kept is one its own save writes again
  // byte for byte. The first may place marks by blocks the marks it cleared
  // had opened; the copy read back has none left, and places them for good.
  constexpr int kRewrites = 3;
  for (int round = 0;; ++round) {
    ReadBack back = ReadCopyBack(loader, session, written.path, shown, true);
    if (!back.check.Passed) return refuse(back.check.Cause);
    if (back.again == bytes) return written;
    if (round == kRewrites) return refuse("saved again, the copy writes its marks elsewhere each time");
    if (!WriteFileAtomically(written.path, back.again, &written.error))
      return refuse(written.error.empty() ? written.path + ": cannot be written." : written.error);
    bytes = std::move(back.again);
  }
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
