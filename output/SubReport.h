#pragma once
// A report made of part of the shown one: its settings block and header,
// then the lines of a page range or of one section. The part keeps printing
// the page numbers of the whole report through a PAGAUX_R offset, and its
// page count through OFPAG_R.
#include <cstdint>
#include <string>
#include <string_view>

namespace kex {

class ReportSession;

enum class SubReportStatus {
  Written,
  SectionNotFound,  // no section of that name (or an empty name)
  PagesNotFound,    // the range starts on no known page, or ends before it starts
  CannotRead,       // the source report
  CannotWrite,      // the destination; nothing is left there
};

// Writes the settings block and header of `source` (the report file the
// store was made from) and the lines of pages first..last from the store
// into `destination`. With first and last both 0 the pages are those of
// `section`: from its first page to the page the next section begins on, or
// to the end of the report. A range whose last page is not laid out yet runs
// to the end of the report. `session.CurrentRecord` is left at the last
// record read.
SubReportStatus WriteSubReport(ReportSession& session, const std::string& source,
                               const std::string& destination, int32_t first, int32_t last,
                               const std::string& section, std::string* error = nullptr);

// `text` with every `find` replaced by `replacement`, letters compared
// without regard to case.
std::string ReplaceNoCase(std::string_view text, std::string_view find, std::string_view replacement);

// The range's last line: "\N" and "\NP" of the block it ends with hold their
// line spacing to 0, so the part does not end with a page of blank space.
std::string HoldLastLineSpacing(const std::string& line, char openDelimiter, char closeDelimiter);

}  // namespace kex
