#pragma once
// The include pass: a report's work copy, its include lines replaced by the
// lines of the files they name and every line ended by CR LF, written as the
// line store's plan is made of the same lines. The window's loader and the
// control's print driver read every report through it, so both lay out the
// same lines.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/Includes.h"
#include "document/LineStore.h"

namespace kex {

// Blocks the work files are written in: small enough to stay in the
// processor's cache, and few memory pages to fault in for a short report.
constexpr size_t kWriteChunk = size_t(128) << 10;

struct ReportCopyRules {
  // The copy is named this and ".$$1" (with a suffix when that is taken).
  std::string WorkBase;
  // The message of the line written where an include gives nothing.
  std::string IncludeErrorText;
  // The local file an include names; "" when it may not or cannot be had.
  std::function<std::string(const std::string& name)> IncludedFile;
  // The most the copy may hold beyond the report's own bytes: past it
  // nothing more is written and the report is refused.
  int64_t MaxBytes = kMaxExpandedCopyBytes;
  // The most lines the copy may hold.
  int64_t MaxLines = kMaxReportLines;
  // An include line inside an included file is written as text that stays
  // one (AsIncludedText): for a copy that is opened again elsewhere, where
  // it would take in a file the window never read.
  bool NestedIncludesAsText = false;
  // Told how far the copy has come, against the report's size, under
  // `ProgressCaption`; none: nobody is told.
  ProgressSink* Progress = nullptr;
  std::string ProgressCaption;
};

// What the pass found out of the copy it wrote.
struct ReportWorkCopy {
  std::string expanded;                 // the copy
  std::string conversion;               // value of the CONVERSION= line
  std::vector<std::string> firstLines;  // of the copy
  int64_t lines = 0;
  // The first line over 1000 characters: its number in the file that holds
  // it, and that file when it is an included one ("" for the report). The
  // copy ends with it: it refuses the report whatever comes after.
  int64_t longLine = 0;
  std::string longLineFile;
  bool hasHeader = false, hasData = false;
  StorePlan plan;  // the line store's records, of the copy as written
  std::vector<std::string> included;  // the local files its includes read
  // Each include that gave the error line in its place: the file (or the
  // name, when it names none that may be read) and the cause.
  std::vector<std::string> unreadIncludes;
  bool converted = false;             // a conversion table rewrote the copy

  // The store's plan of the copy; null once a table rewrote the copy.
  StorePlan* Plan() { return converted ? nullptr : &plan; }
};

enum class ReportCopyFailure { None, CannotRead, CannotWrite };

// The language entry saying why the copy is no report: no [HEADER] and no
// [DATA] line (141), [DATA] without [HEADER] (142), [HEADER] without [DATA]
// (143); 0 for a report. The window and the paper refuse alike.
int NotAReportEntry(const ReportWorkCopy& c);

// Where the line too long stands, for the refusal: an included file by its
// own name and line; the report as `shown` names it, with its line unless
// the copy was made of a report `derived` from the user's file (a data file
// merged, a listing converted), whose line numbers are not that file's.
std::string LongLinePlace(const ReportWorkCopy& c, const std::string& shown, bool derived);

// Writes the work copy of `file`. On failure no copy is left and `error`
// names the file and the cause.
ReportCopyFailure WriteReportCopy(const std::string& file, const ReportCopyRules& rules, ReportWorkCopy& c,
                                  std::string& error);

// The character table the copy's CONVERSION line names, applied as every
// reader applies it: after the includes are read, to the whole expanded
// copy, so included names are read as written and included lines are
// converted too. `tableOf` gives the table file for the line's value (""
// with `error` set when it cannot be had); `apply` converts the copy in
// place. The copy's first lines are read again.
enum class CopyConversion { None, Converted, NoTable, Failed };
CopyConversion ConvertReportCopy(
    ReportWorkCopy& c, const std::function<std::string(const std::string& value, std::string& error)>& tableOf,
    const std::function<bool(const std::string& copy, const std::string& table, std::string& error)>& apply,
    std::string& error);

}  // namespace kex
