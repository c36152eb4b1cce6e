#include "output/SubReport.h"

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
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

// The head's page-number commands add the offset of the pages left out.
std::string OffsetPageCommands(const std::string& line, char open, char close) {
  const std::string o(1, open), c(1, close);
  std::string out = ReplaceNoCase(line, o + "pag" + c, o + "PAGAUX_R" + c);
  out = ReplaceNoCase(out, ";pag;", ";PAGAUX_R;");
  out = ReplaceNoCase(out, o + "pag;", o + "PAGAUX_R;");
  out = ReplaceNoCase(out, ";pag" + c, ";PAGAUX_R" + c);
  return out;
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
  char open = '{', close = '}';
  bool settingsBlock = true;
  std::string line;
  while (in.Next(line)) {
    const std::string marker = Upper(TrimBlanks(line));
    if (settingsBlock) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) {
        const std::string key = Upper(TrimBlanks(std::string_view(line).substr(0, eq)));
        const std::string value = NthField(line, 2, "=");
        const std::string trimmed = TrimBlanks(std::string_view(line).substr(eq + 1));
        if (key == "PAGAUX") {
          line = "PAGAUX=" + NumberToText(NumberFromText(value) + first - 1);
        } else if (key == "OPEN" && !trimmed.empty()) {
          open = trimmed.front();
        } else if (key == "CLOSE" && !trimmed.empty()) {
          close = trimmed.front();
        }
      }
    } else if (Upper(line).find("PAG") != std::string::npos) {
      line = OffsetPageCommands(line, open, close);
    }
    out.WriteLine(line);
    if (settingsBlock && marker == "[HEADER]") settingsBlock = false;
    if (marker == "[DATA]") break;
  }
  if (in.Failed()) return fail(SubReportStatus::CannotRead, source);

  const LayoutState& layout = s.Interp.Layout;
  s.CurrentRecord = IndexEntry(index, first);
  while (s.CurrentRecord < s.Store.RecordCount()) {
    int32_t r = s.CurrentRecord + 1;
    std::string text = s.Store.ReadLine(r);
    s.CurrentRecord = r;
    if (text == kEndOfFile) break;
    const bool lastLine = endRecord > 0 && s.CurrentRecord == endRecord;
    if (lastLine) text = HoldLastLineSpacing(text, layout.OpenDelimiter, layout.CloseDelimiter);
    out.WriteLine(text);
    if (lastLine || (endRecord > 0 && s.CurrentRecord > endRecord)) break;
  }
  if (!out.Commit()) return fail(SubReportStatus::CannotWrite, out.Error());
  return SubReportStatus::Written;
}

}  // namespace kex
