#include "printinterp/PrintCommand.h"

#include <cmath>
#include <optional>

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ColumnExpression.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/MeasureReportLine.h"
#include "interp/ReportErrors.h"
#include "interp/ReportLineKind.h"
#include "interp/ShapeCommands.h"
#include "platform/Clock.h"
#include "platform/Surface.h"
#include "printinterp/PrintCharts.h"
#include "printinterp/PrintDrawing.h"

namespace kex {

namespace {

// The keys of the report language that the printer does not know: the
// screen's text, sound, note and mark commands. Struck-out text is struck
// out on paper as the window shows it.
bool IsScreenOnlyKeyword(DrawKeyword keyword) {
  switch (keyword) {
    case DrawKeyword::Text:
    case DrawKeyword::Num:
    case DrawKeyword::PostShow:
    case DrawKeyword::Sound:
      return true;
    default:
      return IsAnnotationKeyword(keyword);
  }
}

// The bare words that the printer does not know: the screen's TEXT, NUM,
// SHOWPOS and link end. (BEAN128N is a barcode word: paper draws its runs
// as the page does.)
bool IsScreenOnlyWord(BareWord word) {
  switch (word) {
    case BareWord::Text:
    case BareWord::Num:
    case BareWord::ShowPos:
    case BareWord::NoLink:
      return true;
    default:
      return false;
  }
}

void ApplyKeyCommand(PrintContext& ctx, std::string_view command, int pass) {
  const CommandParts parts = SplitCommand(command);
  std::optional<DrawKeyword> keyword = FindDrawKeyword(parts.key);
  if (!keyword || IsScreenOnlyKeyword(*keyword)) {
    ReportUnknownPrintCommand(ctx, command);
    return;
  }
  LayoutState& l = ctx.Layout;
  Surface& printer = *ctx.Printer;
  const std::string& value = parts.value;
  switch (*keyword) {
    case DrawKeyword::Rem:
    case DrawKeyword::Link:
    case DrawKeyword::Page:  // a label for pagination, nothing on paper
      break;
    case DrawKeyword::Exec:
      // EXEC=a=b runs a: the value stops at a second "=".
      RunExecCommand(ctx, NthField(command, 2, "="), pass);
      break;
    case DrawKeyword::PenWidth: {
      // Pen widths are written in quarters of a device pixel.
      const int64_t width = RoundHalfEven(NumberFromText(value) * 4);
      if (width < 1 || width > kMaxPenWidth) {
        ShowPrintCommandError(ctx, command);
      } else {
        printer.DrawWidth = static_cast<int>(width);
      }
      break;
    }
    case DrawKeyword::Xy:
      // The printer is set up at its own scale: no zoom.
      ApplyXyCommand(l, printer, value, 1, ctx.Variables, ctx.ErrorBoxes());
      break;
    case DrawKeyword::Picture:
    case DrawKeyword::Tab:
    case DrawKeyword::Circle:
    case DrawKeyword::Circ:
    case DrawKeyword::Box:
    case DrawKeyword::BoxFilled:
    case DrawKeyword::Line:
    case DrawKeyword::XyLine:
    case DrawKeyword::AnyLine:
      ApplyPrintDrawingCommand(ctx, *keyword, command, value, pass);
      break;
    case DrawKeyword::BuildGraph:
      BuildChart(ctx, value, pass);
      break;
    case DrawKeyword::ChartProperty:
      SetChartProperty(ctx, parts.key, value);
      break;
    default: {
      // The printer page is drawn at its own size: S takes no zoom.
      const StateCommandOutcome outcome = ApplyStateCommand(l, printer, *keyword, value, 1);
      if (outcome.kind == StateCommandOutcome::BadValue) {
        ReportValueError(ctx.ErrorBoxes(), outcome.before, outcome.after, command);
      } else if (outcome.kind == StateCommandOutcome::Refused) {
        ShowPrintCommandError(ctx, command);
      }
      break;
    }
  }
}

// Prints a page, date or time word where the printer stands. Where it is not
// printed it still takes the room it takes on paper; in a hidden
// non-printing region that is the room of its measured text.
void PrintWord(PrintContext& ctx, int pass, const PrintingWordText& text) {
  LayoutState& l = ctx.Layout;
  Surface& printer = *ctx.Printer;
  if (RegionPrints(l)) {
    if (pass == kPassWholePage || pass == kPassText) {
      printer.FontAngle = 0;
      printer.Print(text.printed);
    } else {
      printer.CurrentX += printer.TextWidth(text.printed);
    }
  } else {
    printer.CurrentX += printer.TextWidth(text.measured);
  }
  l.CurrentX = printer.CurrentX;
}

// The printer's line step moves its own Y by the spacing and starts at its
// own left edge, where the screen places its drawing Y from CurrentY.
void LineStep(PrintContext& ctx, bool down) {
  LayoutState& l = ctx.Layout;
  Surface& printer = *ctx.Printer;
  const double spacing = l.LineSpacing;
  if (down) {
    MoveToNextLine(l);
    printer.CurrentY += spacing;
  } else {
    MoveToPreviousLine(l);
    printer.CurrentY -= spacing;
  }
  printer.CurrentX = kPrintLineStartX;
}

}  // namespace

void ApplyPrintCommand(PrintContext& ctx, std::string_view command, int pass) {
  if (command.find('=') == std::string_view::npos) {
    ApplyPrintBareWord(ctx, command, pass);
    return;
  }
  ApplyKeyCommand(ctx, command, pass);
}

void RunExecCommand(PrintContext& ctx, std::string_view value, int pass) {
  if (pass != kPassWholePage) return;
  const std::string target = NthField(value, 1, ",");
  std::string once = Upper(NthField(value, 2, ","));
  std::string where = Upper(NthField(value, 3, ","));
  if (once.empty()) once = "ONCE";
  if (where.empty()) where = "PRINT";
  const bool found = ctx.ExecOnce.Contains(target);
  if (!(once == "ALWAYS" || (once == "ONCE" && !found))) return;
  if (where != "PRINT" && where != "BOTH") return;
  if (!target.empty()) ctx.Hooks->LaunchExecTarget(target);
  if (!found) ctx.ExecOnce.Remember(target);
}

void ApplyPrintBareWord(PrintContext& ctx, std::string_view word, int pass) {
  LayoutState& l = ctx.Layout;
  // The printer is set up at its own scale: no zoom.
  if (ApplyPositionWord(l, word, 1, ctx.Variables, ctx.ErrorBoxes())) return;

  const std::optional<BareWord> bare = FindBareWord(Upper(std::string(word)));
  if (!bare || IsScreenOnlyWord(*bare)) {
    ReportUnknownPrintCommand(ctx, word);
    return;
  }
  switch (*bare) {
    case BareWord::PreviousLine: LineStep(ctx, false); break;
    case BareWord::NextLine: LineStep(ctx, true); break;
    default:
      if (ApplyStateWord(l, *ctx.Printer, *bare)) break;
      if (const std::optional<PrintingWordText> text = PrintingWord(*bare, ctx.Pages, *ctx.Time, ctx.Printer->Font.charset))
        PrintWord(ctx, pass, *text);
      break;
  }
}

}  // namespace kex
