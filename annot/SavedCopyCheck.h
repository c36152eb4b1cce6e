#pragma once
// A copy of the report written with its marks is read back, apart from the
// report shown, by the same loader and page layout, and compared with what
// the window shows: only a copy that shows the same may replace a file.
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "annot/AnnotatedReport.h"
#include "annot/AnnotationTable.h"
#include "platform/Clock.h"

namespace kex {

class ReportLoader;
class ReportSession;

// A mark as the user sees it: kind, page, place and text (a check mark's
// text is the number of its picture; a marker's the number of its colour);
// a marker's also its width, and a note's its box, colours and font, as far
// as a save can write them (a text note's box is as wide as its text).
struct ShownMark {
  std::string Kind;
  int32_t Page = 0;
  int32_t X = 0, Y = 0;
  std::string Text;
  int32_t Width = 0, Height = 0;
  int32_t Back = 0, Fore = 0;
  std::string FontName;
  int32_t FontSize = 0;
  bool Bold = false, Italic = false;
  auto operator<=>(const ShownMark&) const = default;
};

// What a report shows: each page's text lines in order, as a digest of
// them (PageTextDigests), and its marks in a fixed order. A save leaves
// the pages out: a copy's check draws only the pages it must.
struct ShownReport {
  LocalDateTime At;  // what times and dates on the pages read
  std::vector<uint64_t> Pages;
  std::vector<ShownMark> Marks;
};

// What `session` shows with the marks of `table`, times and dates read
// now; the page shown stays.
ShownReport WhatIsShown(ReportSession& session, const AnnotationTable& table);

struct CopyCheck {
  bool Passed = false;
  std::string Cause;  // the first difference, or why the copy was not read
  int32_t Page = 0;   // the page that difference is on, when it is on one
};

// Reads the report file `copy` as `loader` loads reports, apart from the
// report shown (its work files go again), and compares what it shows with
// `shown`, what `session` shows; where `shown` holds no pages, those of
// `session` the comparison needs are drawn as it needs them. The cause names the report as
// `reportName` ("the report" when empty), never a copy of it.
CopyCheck CheckSavedCopy(const ReportLoader& loader, ReportSession& session, const std::string& copy,
                         const ShownReport& shown, const std::string& reportName = "");

// WriteAnnotatedCopy, checked: what `session` shows with the marks of
// `table` is taken first, and the copy written is read back and compared
// with it. `ok` only for a copy that passes; one that does not is
// `refused`, the cause in `error` naming the report as `reportName`. The
// copy at `path` is then, when `keepable`, one without the marks it has no
// place for (`leftOut`), checked as the save is: a copy that may be kept
// beside the report.
AnnotatedCopyResult WriteCheckedAnnotatedCopy(const ReportLoader& loader, ReportSession& session,
                                              const std::string& currentReportFile, const AnnotationTable& table,
                                              const std::string& reportName = "");

}  // namespace kex
