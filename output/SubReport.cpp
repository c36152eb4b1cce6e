#include "output/SubReport.h"

#include <algorithm>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "document/PagingWalk.h"
#include "document/ReportSession.h"
#include "document/Sections.h"
#include "output/AtomicOutputFile.h"

namespace kex {

namespace {

constexpr const char* kEndOfFile = "END_OF_FILE";

int32_t IndexEntry(const std::vector<int32_t>& index, int64_t page) {
  if (page < 0 || page >= static_cast<int64_t>(index.size())) return 0;
  return index[static_cast<size_t>(page)];
}

// Text between blocks with its field code of the page's number ("@@pag",
// not "@@page", the label, nor "@@pagaux") as "@@pagaux_r", which adds the
// pages left out in front.
void AppendTextNumbered(std::string& out, std::string_view text) {
  constexpr std::string_view kCode = "@@PAG";
  const std::string upper = Upper(std::string(text));
  size_t from = 0;
  for (size_t at; (at = upper.find(kCode, from)) != std::string::npos;) {
    const size_t after = at + kCode.size();
    out.append(text, from, after - from);
    from = after;
    if (upper.compare(after, 1, "E") != 0 && upper.compare(after, 3, "AUX") != 0) out += "aux_r";
  }
  out.append(text, from, std::string_view::npos);
}

// A line's page-number words (PAG, alone in a command of a block, and the
// field code "@@pag" in its text) print the whole report's page numbers:
// they become PAGAUX_R, which adds the pages left out in front. Only whole
// commands count, not the letters in a value.
std::string NumberedAsTheWholeReport(const std::string& line, char open, char close) {
  std::string out;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find(open, at);
    if (start == std::string::npos) break;
    // A block runs to the next close delimiter, or on past the line's end.
    const size_t end = line.find(close, start + 1);
    const size_t stop = end == std::string::npos ? line.size() : end;
    AppendTextNumbered(out, std::string_view(line).substr(at, start - at));
    out += open;
    for (size_t command = start + 1;;) {
      const size_t semicolon = line.find(';', command);
      const size_t cut = semicolon == std::string::npos || semicolon > stop ? stop : semicolon;
      std::string word = line.substr(command, cut - command);
      // Commands are read without the blanks around them.
      if (Upper(TrimBlanks(word)) == "PAG") word.replace(word.find_first_not_of(' '), 3, "PAGAUX_R");
      out += word;
      if (cut == stop) break;
      out += ';';
      command = cut + 1;
    }
    if (end == std::string::npos) return out;
    out += close;
    at = end + 1;
  }
  AppendTextNumbered(out, std::string_view(line).substr(std::min(at, line.size())));
  return out;
}

// The records of the block whose marker record is `marker` (a header up to
// its footer or data, a footer up to its data or the next header), written
// as the part's own, its marker first.
void CopyBlock(ReportSession& s, int32_t marker, bool header, AtomicOutputFile& out, char open, char close) {
  out.WriteLine(header ? "[HEADER]" : "[FOOTER]");
  // The store holds a "[DATA]" line as a blank record, the marker and
  // another blank: the blank before it is no line of the block.
  bool blank = false;
  for (int32_t r = marker + 1; r <= s.Store.RecordCount(); ++r) {
    const std::string text = s.Store.ReadLine(r);
    if (paging::Is(text, "END_OF_FILE") || paging::Is(text, "[DATA]") ||
        paging::Is(text, header ? "[FOOTER]" : "[HEADER]"))
      break;
    if (blank) out.WriteLine("");
    blank = text.empty();
    if (!blank && !paging::IsMarkerExactly(text)) out.WriteLine(NumberedAsTheWholeReport(text, open, close));
  }
}

}  // namespace

std::string ReplaceNoCase(std::string_view text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return std::string(text);
  const std::string hay = Upper(std::string(text));
  const std::string needle = Upper(std::string(find));
  std::string out;
  size_t from = 0;
  while (true) {
    size_t at = hay.find(needle, from);
    if (at == std::string::npos) break;
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + find.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string HoldLastLineSpacing(const std::string& line, char openDelimiter, char closeDelimiter) {
  if (line.empty() || line.back() != closeDelimiter) return line;
  size_t open = line.rfind(openDelimiter);
  if (open == std::string::npos) return line;
  std::string ending = line.substr(open);
  ending = ReplaceNoCase(ending, "\\N", "SPACING=0;\\N");
  ending = ReplaceNoCase(ending, "\\NP", "SPACING=0;\\N");
  return line.substr(0, open) + ending;
}

SubReportStatus WriteSubReport(ReportSession& s, const std::string& source,
                               const std::string& destination, int32_t first, int32_t last,
                               const std::string& section, std::string* error) {
  auto fail = [&](SubReportStatus status, const std::string& why) {
    if (error) *error = why;
    return status;
  };
  const std::vector<int32_t>& index = s.Pages.PageStartIndex;
  const int32_t pageCount = s.PageCount();  // 0 while pagination runs
  bool toEnd = false;
  if (first == 0 && last == 0) {
    if (section.empty() || s.Sections.Find(section) == 0)
      return fail(SubReportStatus::SectionNotFound, section);
    const SectionSpan span = SectionPages(s.Sections, section, index, pageCount, s.Store);
    first = span.First;
    last = span.Last;
    toEnd = last == 0;
  } else if (last < first) {
    return fail(SubReportStatus::PagesNotFound, "");
  }
  if (first < 1 || IndexEntry(index, first) <= 0 || (pageCount > 0 && first > pageCount))
    return fail(SubReportStatus::PagesNotFound, "");
  // The record after which the range ends; none when the page after the
  // last one is not laid out (or beyond the page limit): then to the end.
  const int32_t endRecord = toEnd ? 0 : IndexEntry(index, int64_t(last) + 1);

  LineReader in(source);
  if (!in.IsOpen()) return fail(SubReportStatus::CannotRead, source);
  AtomicOutputFile out(destination, SourceFiles{source});
  if (!out.IsOpen()) return fail(SubReportStatus::CannotWrite, out.Error());

  out.WriteLine("PAGAUX_R=" + std::to_string(int64_t(first) - 1));
  // And the page count of the whole report, once it is known.
  if (const std::optional<int32_t> count = s.Interp.Pages.PrintedPageCount())
    out.WriteLine("OFPAG_R=" + std::to_string(*count));
  // The settings block of the report file.
  char open = '{', close = '}';
  bool pagaux = false;
  std::string line;
  while (in.Next(line)) {
    const std::string marker = Upper(TrimBlanks(line));
    if (marker == "[HEADER]" || marker == "[FOOTER]" || marker == "[DATA]") break;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      const std::string key = Upper(TrimBlanks(std::string_view(line).substr(0, eq)));
      const std::string value = NthField(line, 2, "=");
      const std::string trimmed = TrimBlanks(std::string_view(line).substr(eq + 1));
      if (key == "PAGAUX") {
        pagaux = true;
        line = "PAGAUX=" + NumberToText(NumberFromText(value) + first - 1);
      } else if (key == "OPEN" && !trimmed.empty()) {
        open = trimmed.front();
      } else if (key == "CLOSE" && !trimmed.empty()) {
        close = trimmed.front();
      }
    }
    out.WriteLine(line);
  }
  if (in.Failed()) return fail(SubReportStatus::CannotRead, source);
  // PAGAUX counts on from the whole report's offset, set or not.
  if (!pagaux && first > 1) out.WriteLine("PAGAUX=" + std::to_string(int64_t(s.Interp.Pages.PageOffset) + first - 1));
  // The header and footer the first page is laid out with: the report's
  // own, or those a block of its data brought in before that page.
  const int32_t headerStart = s.Store.Record(IndexEntry(index, first) + 1).HeaderStart;
  const int32_t footerStart = IndexEntry(s.Pages.PageFooterStart, first);
  if (headerStart > 0) CopyBlock(s, headerStart, true, out, open, close);
  if (footerStart > 0) CopyBlock(s, footerStart, false, out, open, close);
  out.WriteLine("[DATA]");
  // The first page keeps its label, the later ones count on from it as the
  // whole report's do, unless a page of theirs sets its own.
  const std::vector<std::string>& labels = s.Interp.Pages.PageLabels;
  if (first > 1 && static_cast<size_t>(first) < labels.size() && !labels[static_cast<size_t>(first)].empty())
    out.WriteLine(std::string(1, open) + "PAGE=" + labels[static_cast<size_t>(first)] + close);

  const LayoutState& layout = s.Interp.Layout;
  s.CurrentRecord = IndexEntry(index, first);
  // Blank lines are written only before a line that follows them: the
  // store's own blank records before its end are no lines of the report.
  int blanks = 0;
  while (s.CurrentRecord < s.Store.RecordCount()) {
    int32_t r = s.CurrentRecord + 1;
    std::string text = s.Store.ReadLine(r);
    s.CurrentRecord = r;
    if (text == kEndOfFile) break;
    const bool lastLine = endRecord > 0 && s.CurrentRecord == endRecord;
    if (lastLine) text = HoldLastLineSpacing(text, layout.OpenDelimiter, layout.CloseDelimiter);
    if (text.empty() && !lastLine) {
      ++blanks;
      continue;
    }
    for (; blanks > 0; --blanks) out.WriteLine("");
    out.WriteLine(NumberedAsTheWholeReport(text, open, close));
    if (lastLine || (endRecord > 0 && s.CurrentRecord > endRecord)) break;
  }
  if (!out.Commit()) return fail(SubReportStatus::CannotWrite, out.Error());
  return SubReportStatus::Written;
}

}  // namespace kex
