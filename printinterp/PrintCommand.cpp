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

// The printer's keys and words among those of the report language; the
// others (TEXT, NUM, ST, SND, the notes and marks, SHOWPOS, ...) are unknown
// on paper.
bool IsPrinterKeyword(DrawKeyword keyword) {
  switch (keyword) {
    case DrawKeyword::Rem:
    case DrawKeyword::Link:
    case DrawKeyword::Page:
    case DrawKeyword::SubsectionHeight:
    case DrawKeyword::Ang:
    case DrawKeyword::BarWidth:
    case DrawKeyword::BarHeight:
    case DrawKeyword::Exec:
    case DrawKeyword::Trim:
    case DrawKeyword::Align:
    case DrawKeyword::Bold:
    case DrawKeyword::Underline:
    case DrawKeyword::Italic:
    case DrawKeyword::Font:
    case DrawKeyword::Charset:
    case DrawKeyword::Size:
    case DrawKeyword::Colour:
    case DrawKeyword::PenWidth:
    case DrawKeyword::Spacing:
    case DrawKeyword::Picture:
    case DrawKeyword::Tab:
    case DrawKeyword::Circle:
    case DrawKeyword::Circ:
    case DrawKeyword::Box:
    case DrawKeyword::BoxFilled:
    case DrawKeyword::Line:
    case DrawKeyword::XyLine:
    case DrawKeyword::AnyLine:
    case DrawKeyword::Xy:
    case DrawKeyword::Format:
    case DrawKeyword::Upper:
    case DrawKeyword::Lower:
    case DrawKeyword::FirstUp:
    case DrawKeyword::BuildGraph:
    case DrawKeyword::ChartProperty:
      return true;
    default:
      return false;
  }
}

bool IsPrinterWord(BareWord word) {
  switch (word) {
    case BareWord::Vert:
    case BareWord::VertBar:
    case BareWord::NoPrint:
    case BareWord::Print:
    case BareWord::Top:
    case BareWord::NewPage:
    case BareWord::PreviousLine:
    case BareWord::NextLine:
    case BareWord::E:
    case BareWord::T:
    case BareWord::Code39:
    case BareWord::Code32:
    case BareWord::Code128B:
    case BareWord::Ean128:
    case BareWord::Code128C:
    case BareWord::Ean13:
    case BareWord::Ean8:
    case BareWord::TwoOfFiveBarre:
    case BareWord::TwoOfFiveInterleaved:
    case BareWord::TwoOfFiveIndustrial:
    case BareWord::NoBar:
    case BareWord::Pag:
    case BareWord::OfPag:
    case BareWord::PagAux:
    case BareWord::PagAuxR:
    case BareWord::Date:
    case BareWord::Day:
    case BareWord::Month:
    case BareWord::Year:
    case BareWord::Time:
    case BareWord::Hour:
    case BareWord::Minute:
    case BareWord::Second:
      return true;
    default:
      return false;
  }
}

void SetTrim(PrintContext& ctx, std::string_view command, const std::string& value) {
  const std::string v = Upper(value);
  if (v == "N" || v == "0") {
    ctx.Layout.TrimFlag = 'N';
    return;
  }
  if (!(v == "Y" || v == "1" || v.empty()))
    ReportPrintValueError(ctx, kTextWrongValue, kTextTrimValues, command);
  ctx.Layout.TrimFlag = 'Y';
}

void SetAlignment(PrintContext& ctx, std::string_view command, const std::string& value) {
  const std::string v = Upper(value);
  if (v == "R" || v == "C") {
    ctx.Layout.Alignment = v[0];
    return;
  }
  if (!(v == "L" || v.empty()))
    ReportPrintValueError(ctx, kTextWrongValue, kTextAlignmentValues, command);
  ctx.Layout.Alignment = 'L';
}

// B, U and I: Y or 1 on; N, 0 or nothing off; anything else is reported and
// turns the style off.
void SetStyle(PrintContext& ctx, std::string_view command, const std::string& value, bool& style,
              int before, int after) {
  const std::string v = Upper(value);
  if (v == "Y" || v == "1") {
    style = true;
    return;
  }
  if (!(v == "N" || v == "0" || v.empty())) ReportPrintValueError(ctx, before, after, command);
  style = false;
}

// C=n takes colour n of the table, C=r,g,b mixes one. A colour the printer
// cannot take keeps the one in force.
void SetColour(PrintContext& ctx, std::string_view command, const std::string& value) {
  if (const std::optional<int32_t> colour = ColourOfValue(value)) {
    ctx.Printer->ForeColor = *colour;
  } else {
    ShowPrintCommandError(ctx, command);
  }
}

void ApplyKeyCommand(PrintContext& ctx, std::string_view command, int pass) {
  const CommandParts parts = SplitCommand(command);
  std::optional<DrawKeyword> keyword = FindDrawKeyword(parts.key);
  if (!keyword || !IsPrinterKeyword(*keyword)) {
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
    case DrawKeyword::SubsectionHeight:
      KeepTogether(l, NumberFromText(value));
      break;
    case DrawKeyword::Ang:
      SetAngle(l, value);
      break;
    case DrawKeyword::BarWidth:
      if (const double v = NumberFromText(value); v > 0) l.Barcode.BarWidth = v;
      break;
    case DrawKeyword::BarHeight:
      if (const double v = NumberFromText(value); v > 0) l.Barcode.BarHeight = v;
      break;
    case DrawKeyword::Exec:
      // EXEC=a=b runs a: the value stops at a second "=".
      RunExecCommand(ctx, NthField(command, 2, "="), pass);
      break;
    case DrawKeyword::Trim:
      SetTrim(ctx, command, value);
      break;
    case DrawKeyword::Align:
      SetAlignment(ctx, command, value);
      break;
    case DrawKeyword::Bold:
      SetStyle(ctx, command, value, printer.Font.bold, kTextBoldValue, kTextBoldValues);
      break;
    case DrawKeyword::Underline:
      SetStyle(ctx, command, value, printer.Font.underline, kTextUnderlineValue,
               kTextUnderlineValues);
      break;
    case DrawKeyword::Italic:
      SetStyle(ctx, command, value, printer.Font.italic, kTextItalicValue, kTextItalicValues);
      break;
    case DrawKeyword::Font:
    case DrawKeyword::Charset:
    case DrawKeyword::Size:
      // The printer page is drawn at its own size: no zoom.
      if (!ApplyFontCommand(printer.Font, *keyword, value, 1)) ShowPrintCommandError(ctx, command);
      break;
    case DrawKeyword::Colour:
      SetColour(ctx, command, value);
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
    case DrawKeyword::Spacing:
      SetLineSpacing(l, NumberFromText(value));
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
    case DrawKeyword::Xy:
      ApplyPrintDrawingCommand(ctx, *keyword, command, value, pass);
      break;
    case DrawKeyword::Format:
    case DrawKeyword::Upper:
    case DrawKeyword::Lower:
    case DrawKeyword::FirstUp:
      ApplyRunFilterCommand(l, *keyword, value);
      break;
    case DrawKeyword::BuildGraph:
      BuildChart(ctx, value, pass);
      break;
    case DrawKeyword::ChartProperty:
      SetChartProperty(ctx, parts.key, value);
      break;
    default:
      break;
  }
}

// A number word sets CurrentX only; the next run is placed there.
void SetColumn(LayoutState& l, double x) {
  if (std::abs(x) <= kMaxCoordinate) l.CurrentX = x;
}

// Prints a page, date or time word where the printer stands. Where it is not
// printed it still takes the room it takes on paper; in a hidden
// non-printing region that is the room of `measured`.
void PrintWord(PrintContext& ctx, int pass, const std::string& printed, const std::string& measured) {
  LayoutState& l = ctx.Layout;
  Surface& printer = *ctx.Printer;
  if (RegionPrints(l)) {
    if (pass == kPassWholePage || pass == kPassText) {
      printer.FontAngle = 0;
      printer.Print(printed);
    } else {
      printer.CurrentX += printer.TextWidth(printed);
    }
  } else {
    printer.CurrentX += printer.TextWidth(measured);
  }
  l.CurrentX = printer.CurrentX;
}

void PrintNumberWord(PrintContext& ctx, int pass, int64_t n) {
  PrintWord(ctx, pass, PrinterNumberText(n), std::to_string(n));
}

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

std::string PrinterNumberText(int64_t n) { return (n < 0 ? "" : " ") + std::to_string(n) + " "; }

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
  // Position words: "0" exactly, a number above 0, or a column expression.
  // "00", "-5" and "+0" are no positions.
  if (word == "0") {
    l.CurrentX = 0;
    return;
  }
  if (const double x = NumberFromText(word); x > 0) {
    SetColumn(l, x);
    return;
  }
  if (!word.empty() && word.front() == '$') {
    SetColumn(l, NumberFromText(EvaluateColumnExpression(word, ctx.Variables, ctx.ErrorBoxes())));
    return;
  }

  const std::optional<BareWord> bare = FindBareWord(Upper(std::string(word)));
  if (!bare || !IsPrinterWord(*bare)) {
    ReportUnknownPrintCommand(ctx, word);
    return;
  }
  Surface& printer = *ctx.Printer;
  BarcodeFields& barcode = l.Barcode;
  const PageNumbering& pages = ctx.Pages;
  switch (*bare) {
    case BareWord::Vert: barcode.TextAngle = 90; break;
    case BareWord::VertBar: barcode.TextAngle = 180; break;
    case BareWord::NoPrint: l.PrintRegion = 0; break;
    case BareWord::Print: l.PrintRegion = 1; break;
    case BareWord::Top:
      l.CurrentY = 0;
      printer.CurrentY = 0;
      break;
    case BareWord::NewPage: l.CurrentY = kPageFullY; break;
    case BareWord::PreviousLine: LineStep(ctx, false); break;
    case BareWord::NextLine: LineStep(ctx, true); break;
    case BareWord::E:
    case BareWord::T:
      break;
    case BareWord::Code39:
    case BareWord::Code32:
    case BareWord::Code128B:
    case BareWord::Ean128:
    case BareWord::Code128C:
    case BareWord::Ean13:
    case BareWord::Ean8:
    case BareWord::TwoOfFiveBarre:
    case BareWord::TwoOfFiveInterleaved:
    case BareWord::TwoOfFiveIndustrial:
    case BareWord::NoBar:
      ApplyBarcodeWord(barcode, *bare);
      break;
    case BareWord::Pag: PrintNumberWord(ctx, pass, pages.CurrentPage); break;
    case BareWord::OfPag:
      if (pages.PageCount) {
        PrintNumberWord(ctx, pass, *pages.PageCount);
      } else {
        PrintWord(ctx, pass, pages.PageCountText(), pages.PageCountText());
      }
      break;
    case BareWord::PagAux:
      PrintNumberWord(ctx, pass, static_cast<int64_t>(pages.CurrentPage) + pages.PageOffset);
      break;
    case BareWord::PagAuxR:
      PrintNumberWord(ctx, pass, static_cast<int64_t>(pages.CurrentPage) + pages.RangePageOffset);
      break;
    case BareWord::Date:
    case BareWord::Time:
    case BareWord::Day:
    case BareWord::Month:
    case BareWord::Year:
    case BareWord::Hour:
    case BareWord::Minute:
    case BareWord::Second: {
      const std::string text = DateWordText(*bare, *ctx.Time).value_or("");
      PrintWord(ctx, pass, text, text);
      break;
    }
    default:
      break;
  }
}

}  // namespace kex
