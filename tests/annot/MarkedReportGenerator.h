#pragma once
// Reports with marks made from a seed, for the save round trip: each seed
// forces one shape a save has got wrong before and mixes in others at
// random, so every shape meets the others.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kextest {

// The shapes, each forced by one seed in kReportShapeCount.
enum class ReportShape : uint32_t {
  Ordinary,              // header, footer, rows and marks of every kind
  HeaderLeavesBlockOpen,  // the header's last line opens a block with B=, I=, S= or SPACING=
  MarkSharesBlock,       // a mark in a block with other commands or other marks
  SplitMark,             // a mark's block goes on into the next line
  SectionAtPageEnd,      // an inner [HEADER] or [FOOTER] where a page ends, a mark atop the next
  FooterTallerThanPage,  // a footer higher than the page, a mark inside it
  DataThenFooter,        // [DATA] followed at once by [FOOTER]
  MarkInLastHeader,      // the report ends in a header block that holds a mark
  EndOfFileInData,       // an END_OF_FILE line with lines after it
  TrailingNewPage,       // the last line a {\NP}
  Conversion,            // a CONVERSION table changes the text as it is read
};
constexpr uint32_t kReportShapeCount = 11;
const char* ReportShapeName(ReportShape shape);

struct GeneratedReport {
  ReportShape shape = ReportShape::Ordinary;
  std::vector<ReportShape> mixed;  // further shapes in the report
  std::string text;                // the report
  char open = '{', close = '}';    // its command delimiters, as the loader takes them
  int spacing = 240;               // its SPACING
  std::vector<double> spacings;    // the spacings its lines set, besides
  // Files beside it: paths relative to the test folder, and their bytes.
  std::vector<std::pair<std::string, std::string>> files;
  // "SplitMark+Conversion" and the like.
  std::string Label() const;
};

// The report of `seed`: shape seed % kReportShapeCount, the rest drawn
// from the seed. The same seed always gives the same report.
GeneratedReport GenerateMarkedReport(uint32_t seed);

}  // namespace kextest
