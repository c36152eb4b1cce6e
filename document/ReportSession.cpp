/*
 * Holds the page tables of a report, the notes on lines that were fitted, and the session that
 * connects Interp to the line store, the window and the loader. Reset must run first with the page
 * limit; after that Reach extends the tables as pages are laid out. Notes either hold their line
 * or point to a record of the store, so reading one back needs the same store. The session walks
 * the store through CurrentRecord and leaves each line read in Interp.Layout.CurrentLine.
 */
#include "document/ReportSession.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "document/DownloadCache.h"
#include "document/ReportLoader.h"

namespace kex {

// The tables are indexed by page number, so they have one slot more than there are pages: a limit
// of 500 reserves 501. The final Reach(1) creates slots 0 and 1, and a limit below 1 counts as 1.
void PageIndex::Reset(int32_t maxPages) {
  maxPages_ = maxPages < 1 ? 1 : maxPages;
  // Room for every page is taken at once and touched only as pages are laid
  // out; growing never copies the tables.
  const size_t n = static_cast<size_t>(maxPages_) + 1;
  for (auto* v : {&PageStartIndex, &PageEndRecord, &PageFooterStart, &PageHeaderStart, &PageCharsetChosen, &PageTail}) {
    v->clear();
    v->reserve(n);
  }
  TailSetters.clear();
  PageMarkSpacing.clear();
  PageMarkSpacing.reserve(n);
  PageOpensInBlock.clear();
  PageOpensInBlock.reserve(n);
  PageLeavesOut.clear();
  PageLeavesOut.reserve(n);
  PageMeasureStart.clear();
  PageMeasureStart.reserve(n);
  PagesStarted = 0;
  ClearFitNotes();
  FooterPlaces.clear();
  PageStarts.Clear();
  EndSpacing = 0;
  CharsetsMet.reset();
  Reach(1);
}

// Equal keys are taken as equal lines. std::hash promises the same value only within one run of
// the program, so a key must not be written to a file.
uint64_t FitLineKey(std::string_view line) { return std::hash<std::string_view>{}(line); }

namespace {

// The line beginning at `record`, or the one continued onto it, when it
// reads as the line of `key`.
std::optional<std::string> LineReadAgain(const LineStore& store, int32_t record, uint64_t key) {
  // The record before is tried only when its Continue flag says its line runs on into this one.
  // The key decides whether the text found is still the line that was noted.
  for (int32_t first : {record, record - 1}) {
    if (first < 1 || first > store.RecordCount()) continue;
    if (first != record && !store.Record(first).Continue) continue;
    int32_t r = first;
    std::string line = store.ReadLine(r);
    if (FitLineKey(line) == key) return line;
  }
  return std::nullopt;
}

}  // namespace

// Record 0 marks a note that holds its own text. For the others the result is empty when the store
// no longer gives the noted line at that record.
std::string FitNoteLine(const PageIndex::FitNote& note, const LineStore& store) {
  if (note.Record == 0) return note.Line;
  return LineReadAgain(store, note.Record, note.LineKey).value_or(std::string());
}

std::string LineAsHeld(const PageIndex& index, const LineStore& store, int32_t record, std::string drawn) {
  const PageIndex::RemovedPageBreak& removed = index.PageBreakRemoved;
  if (removed.Record <= 0 || record <= 0) return drawn;
  // A line of two records is drawn with the walk at its second.
  if (record == removed.Record || (record == removed.Record + 1 && store.Record(removed.Record).Continue))
    return TrimBlanks(removed.Line);
  return drawn;
}

// The first kFitLinesNamed different lines of each kind keep their text in the note, and so does
// every repeat of them. Later lines keep only record and key, which bounds the memory a report
// with very many such lines takes.
PageIndex::FitNote& PageIndex::NoteFitLine(int32_t page, FitNote::Kind what, std::string line, char parts,
                                           const LineStore& store, int32_t record) {
  const uint64_t key = FitLineKey(line);
  const std::pair named{what, key};
  bool keep = std::find(FitLinesNamed.begin(), FitLinesNamed.end(), named) != FitLinesNamed.end();
  if (!keep && std::count_if(FitLinesNamed.begin(), FitLinesNamed.end(),
                             [&](const auto& n) { return n.first == what; }) < static_cast<long>(kFitLinesNamed)) {
    FitLinesNamed.push_back(named);
    keep = true;
  }
  // A line that does not read back where it was met keeps its text.
  if (keep || record == 0 || !LineReadAgain(store, record, key)) record = 0;
  else {
    line.clear();
    line.shrink_to_fit();  // else every note keeps a line's worth of room
  }
  return FitNotes.emplace_back(FitNote{.Page = page, .What = what, .Line = std::move(line), .Parts = parts, .Record = record, .LineKey = key});
}

// The notes go first, because the second pass looks for names among the notes that remain. Each
// name dropped frees a place under the kFitLinesNamed limit for a line met later.
void PageIndex::KeepFitNotesTo(int32_t pages) {
  std::erase_if(FitNotes, [&](const FitNote& note) { return note.Page > pages; });
  // A line named only on the pages dropped is named no more.
  std::erase_if(FitLinesNamed, [&](const auto& named) {
    return std::none_of(FitNotes.begin(), FitNotes.end(), [&](const FitNote& note) {
      return note.What == named.first && note.LineKey == named.second && note.Record == 0;
    });
  });
}

void PageIndex::ClearFitNotes() {
  FitNotes.clear();
  FitLinesNamed.clear();
  SideNotesAt.clear();
}

uint32_t PageStartTable::Add(int32_t page, const PageStartState& start) {
  // Reports mostly take turns between a few states, when they change at all.
  constexpr size_t kLookBack = 4;
  // The newest state is compared first. With states A and B held, a page starting in A misses at
  // index 1, matches at index 0 and stores nothing new. A state further back than kLookBack is
  // stored again, so different numbers can stand for equal states.
  for (size_t k = 0; k < std::min(states_.size(), kLookBack); ++k) {
    const size_t i = states_.size() - 1 - k;
    if (states_[i] == start) {
      Repeat(page, static_cast<uint32_t>(i));
      return static_cast<uint32_t>(i);
    }
  }
  states_.push_back(start);
  Repeat(page, static_cast<uint32_t>(states_.size() - 1));
  return static_cast<uint32_t>(states_.size() - 1);
}

// Page p lies at index p - 1, and setting it drops the entries of all later pages: with five
// entries, page 3 cuts to two and appends the third. Pages skipped over get state 0.
void PageStartTable::Repeat(int32_t page, uint32_t state) {
  ofPage_.resize(static_cast<size_t>(std::max(page, 1)) - 1);
  ofPage_.push_back(state);
}

// Tables only grow here, and stay within the room Reset reserved. A page above the limit gets no
// slot of its own: with a limit of 10, page 12 yields slots 0 to 10.
void PageIndex::Reach(int32_t page) {
  const size_t n = static_cast<size_t>(std::clamp(page, 0, maxPages_)) + 1;
  for (auto* v : {&PageStartIndex, &PageEndRecord, &PageFooterStart, &PageHeaderStart, &PageCharsetChosen, &PageTail})
    if (v->size() < n) v->resize(n, 0);
  if (PageMarkSpacing.size() < n) PageMarkSpacing.resize(n, 0);
  if (PageOpensInBlock.size() < n) PageOpensInBlock.resize(n, 0);
  if (PageLeavesOut.size() < n) PageLeavesOut.resize(n, 0);
  if (PageMeasureStart.size() < n) PageMeasureStart.resize(n);
}

ReportSession::ReportSession(Surface& page, BarcodeDrawer& barcodes, MessageBoxes& boxes,
                             const LanguageTable& language, Clock& clock, ReportUi& ui)
    : Interp(page, barcodes, boxes, language, clock, *this), Ui(&ui) {}

// A page without a slot in the table passes 0 as its start record. The window gets the section bar
// command only when Sections.AddSection returns true.
void ReportSession::AddSection(std::string& line) {
  int32_t page = Interp.Pages.CurrentPage;
  int32_t start = page >= 0 && static_cast<size_t>(page) < Pages.PageStartIndex.size()
                      ? Pages.PageStartIndex[static_cast<size_t>(page)]
                      : 0;
  if (Sections.AddSection(line, start, *Ui)) Ui->RunViewerCommand("ZULCMDSECTIONBAR=1");
}

void ReportSession::RunViewerCommand(const std::string& command) { Ui->RunViewerCommand(command); }

void ReportSession::ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) {
  if (Annotations) Annotations->ReadAnnotationCommand(kind, command);
}

// Fields whose source is not attached keep their defaults, so a session without a loader or
// folders can still be asked.
ReportOrigin ReportSession::Origin() const {
  ReportOrigin origin;
  if (Loader) {
    origin.ReportAddress = Loader->ReportAddress;
    origin.CurrentReportFile = Loader->CurrentReportFile;
    origin.PictureFolder = Loader->PictureFolder();
  }
  if (Paths) origin.WorkFolder = Paths->WorkFolder;
  return origin;
}

// Gives an empty path when the session has no downloader or folders. Without a loader to say
// otherwise, the picture is fetched again.
std::string ReportSession::FetchPicture(const std::string& address) {
  if (!PictureDownloader || !Paths) return {};
  const bool refresh = !Loader || Loader->RefreshDownloads != 0;
  CacheFetch fetch;
  // A failed download leaves an earlier copy, which is drawn instead.
  FetchIntoCache(*PictureDownloader, WorkSubfolder(*Paths, "Cache"), address, refresh, fetch);
  return fetch.path;
}

// Steps before reading, so a walk from the first line starts with CurrentRecord at 0. The position
// keeps counting past the end.
void ReportSession::ReadNextLine() {
  ++CurrentRecord;
  ReadLineHere();
}

void ReportSession::ReadLineHere() {
  // Past the end reads as the end, so every loop over the store stops.
  if (CurrentRecord > Store.RecordCount() || CurrentRecord < 1) {
    Interp.Layout.CurrentLine = "END_OF_FILE";
    return;
  }
  Store.ReadLine(CurrentRecord, Interp.Layout.CurrentLine);
}

std::string ReportSession::PageStatusText() const {
  std::string text;
  PageStatusText(text);
  return text;
}

void ReportSession::PageStatusText(std::string& text) const {
  const LanguageTable& l = *Interp.Language;
  char page[16];
  text.assign(l(151));
  text += ' ';
  // to_chars writes no terminating zero, so the digits are appended as a range up to the end it
  // returns. A 32-bit number needs at most 11 characters, sign included.
  text.append(page, std::to_chars(page, page + sizeof page, Interp.Pages.CurrentPage).ptr);
  text += ' ';
  text += l(152);
  text += ' ';
  text += Interp.Pages.PageCountText();
}

}  // namespace kex
