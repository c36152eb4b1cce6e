/*
 * Sorts a report line into one kind by tests whose order decides when two would match: "[DATA]" is
 * a marker before it could be Bracketed.
 */
#include "interp/ReportLineKind.h"

namespace kex {

std::string_view TrimmedBlanksView(std::string_view text) {
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

ReportLineKind ClassifyReportLine(std::string_view line) {
  const std::string_view trimmed = TrimmedView(line);
  if (trimmed.empty()) return ReportLineKind::Blank;
  if (EqualsUpper(line, ":ENDOFSECTION")) return ReportLineKind::EndOfSection;
  if (line.front() == ':') return ReportLineKind::SectionHeading;
  if (EqualsUpper(trimmed, "[HEADER]") || EqualsUpper(trimmed, "[DATA]") ||
      EqualsUpper(trimmed, "[FOOTER]") || EqualsUpper(trimmed, "END_OF_FILE"))
    return ReportLineKind::SectionMarker;
  // Tests the line untrimmed, unlike the markers above: "[x]" is Bracketed, " [x]" is Ordinary.
  if (line.front() == '[' && line.back() == ']') return ReportLineKind::Bracketed;
  return ReportLineKind::Ordinary;
}

}  // namespace kex
