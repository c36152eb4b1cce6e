#pragma once
// The text a store reads its records from, and where every few records
// begin in it. Not for use outside document/.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "document/LineStore.h"
#include "document/PlainPaging.h"
#include "document/StoreRecords.h"
#include "document/TextWindows.h"

namespace kex {

// The text a store was written from, with where every few records begin in
// it: a record is made again from its line as the writer made it, so
// nothing per record is held but the records changed since.
struct LineStore::HeldText {
  static constexpr int32_t kStep = StorePlan::kMarkStep;
  using Mark = TextMark;
  HeldText(int fd, size_t size) : text(fd, size) {}
  TextWindows text;
  StoreEnd end = StoreEnd::BlanksThenEnd;
  std::vector<Mark> marks;  // mark k: record k * kStep + 1
  FindStops stops;
  FindStops measureStops;
  PlannedCommands commands;

  // A line of the text: its first record, where it begins, and the header
  // and footer in force before it.
  struct Place {
    int32_t first = 0;  // 0: none
    size_t at = 0;
    int32_t header = 0, footer = 0;
  };
  // The line whose records the last look-up read, where the line after it
  // begins, and the header and footer its records name.
  Place here;
  size_t next = 0;
  int count = 0;
  int32_t header = 0, footer = 0;
  PlannedRecord records[3];
  // The lines look-ups left when they last jumped, newest last: a walk
  // that went to a header or footer block, or back a page, and comes back
  // goes on from the nearest.
  static constexpr size_t kLeft = 16;
  std::array<Place, kLeft> left{};
  size_t leftNext = 0;
  void Leave(const Place& p) {
    left[leftNext] = p;
    leftNext = (leftNext + 1) % kLeft;
  }
  // Where the line after the last WalkLines stands, and the header and
  // footer in force there.
  Place lines;

  // Records changed since the store was written. They are few: pagination
  // takes a page break off the last line and names the footer of a page
  // that holds a footer block on the page's records.
  struct Changes {
    // Text of a record as it now stands, padded to the record's length.
    std::map<int32_t, std::string> text;
    // Runs of records naming a footer of their own, by first record.
    struct FooterRun {
      int32_t last;
      int32_t footer;
    };
    std::map<int32_t, FooterRun> footers;
    bool Any() const { return !text.empty() || !footers.empty(); }
    // Whether any of records first..last is changed.
    bool Within(int32_t first, int32_t last) const;
    // Record r as it now stands, `rec` as its line made it.
    void Apply(int32_t r, WorkRecord& rec) const;
    void SetFooter(int32_t r, int32_t footer);
  } changes;

  void MakeLine(const Place& p) {
    here = p;
    header = p.header;
    footer = p.footer;
    if (p.at >= text.Size()) {
      next = text.Size();
      count = EndRecords(end, header, footer, records);
      return;
    }
    bool markerSeen = true;
    const std::string_view line = text.LineAt(p.at, next);
    count = RecordsOfLine(line, p.first, header, footer, markerSeen, records);
  }
  void MakeNextLine() { MakeLine({here.first + count, next, header, footer}); }

  const PlannedRecord& At(int32_t r) {
    if (here.first == 0 || r < here.first || r - here.first >= count) {
      // Go on from the nearest line at or before r: one a look-up stood
      // at, the walk's, or the mark.
      const Mark& m = marks[static_cast<size_t>((r - 1) / kStep)];
      Place from{(r - 1) / kStep * kStep + 1 - m.sub, m.lineAt, m.header, m.footer};
      const auto nearer = [&](const Place& p) {
        if (p.first != 0 && p.first <= r && p.first > from.first) from = p;
      };
      if (PagingShortcuts()) {
        for (const Place& p : left) nearer(p);
        nearer(lines);
      }
      if (here.first == 0 || r < here.first || here.first < from.first) {
        if (here.first != 0) Leave(here);
        MakeLine(from);
      }
    }
    if (r - here.first >= count && PagingShortcuts()) PassPlainLines(r);
    while (r - here.first >= count) MakeNextLine();
    return records[r - here.first];
  }

  // Goes on from the line after the last look-up towards record r over
  // the lines that make one record each, by their ends alone: a look-up
  // far from the last walks up to a mark's step of lines, and making each
  // line's records costs several times finding its end. Stops at a line
  // that may be more, or whose end the text at hand does not hold.
  void PassPlainLines(int32_t r) {
    int32_t first = here.first + count;
    if (first >= r || next >= text.Size()) return;
    size_t start = 0;
    const std::string_view run = text.Run(next, false, start);
    if (text.Failed() || next < start || next >= start + run.size()) return;
    const char* p = run.data() + (next - start);
    const char* const end = run.data() + run.size();
    const char* const from = p;
    while (first < r) {
      const char* const e = FindEitherByte(p, end, '\r', '\n');
      if (e == end) break;
      const std::string_view line(p, static_cast<size_t>(e - p));
      if (line.size() > kRecordTextLength || MayBeMarker(line)) break;
      const char* after = e + 1;
      if (*e == '\r') {
        if (after == end) break;
        if (*after == '\n') ++after;
      }
      p = after;
      ++first;
    }
    if (p != from) MakeLine({first, start + static_cast<size_t>(p - run.data()), header, footer});
  }

  // Records from..to, none of them changed, to `take` in order; false
  // when the text failed on the way.
  bool Walk(int32_t from, int32_t to, void* context, bool (*take)(void*, const WorkRecord&));

  // The lines making records from..to to `line` in order, and the text
  // they stand in to `run` a stretch of whole lines at a time, while the
  // lines make a record each (no marker, none continued) and are all in the
  // text; false when they are not, or the text failed. Either callee
  // answering false ends the walk (true).
  bool WalkLines(int32_t from, int32_t to, void* context, bool (*line)(void*, std::string_view),
                 bool (*run)(void*, std::string_view));

  // The text from the line making record r on, in runs cut after their
  // last LF, to `run`; false when r begins no line or the text failed.
  bool WalkRuns(int32_t r, void* context, bool (*run)(void*, std::string_view));
};

}  // namespace kex
