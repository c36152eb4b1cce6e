#include "annot/SavedCopyCheck.h"

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "annot/AnnotationReader.h"
#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "document/Paging.h"
#include "document/LineStore.h"
#include "document/ReportLoader.h"
#include "document/ReportSession.h"
#include "document/WorkFileUse.h"
#include "interp/ReportLineKind.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBoxes.h"
#include "platform/RecordingSurface.h"

namespace kex {

namespace {

// A note's text as typed, every letter of it.
std::string TypedText(const AnnotationEntry& e) {
  return EncodeUtf8(DecodeCodePage(e.Text, CodePageOfCharset(e.Charset)));
}

// The marks of `table` as the user sees them, font names as a save with
// the close delimiter `close` writes them.
std::vector<ShownMark> MarksOf(const AnnotationTable& table, char close) {
  std::vector<ShownMark> marks;
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (!e.InUse()) continue;
    ShownMark m{.Kind = e.Kind, .Page = e.Page, .X = e.X, .Y = e.Y};
    if (e.Kind == kCheckKind) {
      m.Text = std::to_string(CheckPictureNumber(e.Text));
    } else if (e.Kind == kMarkerKind) {
      m.Text = std::to_string(PaletteNumberOf(ColourFromText(e.BackColour)));
      m.Width = e.Width;
    } else {
      m.Text = TypedText(e);
      if (e.Kind == kYellowNoteKind) m.Width = e.Width;
      m.Height = e.Height;
      m.Back = ColourFromText(e.BackColour);
      m.Fore = ColourFromText(e.ForeColour);
      m.FontName = SafeFontName(e.FontName, close);
      m.FontSize = e.FontSize;
      m.Bold = e.Bold;
      m.Italic = e.Italic;
    }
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
    reader_.Read(Table, s_.Interp, kind, command, AnnotationReadSetup{}, s_.CurrentRecord);
  }
  void KeepReadingPoint() override { point_ = reader_.Keep(Table); }
  void BackToReadingPoint() override { reader_.Back(Table, point_); }
  void EndReadingAnnotations() override {
    // As the window: a page measured past the last one is no page.
    if (const std::optional<int32_t> pages = s_.Interp.Pages.PageCount)
      for (int32_t i = 1; i <= Table.LastSlot(); ++i)
        if (Table.Slot(i).InUse() && Table.Slot(i).Page > *pages) Table.Free(i);
  }

 private:
  ReportSession& s_;
  AnnotationReader reader_;
  AnnotationReader::Point point_;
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

std::string KindName(const std::string& kind) {
  return kind == kCheckKind ? "check mark" : kind == kMarkerKind ? "marker" : kind == kYellowNoteKind ? "yellow note"
         : kind == kTextNoteKind                                  ? "text note" : kind;
}

bool IsNote(const ShownMark& m) { return m.Kind == kYellowNoteKind || m.Kind == kTextNoteKind; }

std::string Named(const ShownMark& m) {
  return KindName(m.Kind) + (IsNote(m) ? " " + Quoted(m.Text) : std::string());
}

// A line as the page shows it, without where it stands ("text @y").
std::string LineText(const std::string& line) {
  const size_t at = line.rfind(" @");
  return at == std::string::npos ? line : line.substr(0, at);
}

// The settings a report's pages are drawn with, as the loader copied them
// beside its work copy `workCopy`: up to the first marker line; none when
// they cannot be read.
std::optional<std::vector<std::string>> SettingsOf(const std::string& workCopy) {
  LineReader reader(workCopy + kSettingsCopySuffix);
  if (!reader.IsOpen()) return std::nullopt;
  std::vector<std::string> settings;
  std::string line;
  while (reader.Next(line) && SectionMarkerOf(line) == SectionMarker::None) settings.push_back(line);
  if (reader.Failed()) return std::nullopt;
  return settings;
}

std::string PageName(size_t page) { return "page " + std::to_string(page); }

// Each page's text digest of the report shown, drawn when first asked for
// and kept for every copy read back by one save; all of them already when
// `known`.
class WindowPages {
 public:
  WindowPages(ReportSession& s, const LocalDateTime& at, const std::vector<uint64_t>& known)
      : s_(s), at_(at), known_(known) {}
  int32_t Count() const { return known_.empty() ? s_.PageCount() : static_cast<int32_t>(known_.size()); }
  // Draws those of `pages` not drawn yet, `each` hearing of every page drawn.
  void Draw(const std::vector<int32_t>& pages, const std::function<void(int32_t)>& each) {
    if (!known_.empty()) return;
    std::vector<int32_t> missing;
    for (int32_t p : pages)
      if (!drawn_.count(p)) missing.push_back(p);
    PageTextDigestsOf(s_, at_, missing, [&](int32_t page, uint64_t digest) {
      drawn_[page] = digest;
      each(page);
    });
  }
  std::optional<uint64_t> Digest(int32_t page) const {
    if (!known_.empty()) return known_.at(static_cast<size_t>(page - 1));
    const auto at = drawn_.find(page);
    return at == drawn_.end() ? std::nullopt : std::optional<uint64_t>(at->second);
  }
  ReportSession& Session() { return s_; }
  const LocalDateTime& At() const { return at_; }

 private:
  ReportSession& s_;
  LocalDateTime at_;
  const std::vector<uint64_t>& known_;
  std::map<int32_t, uint64_t> drawn_;
};

// What the copy read back shows: its page count, the digests of the pages
// that had to be drawn (the others show what the window's do), its marks.
struct ReadReport {
  int32_t Pages = 0;
  std::map<int32_t, uint64_t> Drawn;
  std::vector<ShownMark> Marks;
};

// The first difference between the report shown (`shown`, its pages
// `shownPages`) and the copy read back (`read` of `readPages`), in the
// words of someone looking at the pages of `report`. The lines of a page
// that differs are drawn again to say how.
CopyCheck Compare(WindowPages& shownPages, const ShownReport& shown, ReportSession& readPages, const ReadReport& read,
                  const std::string& report) {
  CopyCheck d;
  const std::string with = "With its marks written in, ";
  auto of = [&](size_t page) { return PageName(page) + " of " + report; };
  const size_t shownCount = static_cast<size_t>(shownPages.Count()), readCount = static_cast<size_t>(read.Pages);
  for (const auto& [drawn, digest] : read.Drawn) {
    if (!d.Cause.empty()) break;
    const size_t p = static_cast<size_t>(drawn - 1);
    if (p >= std::min(shownCount, readCount) || shownPages.Digest(drawn) == digest) continue;
    const int32_t page = drawn;
    const std::vector<std::string> a = PageTextLinesOf(shownPages.Session(), shownPages.At(), page);
    const std::vector<std::string> b = PageTextLinesOf(readPages, shownPages.At(), page);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
      if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
      d.Page = static_cast<int32_t>(p + 1);
      const std::string page = with + of(p + 1);
      if (i >= b.size()) d.Cause = page + " would lose the line " + Quoted(LineText(a[i])) + ".";
      else if (i >= a.size()) d.Cause = page + " would show " + Quoted(LineText(b[i])) + ", which it does not show now.";
      else if (LineText(a[i]) == LineText(b[i]))
        d.Cause = with + "the line " + Quoted(LineText(a[i])) + " would stand elsewhere on " + of(p + 1) + ".";
      else
        d.Cause = page + " would show " + Quoted(LineText(b[i])) + " where it now shows " + Quoted(LineText(a[i])) + ".";
      break;
    }
  }
  if (readCount != shownCount) {
    // Pages lost or added are told as such; the first page that differs
    // says where.
    if (d.Page == 0) d.Page = static_cast<int32_t>(std::min(shownCount, readCount) + 1);
    d.Cause = with + report + " would have " + std::to_string(readCount) + " pages; this window shows " +
              std::to_string(shownCount) + ".";
    return d;
  }
  if (!d.Cause.empty()) return d;
  std::vector<ShownMark> lost, added;
  std::set_difference(shown.Marks.begin(), shown.Marks.end(), read.Marks.begin(), read.Marks.end(),
                      std::back_inserter(lost));
  std::set_difference(read.Marks.begin(), read.Marks.end(), shown.Marks.begin(), shown.Marks.end(),
                      std::back_inserter(added));
  if (!lost.empty()) {
    const ShownMark& was = lost.front();
    d.Page = was.Page;
    const std::string it = with + "the " + Named(was) + " on " + of(static_cast<size_t>(was.Page));
    // The same mark come back changed is said as the change.
    for (const ShownMark& is : added) {
      if (is.Kind != was.Kind) continue;
      if (is.Page != was.Page && is.Text == was.Text) {
        d.Cause = it + " would move to " + PageName(static_cast<size_t>(is.Page)) + ".";
        return d;
      }
      if (is.Page == was.Page && IsNote(is) && is.Text != was.Text) {
        d.Cause = with + "the " + KindName(was.Kind) + " on " + of(static_cast<size_t>(was.Page)) + " would read " +
                  Quoted(is.Text) + " in place of " + Quoted(was.Text) + ".";
        return d;
      }
      if (is.Page == was.Page && is.Text == was.Text && is.X == was.X && is.Y == was.Y) {
        d.Cause = it + (is.Width != was.Width || is.Height != was.Height ? " would come back in another size."
                        : is.Back != was.Back || is.Fore != was.Fore   ? " would come back in other colours."
                                                                       : " would come back in another font.");
        return d;
      }
      if (is.Page == was.Page && is.Text == was.Text) {
        d.Cause = it + " would stand elsewhere on the page.";
        return d;
      }
    }
    d.Cause = it + " would be lost" +
              (added.empty() ? std::string(".")
                             : ", and a " + Named(added.front()) + " would appear on " +
                                   PageName(static_cast<size_t>(added.front().Page)) + ".");
    return d;
  }
  if (!added.empty()) {
    d.Page = added.front().Page;
    d.Cause = with + "a " + Named(added.front()) + " would appear on " + of(static_cast<size_t>(added.front().Page)) +
              ", which has none now.";
  }
  return d;
}

// `text` naming `report` where it names one of `workFiles`: the user knows
// the report, not the copies made of it.
std::string NamingTheReport(std::string text, const std::vector<std::string>& workFiles, const std::string& report) {
  for (const std::string& file : workFiles) {
    if (file.empty()) continue;
    for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + report.size()))
      text.replace(at, file.size(), report);
  }
  return text;
}

std::string ReportOrNamed(const std::string& report) { return report.empty() ? "the report" : report; }

}  // namespace

ShownReport WhatIsShown(ReportSession& session, const AnnotationTable& table) {
  const LocalDateTime at = session.Interp.Time->Now();
  return {at, PageTextDigests(session, at), MarksOf(table, session.Interp.Layout.CloseDelimiter)};
}

namespace {
struct ReadBack {
  CopyCheck check;
  CopyDigest again;  // what the report read back writes when it is saved in its turn
  CopyForm form;     // of the copy that save wrote in its place, when it wrote one
};

// Reads `copy` aside and compares it with `shown`, the report `session`
// shows; one that passes is saved again from what was read back, with the
// marks read back, and where that save writes other bytes than `expected`
// they take the place of `copy`. That save is not written where `form`, how
// `copy` was written, shows it would write `copy` again. Causes name
// `report`, never the copies.
ReadBack ReadCopyBack(const ReportLoader& loader, WindowPages& pages, const std::string& copy, const ShownReport& shown,
                      const std::optional<CopyDigest>& expected, const std::string& report,
                      const CopyForm* form = nullptr) {
  ReportSession& session = pages.Session();
  ReadBack back;
  CopyCheck& check = back.check;
  const InterpreterContext& ctx = session.Interp;
  RecordingSurface surface;
  KeptBoxes boxes;
  FixedClock clock(shown.At);
  QuietLoaderUi ui;
  ReportSession aside(surface, *ctx.Barcodes, boxes, *ctx.Language, clock, ui);
  aside.Paths = session.Paths;
  aside.Progress = session.Progress;
  aside.LayoutStops = true;
  // Laid out as the window's pages are: a footer the edge would cut rises by what that measure says.
  aside.LineMeasure = session.LineMeasure;
  MarkCollector marks(aside);
  aside.Annotations = &marks;
  const ReportLoader::AsideLoad load = loader.LoadAside(aside, ui, copy);
  const std::string with = "With its marks written in, " + report;
  if (load.Outcome != ActivationOutcome::Loaded) {
    check.Cause = with + " would not open" +
                  (boxes.first.empty() ? std::string(".")
                                       : ": " + NamingTheReport(BoxLineBreaks(boxes.first), {copy, load.WorkCopy}, report));
    return back;
  }
  if (WorkStopped(session)) {
    aside.Store.Close();
    load.Discard();
    return back;
  }
  ReadReport read{aside.PageCount(), {}, MarksOf(marks.Table, session.Interp.Layout.CloseDelimiter)};
  {
    // Only the pages not drawn from the same as the window's are drawn on
    // both sides; the first page always is, and all of them when the
    // report's settings read otherwise.
    ProgressSink* bar = session.Progress;
    const int64_t scale = std::max(read.Pages, 1);
    if (bar) bar->Start({}, 3 * scale);
    auto advance = [&](int64_t at) {
      if (bar) bar->Advance(at);
    };
    std::vector<int32_t> otherwise;
    const auto settings = SettingsOf(load.WorkCopy);
    if (settings && settings == SettingsOf(loader.CurrentReportFile)) {
      otherwise = PagesMadeOtherwise(session, aside, advance);
      if (read.Pages > 0 && (otherwise.empty() || otherwise.front() != 1)) otherwise.insert(otherwise.begin(), 1);
    } else {
      for (int32_t p = 1; p <= std::min(read.Pages, pages.Count()); ++p) otherwise.push_back(p);
    }
    pages.Draw(otherwise, [&](int32_t p) { advance(scale + p); });
    PageTextDigestsOf(aside, shown.At, otherwise, [&](int32_t p, uint64_t digest) {
      read.Drawn[p] = digest;
      advance(2 * scale + p);
    });
  }
  if (WorkStopped(session)) {
    aside.Store.Close();
    load.Discard();
    return back;
  }
  check = Compare(pages, shown, aside, read, report);
  check.Passed = check.Cause.empty();
  if (check.Passed && expected) {
    // Where every line stays as it stands and the marks stand where their
    // save writes them, with the same settings, that save writes the copy.
    std::optional<CopyDigest> again;
    if (form && MarksStandWhereTheirSaveWritesThem(aside, marks.Table, *form) &&
        SettingsDigest(aside, load.WorkCopy) == form->Settings) {
      again = expected;
      // The bar goes over the two passes of that save as the user waits
      // for none: the save's later passes keep their shares.
      if (ProgressSink* bar = session.Progress)
        for (int pass = 0; pass < 2 && !bar->Stopped(); ++pass) {
          bar->Start({}, 100);
          for (int64_t at = 1; at <= 100 && !bar->Stopped(); ++at) bar->Advance(at);
        }
    } else {
      again = AnnotatedCopyDigest(aside, load.WorkCopy, marks.Table);
    }
    std::string error;
    if (again && *again != *expected) {
      const AnnotatedCopyResult written = WriteAnnotatedCopy(aside, load.WorkCopy, marks.Table);
      back.form = written.form;
      FileReplacement kept(copy);
      if (!written.ok || !kept.WriteContentOf(written.path) || !kept.Commit()) {
        error = NamingTheReport(written.ok ? kept.Error() : written.error, {written.path, load.WorkCopy, copy}, report);
        again.reset();
      }
    }
    if (again) {
      back.again = *again;
    } else {
      check.Passed = false;
      check.Cause = with + " could not be saved again" + (error.empty() ? std::string(".") : ": " + error);
    }
  }
  aside.Store.Close();
  load.Discard();
  return back;
}
}  // namespace

bool MarksStandWhereTheirSaveWritesThem(ReportSession& s, const AnnotationTable& table, const CopyForm& written) {
  const char open = s.Interp.Layout.OpenDelimiter, close = s.Interp.Layout.CloseDelimiter;
  if (!written.Plain || open != written.Open || close != written.Close || !s.Store.IsOpen()) return false;
  const int32_t pageCount = s.Interp.Pages.PageCount.value_or(1);
  // A page opening inside a block would keep its first lines, marks and all.
  for (int32_t p = 1; p <= pageCount; ++p)
    if (static_cast<size_t>(p) < s.Pages.PageOpensInBlock.size() && s.Pages.PageOpensInBlock[static_cast<size_t>(p)])
      return false;
  std::set<int32_t> marked;
  for (int32_t i = 1; i <= table.LastSlot(); ++i)
    if (table.Slot(i).InUse()) marked.insert(table.Slot(i).Page);
  if (marked.size() != written.PageMarks.size()) return false;
  const std::vector<bool> blocks = RecordsOfBlocks(s);
  const int32_t lastLine = s.Store.RecordCount() - 1;
  const int boxesCharset = s.Interp.Language ? s.Interp.Language->ActiveCharset : 0;
  for (int32_t p : marked) {
    const auto was = written.PageMarks.find(p);
    if (was == written.PageMarks.end() || p < 1 || p > pageCount) return false;
    const MarkLinePlace place = MarkLinePlaceOf(s, p, blocks);
    if (place.Record <= 0 || place.Record > lastLine || s.Store.Record(place.Record - 1).Continue) return false;
    const std::string text = PageMarksText(table, p, open, close, place.Spacing, boxesCharset);
    if (text != was->second) return false;
    // The lines from that place are the marks (the store's empty records
    // write nothing), each read as marks alone and cleared whole by the
    // save, which writes them again there.
    int32_t r = place.Record;
    for (const std::string& line : TextLines(text)) {
      const std::string_view mark = TrimmedView(line);
      std::string stored;
      do {
        if (r > lastLine || r == s.Pages.PageBreakRemoved.Record) return false;
        s.Store.ReadLine(r, stored);
        ++r;
      } while (TrimmedView(stored).empty());
      if (TrimmedView(stored) != mark || ClassifyReportLine(mark) != ReportLineKind::Ordinary ||
          !NamesAMark(mark) || !StripAnnotationCommands(mark, open, close).empty())
        return false;
    }
  }
  return true;
}

CopyCheck CheckSavedCopy(const ReportLoader& loader, ReportSession& session, const std::string& copy,
                         const ShownReport& shown, const std::string& reportName) {
  WindowPages pages(session, shown.At, shown.Pages);
  return ReadCopyBack(loader, pages, copy, shown, std::nullopt, ReportOrNamed(reportName)).check;
}

namespace {
struct Attempt {
  AnnotatedCopyResult written;
  int32_t page = 0;  // where the copy first differs from `shown`, when refused
};

// The copy of `table`, written and read back until its own save writes it
// again byte for byte, compared with `shown` at every reading.
Attempt WriteFixedCopy(const ReportLoader& loader, WindowPages& pages, const std::string& currentReportFile,
                       const AnnotationTable& table, const ShownReport& shown, const std::string& report) {
  ReportSession& session = pages.Session();
  Attempt a;
  AnnotatedCopyResult& written = a.written;
  written = WriteAnnotatedCopy(session, currentReportFile, table);
  if (!written.ok) return a;
  // The marks the copy has no way to hold are not looked for in it, and
  // those it holds within a dot of their place are looked for there.
  ShownReport asWritten;
  const bool otherwise = !written.unwritten.empty() || !written.moved.empty();
  if (otherwise) {
    AnnotationTable rest = table;
    for (int32_t slot : written.unwritten) rest.Free(slot);
    for (const auto& [slot, entry] : written.moved) rest.Slot(slot) = entry;
    asWritten = shown;
    asWritten.Marks = MarksOf(rest, session.Interp.Layout.CloseDelimiter);
  }
  const ShownReport& expected = otherwise ? asWritten : shown;
  auto refuse = [&](const std::string& cause) {
    written.ok = false;
    written.refused = true;
    written.error = cause;
    return a;
  };
  // A save is a fixed point: the copy kept is one its own save writes again
  // byte for byte. The first may place marks by blocks the marks it cleared
  // had opened; the copy read back has none left, and places them for good.
  constexpr int kRewrites = 3;
  CopyDigest digest = written.digest;
  CopyForm form = written.form;
  for (int round = 0;; ++round) {
    const ReadBack back = ReadCopyBack(loader, pages, written.path, expected, digest, report, &form);
    if (WorkStopped(session)) {
      // The copy this save made goes with it.
      ::unlink(written.path.c_str());
      written.ok = false;
      written.cancelled = true;
      return a;
    }
    if (!back.check.Passed) {
      a.page = back.check.Page;
      return refuse(back.check.Cause);
    }
    if (back.again == digest) return a;
    if (round == kRewrites) return refuse("With its marks written in, " + report + " would move them at every save.");
    digest = back.again;
    form = back.form;
  }
}

// The marks to leave out of a copy that differs from the window first on
// `page`: that page's own, else those of the nearest page before it that
// has marks (a mark moves the pages after it), else of the first after it.
std::vector<int32_t> MarksToLeaveOut(const AnnotationTable& table, int32_t page) {
  std::set<int32_t> pages;
  for (int32_t i = 1; i <= table.LastSlot(); ++i)
    if (table.Slot(i).InUse()) pages.insert(table.Slot(i).Page);
  if (pages.empty()) return {};
  auto at = pages.upper_bound(page);
  const int32_t chosen = at != pages.begin() ? *std::prev(at) : *at;
  std::vector<int32_t> slots;
  for (int32_t i = 1; i <= table.LastSlot(); ++i)
    if (table.Slot(i).InUse() && table.Slot(i).Page == chosen) slots.push_back(i);
  return slots;
}

// Each round reads the copy back up to four times: a report with many
// pages the copy cannot keep gets no copy rather than a long wait.
constexpr int kLeaveOutRounds = 8;
constexpr size_t kNamedNoteLength = 40;

// The marks left out of a copy, as a box names them, in the order of
// their pages: "the check mark on page 2", a note by its first words.
std::vector<std::string> LeftOutNames(std::vector<ShownMark> marks) {
  std::sort(marks.begin(), marks.end(), [](const ShownMark& a, const ShownMark& b) {
    return std::tie(a.Page, a.Y, a.X) < std::tie(b.Page, b.Y, b.X);
  });
  std::vector<std::string> names;
  for (ShownMark m : marks) {
    if (m.Text.size() > kNamedNoteLength) {
      size_t cut = kNamedNoteLength;
      while (cut > 0 && (static_cast<unsigned char>(m.Text[cut]) & 0xC0) == 0x80) --cut;
      m.Text = m.Text.substr(0, cut) + "...";
    }
    names.push_back("the " + Named(m) + " on " + PageName(static_cast<size_t>(m.Page)));
  }
  return names;
}
}  // namespace

AnnotatedCopyResult WriteCheckedAnnotatedCopy(const ReportLoader& loader, ReportSession& session,
                                              const std::string& currentReportFile, const AnnotationTable& table,
                                              const std::string& reportName) {
  const std::string report = ReportOrNamed(reportName);
  // The window's pages are drawn as the copies read back need them.
  const char close = session.Interp.Layout.CloseDelimiter;
  const ShownReport shown{session.Interp.Time->Now(), {}, MarksOf(table, close)};
  WindowPages pages(session, shown.At, shown.Pages);
  Attempt attempt = WriteFixedCopy(loader, pages, currentReportFile, table, shown, report);
  // Marks the report's delimiters leave no way to write: the copy keeps
  // all the others, and the save goes on, naming them.
  AnnotationTable kept = table;
  std::vector<ShownMark> leftOut;
  auto leaveOut = [&](const std::vector<int32_t>& slots) {
    for (int32_t slot : slots) {
      AnnotationTable one;
      one.Slot(one.NewSlot()) = kept.Slot(slot);
      leftOut.push_back(MarksOf(one, close).front());
      kept.Free(slot);
    }
  };
  leaveOut(attempt.written.unwritten);
  if (attempt.written.ok && !leftOut.empty()) {
    attempt.written.leftOut = LeftOutNames(leftOut);
    return attempt.written;
  }
  if (attempt.written.ok || !attempt.written.refused) return attempt.written;
  // The report cannot take its marks. A copy beside it may keep them all
  // but those it has no place for: left out, named, and the rest checked
  // as the save is.
  AnnotatedCopyResult result = attempt.written;
  ShownReport keptShown = shown;
  keptShown.Marks = MarksOf(kept, close);
  for (int round = 0; round < kLeaveOutRounds; ++round) {
    const std::vector<int32_t> slots = MarksToLeaveOut(kept, attempt.page);
    if (slots.empty()) break;
    leaveOut(slots);
    // A copy without a mark of the window's keeps nothing worth a file.
    if (kept.UsedCount() == 0) break;
    keptShown.Marks = MarksOf(kept, close);
    attempt = WriteFixedCopy(loader, pages, currentReportFile, kept, keptShown, report);
    if (attempt.written.cancelled) return attempt.written;
    if (attempt.written.ok) {
      leaveOut(attempt.written.unwritten);
      result.leftOut = LeftOutNames(leftOut);
      result.keepable = true;
      result.path = attempt.written.path;
      return result;
    }
    if (!attempt.written.refused) break;
  }
  return result;
}

}  // namespace kex
