#pragma once
// What the store makes of a report's lines, shared by the plan made while
// the lines go by and the store that takes it. Not for use outside document/.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document/LineStore.h"
#include "document/TextWindows.h"

namespace kex {

// One record as the writer makes it from a line.
struct PlannedRecord {
  std::string_view text;
  bool continues = false;
};

// The records the line makes, with the header and footer in force updated
// at their markers: none before the first marker, else one to three.
int RecordsOfLine(std::string_view line, SectionMarker marker, int32_t nextRecord, int32_t& header,
                  int32_t& footer, bool& markerSeen, PlannedRecord out[3]);
// The same, the line's marker told from the line.
int RecordsOfLine(std::string_view line, int32_t nextRecord, int32_t& header, int32_t& footer,
                  bool& markerSeen, PlannedRecord out[3]);
// The records after the last line, and the header and footer they carry.
int EndRecords(StoreEnd end, int32_t& header, int32_t& footer, PlannedRecord out[3]);

// Where a record is made from in the text.
struct TextMark {
  size_t lineAt;  // the line making the record; the text's size past the last line
  int32_t sub;    // the record's place among the line's records
  int32_t header, footer;  // in force before that line
};

// A line a find walk may not pass over unmeasured: its first record and
// where it begins in the text.
struct FindStopMark {
  int32_t record;
  size_t at;
};

// The lines a find walk may not pass, as a plan noted them.
struct FindStops {
  bool known = false;
  char open = 0, close = 0;
  std::vector<FindStopMark> marks;  // by record; the last past the text
};
// Past so many the stops are dropped: a walk through them measures most
// pages anyway, and memory stays small.
inline constexpr size_t kMaxFindStops = size_t(1) << 16;

// What the commands of a text's data lines may set, as a plan tallied them.
struct PlannedCommands {
  bool known = false;
  char open = 0, close = 0;
  uint32_t fields = 0;
  bool irregular = false;
  double size = 0;        // the largest font size one sets (0: none)
  bool reaches = false;   // one may draw below its line's cell (CommandTally::Reaches)
};

// The marks of a store's records as its lines go by, made as the writer
// makes the records.
struct StorePlan::State {
  int32_t header = 0, footer = 0;
  bool finished = false;
  bool tooLong = false;  // a line the writer refuses: the plan is not taken
  size_t size = 0;
  std::vector<TextMark> marks;  // mark k: record k * StorePlan::kMarkStep + 1
  FindStops stops;
  bool noting = false;  // of the lines a find walk may not pass
  // The lines pagination may not pass as plain new lines, in the same
  // shape; past the cap the last names the first record not known.
  FindStops measureStops;
  bool notingMeasure = false, measureCapped = false;
  HeldLines measured;  // the text of those lines, while room lasts
  PlannedCommands commands;
};

}  // namespace kex
