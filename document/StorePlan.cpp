/*
 * Works out which store records each report line becomes, and notes positions in the report from
 * which chosen records can be found again. RecordsOfLine holds the rules for one line; StorePlan
 * applies them line by line, carrying the record count, the header and footer in force and whether
 * a marker was met. FindStop and NoteMeasureLine take records_ + 1 as the next record, so they
 * belong before Plan counts the line they are told of. Finish comes last and closes the lists.
 */
#include <algorithm>

#include "document/StoreRecords.h"
#include "interp/MeasureReportLine.h"

namespace kex {

int RecordsOfLine(std::string_view line, SectionMarker marker, int32_t nextRecord, int32_t& header,
                  int32_t& footer, bool& markerSeen, PlannedRecord out[3]) {
  switch (marker) {
    case SectionMarker::Data:
      markerSeen = true;
      // The marker goes in the middle record: with nextRecord 20, "[DATA]" is record 21. Header
      // and footer stay in force.
      out[0] = {""}, out[1] = {"[DATA]"}, out[2] = {""};
      return 3;
    case SectionMarker::Header:
      markerSeen = true;
      header = nextRecord;
      out[0] = {"[HEADER]"};
      return 1;
    case SectionMarker::Footer:
      markerSeen = true;
      footer = nextRecord;
      out[0] = {"[FOOTER]"};
      return 1;
    case SectionMarker::None:
      break;
  }
  if (!markerSeen) return 0;
  if (line.size() <= kRecordTextLength) {
    out[0] = {line};
    return 1;
  }
  // The flag marks a record continued in the next one. A line of exactly kRecordTextLength still
  // fits in one.
  out[0] = {line.substr(0, kRecordTextLength), true};
  out[1] = {line.substr(kRecordTextLength)};
  return 2;
}

int RecordsOfLine(std::string_view line, int32_t nextRecord, int32_t& header, int32_t& footer,
                  bool& markerSeen, PlannedRecord out[3]) {
  // MayBeMarker must let every real marker through, or the marker would be stored as plain text.
  const SectionMarker marker = MayBeMarker(line) ? SectionMarkerOf(line) : SectionMarker::None;
  return RecordsOfLine(line, marker, nextRecord, header, footer, markerSeen, out);
}

int EndRecords(StoreEnd end, int32_t& header, int32_t& footer, PlannedRecord out[3]) {
  if (end == StoreEnd::EndOnly) {
    // Only this ending clears the header and footer; the other leaves them in force.
    header = footer = 0;
    out[0] = {"END_OF_FILE"};
    return 1;
  }
  out[0] = {""}, out[1] = {""}, out[2] = {"END_OF_FILE"};
  return 3;
}

StorePlan::StorePlan() : state_(std::make_unique<State>()) {}
StorePlan::~StorePlan() = default;

void StorePlan::Take(size_t at, int n, int32_t headerBefore, int32_t footerBefore) {
  // A mark keeps the line's position, which of its records is meant, and the header and footer
  // from before the line, so the line can be worked out again from there. When records_ is one
  // short of a multiple of kMarkStep, a data marker is marked at its second record, i = 1.
  for (int i = 0; i < n; ++i, ++records_)
    if (records_ % kMarkStep == 0) state_->marks.push_back({at, i, headerBefore, footerBefore});
}

SectionMarker StorePlan::Plan(size_t at, std::string_view line) {
  State& s = *state_;
  if (line.size() > kMaxReportLineLength) s.tooLong = true;
  const SectionMarker marker = SectionMarkerOf(line);
  PlannedRecord records[3];
  // Copied first, because RecordsOfLine changes both while Take still needs the old values.
  const int32_t header = s.header, footer = s.footer;
  Take(at, RecordsOfLine(line, marker, records_ + 1, s.header, s.footer, markerSeen_, records), header, footer);
  return marker;
}

void StorePlan::Expect(size_t bytes) {
  State& s = *state_;
  // A record for every line of two bytes at most.
  const size_t records = std::min(bytes / 2 + 2, size_t(1) << 26);
  s.marks.reserve(records / static_cast<size_t>(kMarkStep) + 2);
  s.stops.marks.reserve(std::min(records, kMaxFindStops + 1));
  s.measureStops.marks.reserve(std::min(records, kMaxFindStops + 1));
  s.measured.Expect(bytes);
}

void StorePlan::NoteFindStops(char open, char close) {
  State& s = *state_;
  s.noting = true;
  s.stops.open = open;
  s.stops.close = close;
}

void StorePlan::FindStop(size_t at) {
  State& s = *state_;
  if (!s.noting) return;
  // Past the limit the whole list is dropped, and Finish then leaves it not known.
  if (s.stops.marks.size() >= kMaxFindStops) {
    s.noting = false;
    s.stops.marks = {};
    return;
  }
  const int32_t record = records_ + 1;
  // Several stops in one record keep the first position, whereas NoteMeasureLine moves to the
  // latest.
  if (s.stops.marks.empty() || s.stops.marks.back().record != record) s.stops.marks.push_back({record, at});
}

void StorePlan::NoteMeasureLines(char open, char close) {
  State& s = *state_;
  s.notingMeasure = true;
  s.measureStops.open = measureOpen_ = open;
  s.measureStops.close = measureClose_ = close;
}

void StorePlan::NoteMeasureLine(size_t at, std::string_view line, size_t ahead, const MaskedText* masked) {
  State& s = *state_;
  if (!s.notingMeasure) return;
  if (line.size() <= kRecordTextLength &&
      IsPlainNewLine(TrimmedView(line), s.measureStops.open, s.measureStops.close, masked)) {
    if (holdNext_) HoldLine(at, line);
    return;
  }
  // `ahead` adds the records that come before this line but are not yet in records_.
  const int32_t record = records_ + 1 + static_cast<int32_t>(ahead);
  std::vector<FindStopMark>& marks = s.measureStops.marks;
  // Lines before the first marker make no record: the marker's own is the one kept.
  if (!marks.empty() && marks.back().record == record) {
    marks.back().at = at;
    return;
  }
  marks.push_back({record, at});
  // Pagination measures the line, then reads the one after it: from
  // memory, not from the copy written.
  if (holding_) {
    HoldLine(at, line);
    // Set after HoldLine, which clears it.
    holdNext_ = true;
  }
  // Unlike the find stops, a full list is kept up to here.
  if (marks.size() >= kMaxFindStops) {
    s.notingMeasure = false;
    s.measureCapped = true;
  }
}

void StorePlan::HoldLine(size_t at, std::string_view line) {
  holdNext_ = false;
  if (line.size() <= kRecordTextLength) state_->measured.Add(at, line);
}

void StorePlan::NoteCommands(const CommandTally& tally, char open, char close) {
  state_->commands = {true, open, close, tally.Fields(), tally.Irregular(), tally.MostSize(), tally.Reaches()};
}

void StorePlan::Finish(size_t size) {
  State& s = *state_;
  s.size = size;
  s.finished = true;
  if (s.noting) {
    s.stops.known = true;
    // One past the last record: 120 records end with a mark for 121 at the report's size. A capped
    // measure list gets no such mark, as it does not reach the end.
    s.stops.marks.push_back({records_ + 1, size});
  }
  if (s.notingMeasure || s.measureCapped) {
    s.measureStops.known = true;
    if (!s.measureCapped) s.measureStops.marks.push_back({records_ + 1, size});
  }
}

}  // namespace kex
