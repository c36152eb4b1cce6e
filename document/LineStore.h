#pragma once
// The line store: the body of the loaded report as numbered records of at
// most 500 bytes, so every page can be drawn, found and exported by record
// number. A store written from a work copy (Write) makes each record again
// from its line, through an index of where every few records begin, and
// keeps only the records changed since in memory: on disk it costs the copy
// alone. A store of fixed 520-byte records in a file of its own
// (WriteLineStore, Open) is kept mapped while it is open.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/TextFile.h"
#include "interp/CommandTally.h"
#include "interp/MaskedLines.h"

namespace kex {

constexpr size_t kRecordLength = 520;
constexpr size_t kRecordTextLength = 500;

// One record as stored: `registro` blank-padded to 500 bytes, `HeaderStart`
// and `FooterStart` as left-aligned decimal text of 9 bytes, `Continue` a
// 16-bit little-endian flag, -1 when the line goes on in the next record.
// Read from a store that holds its text (LineStore::Write), `registro` is
// the record's text without the padding, good until the store is read again.
struct WorkRecord {
  std::string_view registro;
  int32_t HeaderStart = 0;
  int32_t FooterStart = 0;
  bool Continue = false;
};

// Progress of a long operation (the status bar's progress control).
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void Start(const std::string& caption, int64_t maximum) = 0;
  virtual void Advance(int64_t value) = 0;
  virtual void Finish() = 0;
  // The user asked the work to stop: work that can stop ends at its next
  // step, leaving nothing of its own behind.
  virtual bool Stopped() { return false; }
};

enum class StoreWriteStatus { Ok, LineTooLong, CannotReadReport, CannotWriteStore };

struct StoreWriteResult {
  StoreWriteStatus status = StoreWriteStatus::Ok;
  int64_t lineNumber = 0;  // of the line over 1000 characters
  std::string path;        // the store written
  std::string error;
};

// How a store ends. The viewer's loader writes two blank records before
// "END_OF_FILE", which keep the header and footer in force; the control's
// print driver writes "END_OF_FILE" alone, naming neither block.
enum class StoreEnd { BlanksThenEnd, EndOnly };

enum class SectionMarker { None, Header, Data, Footer };
// Which marker a report line is: "[HEADER]", "[DATA]" or "[FOOTER]" in any
// case, blanks around it allowed.
SectionMarker SectionMarkerOf(std::string_view line);
// Whether the line may be a marker: one of six bytes or more that begins
// with "[" or a blank. Most lines are told by this alone.
inline bool MayBeMarker(std::string_view line) { return line.size() >= 6 && (line[0] == '[' || line[0] == ' '); }

// The records a store makes of a report's lines, planned while something
// else passes over the lines (the loader, as it writes its copy of the
// report), so that LineStore::Write needs no pass of its own over the text.
class StorePlan {
 public:
  StorePlan();
  ~StorePlan();
  StorePlan(const StorePlan&) = delete;
  StorePlan& operator=(const StorePlan&) = delete;
  // The next line of the text, beginning at byte `at`; the marker it is.
  SectionMarker Line(size_t at, std::string_view line) {
    // Most lines are no marker, make one record and need no mark: they
    // are only counted.
    if (markerSeen_ && records_ % kMarkStep != 0 && line.size() <= kRecordTextLength && !MayBeMarker(line)) {
      ++records_;
      return SectionMarker::None;
    }
    return Plan(at, line);
  }
  // How many lines to come Line may count alone, when each is plain (no
  // marker, one record): those before the next mark.
  size_t PlainLinesAhead() const {
    return markerSeen_ && records_ % kMarkStep != 0 ? static_cast<size_t>(kMarkStep - records_ % kMarkStep) : 0;
  }
  // `n` such lines, at most PlainLinesAhead.
  void PlainLines(size_t n) { records_ += static_cast<int32_t>(n); }
  // The text to come is about `bytes` long: room for the notes it may need
  // is taken at once, so that they are never moved as they grow (room left
  // untouched costs no memory).
  void Expect(size_t bytes);
  // The lines a find walk may not pass over unmeasured (FindMayPassLine)
  // under the delimiters `open` and `close` are noted for the store
  // (LineStore::FindStopFrom): from here on, FindStop tells every one.
  void NoteFindStops(char open, char close);
  // The line to come, beginning at byte `at`, is such a line.
  void FindStop(size_t at);
  // The lines pagination may not pass over as one new line each
  // (IsPlainNewLine, or a line of more than one record) under `open` and
  // `close` are noted for the store (LineStore::PlainLinesFrom): from here
  // on, MeasureLine hears of every line.
  void NoteMeasureLines(char open, char close);
  // Every line given ends in CR LF in the text: those pagination reads (the
  // lines MeasureLine notes and the lines after them) are kept in memory
  // for the store, which then reads them from there.
  void HoldMeasuredLines() { holding_ = true; }
  // The line `ahead` lines after the one to come, beginning at byte `at`;
  // `masked`, when given, holds the masks of the text it lies in.
  void MeasureLine(size_t at, std::string_view line, size_t ahead = 0, const MaskedText* masked = nullptr) {
    // Most lines are told plain by their masks alone.
    if (masked && masked->Under(measureOpen_, measureClose_) && masked->PlainNewLine(line)) {
      PlainNewLine(at, line);
      return;
    }
    NoteMeasureLine(at, line, ahead, masked);
  }
  // MeasureLine of a line known to be a plain new line (IsPlainNewLine).
  void PlainNewLine(size_t at, std::string_view line) {
    if (holdNext_) HoldLine(at, line);
  }
  // What the commands of the text's data lines (those of header and
  // footer blocks aside) may set, as `tally` told them under `open` and
  // `close` (LineStore::PlannedFields).
  void NoteCommands(const CommandTally& tally, char open, char close);
  // The text ends at byte `size`; no line comes after.
  void Finish(size_t size);

 private:
  friend class LineStore;
  struct State;
  // Records between two marks: few marks, and a record found again from
  // its mark in a few microseconds.
  static constexpr int32_t kMarkStep = 128;
  SectionMarker Plan(size_t at, std::string_view line);
  void NoteMeasureLine(size_t at, std::string_view line, size_t ahead, const MaskedText* masked);
  // Keeps the line at `at` of the text in memory for pagination.
  void HoldLine(size_t at, std::string_view line);
  // Records of the `n` records of the line at `at`, with the header and
  // footer in force before it.
  void Take(size_t at, int n, int32_t headerBefore, int32_t footerBefore);
  int32_t records_ = 0;
  bool markerSeen_ = false;
  char measureOpen_ = 0, measureClose_ = 0;  // of NoteMeasureLines
  bool holding_ = false;
  bool holdNext_ = false;  // the line after a noted one is held too: pagination reads it next
  std::unique_ptr<State> state_;
};

class LineStore {
 public:
  LineStore();
  ~LineStore();
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;

  // Copies the body of `reportFile` (everything from its first marker line
  // on) into a new store file in `workFolder`, named from the time of day
  // ("hms.$$$"), created exclusively. A line over 1000 characters stops the
  // write: the caller refuses the report, nothing else is touched.
  static StoreWriteResult WriteLineStore(const std::string& reportFile, const std::string& workFolder,
                                         int hour, int minute, int second,
                                         ProgressSink* progress = nullptr,
                                         StoreEnd end = StoreEnd::BlanksThenEnd);

  // The store of `reportFile`'s body, its records made from the text as
  // they are read: the store keeps `reportFile` open while it is open and
  // writes no file of its own, so a load moves the report's bytes once and
  // the records take no room on disk. A line over 1000 characters refuses
  // the store as WriteLineStore does. `reportFile` must be a work file of
  // ours, one nothing else changes. A finished `plan` of exactly this text
  // (as many bytes) is taken in place of reading the text through; any
  // other is passed by.
  StoreWriteResult Write(const std::string& reportFile, ProgressSink* progress = nullptr,
                         StoreEnd end = StoreEnd::BlanksThenEnd, StorePlan* plan = nullptr);
  // Made by Write, from the text.
  bool HoldsText() const { return held_ != nullptr; }
  // Records first..last (1..RecordCount) are all read from the text, as
  // Write made them: none has been changed since.
  bool ReadsTextOf(int32_t first, int32_t last) const;

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return data_ != nullptr || held_ != nullptr; }
  // The file of records a store opened on one maps; empty for a store
  // made from its text.
  const std::string& Path() const { return path_; }

  int32_t RecordCount() const { return count_; }
  // Record r, from 1; an empty record outside 1..RecordCount.
  WorkRecord Record(int32_t r) const;
  // The line at record r: both records of a continued line joined (the
  // cursor then moves on to r + 1), blanks at both ends removed.
  void ReadLine(int32_t& r, std::string& line) const;
  std::string ReadLine(int32_t& r) const;
  // Overwrites the text of record r with blanks (pagination removes a
  // trailing page break this way).
  void BlankRecord(int32_t r);
  // Replaces the text of record r, padded or cut to 500 bytes.
  void SetRecordText(int32_t r, std::string_view text);
  // Replaces the line at record r (one or two records, as it is stored)
  // with `text` of at most the same number of records.
  void SetLineText(int32_t r, std::string_view text);
  void SetFooterStart(int32_t r, int32_t footerStart);
  // A walk over the whole store has read up to record r: every few megabytes
  // of walk, the pages read leave the process's memory. They stay in the
  // file, with every change written to them, and come back when read again.
  void ReleaseWalked(int32_t r);

  // The raw lines of records first..last, when the store reads them from
  // its text and each line makes exactly one record (no marker line, none
  // continued): `line(text)` hears of each line in order, untrimmed, and
  // `run(text)` of the stretches of whole lines they stand in, after their
  // lines. Either answering false ends the walk. False when the store
  // cannot give them so: the caller reads the records instead, some lines
  // perhaps heard of already.
  template <class Line, class Run>
  bool ForEachTextLine(int32_t first, int32_t last, Line&& line, Run&& run) const {
    struct Both {
      Line& line;
      Run& run;
    } both{line, run};
    return WalkTextLines(
        first, last, &both, [](void* b, std::string_view text) { return static_cast<Both*>(b)->line(text); },
        [](void* b, std::string_view text) { return static_cast<Both*>(b)->run(text); });
  }

  // The text from the line making record r on, to `run(text)` in runs of
  // whole lines (the last may end with the text, without a line end), until
  // `run` answers false or the text ends: for a reader of the raw lines that
  // counts the records itself (a line of at most 500 bytes that is no marker
  // makes one; whether a record is still as its line made it, ReadsTextOf
  // tells). False when r is not the first record of a line read from the
  // text, or the text cannot be read.
  template <class Run>
  bool ForEachTextRun(int32_t r, Run&& run) const {
    return WalkTextRuns(r, &run, [](void* f, std::string_view text) {
      return (*static_cast<std::remove_reference_t<Run>*>(f))(text);
    });
  }

  // A walk of ForEachTextRun from record r took the `records` lines after
  // it, whole, each of one record and no marker, `bytes` of text: a walk
  // from the record after them begins there without looking for it.
  void TookTextLines(int32_t r, int32_t records, size_t bytes);
  // The first record from r on whose text was changed since the store was
  // written from its text (a footer named since aside); past RecordCount
  // when none.
  int32_t FirstTextChangedFrom(int32_t r) const;

  // The first line from the line making record r on that a find walk may
  // not pass over unmeasured under the delimiters `open` and `close`, as
  // the plan the store was written from noted them, or the end of the
  // text: its first record and where it begins in the text, with where the
  // line making r begins. False when not known (no plan, other delimiters,
  // r no line's first record). Whether the records are still as their
  // lines made them, ReadsTextOf tells.
  bool FindStopFrom(int32_t r, char open, char close, int32_t& stop, size_t& stopAt, size_t& at) const;
  // How many records from r on are lines the plan the store was written
  // from noted as plain new lines under `open` and `close`
  // (StorePlan::MeasureStop), each still as its line made it; 0 when not
  // known. A text walk from the record after them then begins there at once.
  int32_t PlainLinesFrom(int32_t r, char open, char close) const;
  // The first record of the line holding byte `at` of the text (a store
  // made from its text).
  int32_t RecordOfTextAt(size_t at) const;
  // What the commands of the data lines of the text may set of the state a
  // line leaves for the next (kCarried... fields), as the plan the store
  // was written from tallied them under `open` and `close`; nothing when
  // not known, or when a line's effect cannot be told from its own
  // commands (CommandTally::Irregular). The lines of header and footer
  // blocks are not told of.
  std::optional<uint32_t> PlannedFields(char open, char close) const;
  // The largest font size the data lines of the text the store was written
  // from set (0: none), where none of them may draw below the cell of its
  // line's text nor leaves its effect to be told otherwise than by its own
  // commands, and no line's text changed since; else nothing.
  std::optional<double> PlannedMostSize(char open, char close) const;

  // Calls `take(rec)` for records first..last (up to RecordCount) in order,
  // each as Record gives it, until `take` answers false. The text is read in
  // runs, not a record at a time, so a walk over many records costs little
  // more than the bytes. False when the store cannot read them all from its
  // text (its file holds some, or the text cannot be read): the caller then
  // reads them one by one, some perhaps taken already.
  template <class Take>
  bool ForEachTextRecord(int32_t first, int32_t last, Take&& take) const {
    return WalkText(first, last, &take, [](void* t, const WorkRecord& rec) {
      return (*static_cast<std::remove_reference_t<Take>*>(t))(rec);
    });
  }

 private:
  friend class StoreScan;
  struct HeldText;
  bool WalkText(int32_t first, int32_t last, void* context, bool (*take)(void*, const WorkRecord&)) const;
  bool WalkTextLines(int32_t first, int32_t last, void* context, bool (*line)(void*, std::string_view),
                     bool (*run)(void*, std::string_view)) const;
  bool WalkTextRuns(int32_t r, void* context, bool (*run)(void*, std::string_view)) const;
  std::string path_;
  mutable std::unique_ptr<HeldText> held_;
  int fd_ = -1;
  char* data_ = nullptr;
  size_t size_ = 0;
  int32_t count_ = 0;
  int32_t walkedTo_ = 0;  // record of the last release
};

// Reads the records of a store in order from its file, in pieces copied
// out: a walk over the whole store (find) maps none of the file's pages into
// the process, which costs more than reading them. A store made from its
// text makes them from there.
class StoreScan {
 public:
  explicit StoreScan(const LineStore& store);
  ~StoreScan();
  StoreScan(const StoreScan&) = delete;
  StoreScan& operator=(const StoreScan&) = delete;

  // Record r as LineStore::Record gives it, its text without the trailing
  // blanks and valid until the next call; false outside 1..RecordCount. A
  // scan serves one walk: changes made after it read a piece are not seen.
  bool Read(int32_t r, WorkRecord& rec);

 private:
  const LineStore& store_;
  int fd_ = -1;
  std::string buffer_;
  int32_t first_ = 0;  // record at the start of buffer_
  int32_t held_ = 0;   // records in buffer_
};

// The record layout, for writers of other stores.
void FormatWorkRecord(char* out, std::string_view text, int32_t headerStart, int32_t footerStart,
                      bool continues);

}  // namespace kex
