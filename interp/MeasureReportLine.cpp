#include "interp/MeasureReportLine.h"

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"

namespace kex {

// A first measure pass: line feeds, page breaks, spacing and page labels.
void MeasureReportLine(InterpreterContext& ctx) {
  LayoutState& layout = ctx.Layout;
  std::string& line = layout.CurrentLine;
  std::string upper = Upper(TrimBlanks(line));
  if (upper.empty() || upper == ":ENDOFSECTION" || upper == "[HEADER]" || upper == "[DATA]" ||
      upper == "[FOOTER]" || upper == "END_OF_FILE")
    return;
  if (line[0] == ':') {
    ctx.Host->AddSection(line);
    ctx.Host->RunViewerCommand("ZULCMDSECTIONBAR=1");
    return;
  }
  if (ctx.Search.Matches(line)) ctx.Search.CountHit();
  bool inBlock = false;
  for (char ch : line) {
    if (ch == layout.OpenDelimiter) inBlock = true;
    if (inBlock) layout.CommandBlockText += ch;
    if (ch != layout.CloseDelimiter || !inBlock) continue;
    inBlock = false;
    SplitCommandBlock(layout.CommandBlockText, layout);
    layout.CommandBlockText.clear();
    for (int i = 1; i <= layout.CommandCount; ++i) {
      CommandParts c = SplitCommand(layout.CommandArgs[static_cast<size_t>(i)]);
      std::string word = Upper(c.bare ? layout.CommandArgs[static_cast<size_t>(i)] : c.key);
      if (c.bare && word == "\\N") {
        layout.CurrentY += layout.LineSpacing;
        layout.LineSpacing = layout.DefaultSpacing;
      } else if (c.bare && word == "\\NP") {
        layout.CurrentY = kPageFullY;
      } else if (!c.bare && word == "SPACING") {
        layout.LineSpacing = NumberFromText(c.value);
      } else if (!c.bare && word == "PAGE") {
        auto& labels = ctx.Pages.PageLabels;
        size_t p = static_cast<size_t>(ctx.Pages.CurrentPage);
        if (p < labels.size()) labels[p] = NumberToText(NumberFromText(c.value));
      }
    }
  }
}

}  // namespace kex
