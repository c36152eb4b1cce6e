// A report made of some pages of the one being printed, for a printer at
// another site: the settings block and header, then the pages' lines.
#include <string>
#include <vector>

#include "common/TextFile.h"
#include "control/PrintJob.h"
#include "convert/WorkFiles.h"

namespace kex {
namespace {

// The leading command block of the range's last line: its line steps and
// page breaks become steps of no height, so the part ends where its last
// line does. Only whole commands count, not the same letters in a value.
std::string HoldLeadingBlock(const std::string& line, char open, char close) {
  if (line.empty() || line[0] != open) return line;
  const size_t end = line.find(close, 1);
  if (end == std::string::npos) return line;
  const std::string inner = line.substr(1, end - 1);
  std::string rebuilt;
  size_t start = 0;
  while (true) {
    const size_t semicolon = inner.find(';', start);
    std::string command = inner.substr(start, semicolon == std::string::npos ? std::string::npos : semicolon - start);
    const std::string word = Upper(TrimBlanks(command));
    if (word == "\\N" || word == "\\NP") command = "SPACING=0;\\N";
    rebuilt += command;
    if (semicolon == std::string::npos) break;
    rebuilt += ';';
    start = semicolon + 1;
  }
  return std::string(1, open) + rebuilt + line.substr(end);
}

}  // namespace

bool ExtractPageRange(PrintJob& job, const std::string& source, const std::string& target, int32_t& from,
                      int32_t& to, const std::string& section, std::string& error) {
  const int32_t count = job.PageCount();
  if (from == 0 && to == 0) {
    if (job.Sections.Find(section) == 0) {
      error = "No section of that name: " + section;
      return false;
    }
    const SectionSpan span = SectionPages(job.Sections, section, job.Pages.PageStartIndex, count, job.Store);
    from = span.First;
    to = span.Last;
  }
  // Pages outside the report name nothing to send; an end before the start
  // runs to the end of the report.
  if (from < 1 || from > count) {
    error = "The pages are not in the report.";
    return false;
  }
  if (to < from || to > count) to = count;

  LineReader in(source);
  if (!in.IsOpen()) {
    error = source + ": cannot be read.";
    return false;
  }
  AtomicLineWriter out(target);
  if (!out.IsOpen()) {
    error = out.Error();
    return false;
  }
  std::string line;
  while (in.Next(line)) {
    out.Line(line);
    if (Upper(TrimBlanks(line)) == "[DATA]") break;
  }
  const LayoutState& l = job.Interp.Layout;
  const int32_t last = job.PageStart(to + 1);
  int32_t r = job.PageStart(from);
  // Blank lines are written only before a line that follows them: the
  // store's own blank records before its end are no lines of the report.
  int blanks = 0;
  while (true) {
    ++r;
    if (r > job.Store.RecordCount()) break;
    std::string text = job.Store.ReadLine(r);
    if (text == "END_OF_FILE") break;
    const bool lastLine = r == last;
    if (lastLine) text = HoldLeadingBlock(text, l.OpenDelimiter, l.CloseDelimiter);
    if (text.empty() && !lastLine) {
      ++blanks;
      continue;
    }
    for (; blanks > 0; --blanks) out.Line("");
    out.Line(text);
    if (lastLine) break;
  }
  return out.Commit(error);
}

}  // namespace kex
