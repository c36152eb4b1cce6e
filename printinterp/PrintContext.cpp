/*
 * Keeps the state that printing carries between commands, passes and jobs, and reports commands
 * that cannot be carried out. A job begins with ResetForPrintJob; a page printed in layers pairs
 * TakeLayerState with RestoreLayerState around its passes, while DrawsInLayer decides in each pass
 * whether a step puts anything on paper. The EXEC list is separate from all of these: neither the
 * reset nor the restore touches it.
 */
#include "printinterp/PrintContext.h"

#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "interp/ReportErrors.h"
#include "platform/MessageBoxes.h"

namespace kex {

// Since a free slot equals the empty target, an EXEC without a target counts as already run until
// the list is full.
bool ExecOnceList::Contains(std::string_view target) const {
  for (int i = 1; i <= kExecOnceSlots; ++i)
    if (Slots[static_cast<size_t>(i)] == target) return true;
  return false;
}

// Duplicates are not checked here, so callers ask Contains first. Once all 250 slots are taken, a
// new target is not recorded and a ONCE command for it runs again.
void ExecOnceList::Remember(const std::string& target) {
  for (int i = 1; i <= kExecOnceSlots; ++i) {
    std::string& slot = Slots[static_cast<size_t>(i)];
    if (slot.empty()) {
      slot = target;
      return;
    }
  }
}

// Nothing is copied: the objects passed in must outlive the context.
PrintContext::PrintContext(Surface& printer, LayoutState& layout, PageNumbering& pages,
                           const ReportVariables& variables, MessageBoxes& boxes,
                           const LanguageTable& language, Clock& clock, PrintHooks& hooks)
    : Printer(&printer), Boxes(&boxes), Language(&language), Time(&clock), Hooks(&hooks),
      Layout(layout), Pages(pages), Variables(variables) {}

bool DrawsInLayer(const PrintContext& ctx, int pass, int layer) {
  return (pass == kPassWholePage || pass == layer) && RegionPrints(ctx.Layout);
}

void ResetForPrintJob(PrintContext& ctx) {
  LayoutState& l = ctx.Layout;
  l.PrintRegion = 1;
  l.Barcode.BarcodeMode = kBarcodeNone;
  l.Barcode.BarHeight = 0;
  l.Barcode.TextAngle = 0;
  l.FormatMask.clear();
  l.UpperFlag = "N";
  l.LowerFlag = "N";
  l.FirstUpFlag = "N";
  l.CommandBlockText.clear();
  l.TrimFlag = 'Y';
  l.Alignment = 'L';
  l.CurrentX = 0;
  l.CurrentY = 0;
  l.FooterTop = 0;
}

PrintLayerState TakeLayerState(const PrintContext& ctx) {
  const Surface& printer = *ctx.Printer;
  return {ctx.Layout, printer.Font, printer.ForeColor, printer.DrawWidth, printer.Style,
          printer.FontTransparent};
}

void RestoreLayerState(PrintContext& ctx, const PrintLayerState& state) {
  Surface& printer = *ctx.Printer;
  // Layout is a reference, so this overwrites the caller's layout rather than pointing the context
  // at the saved one. The printer's CurrentX and CurrentY are not part of the saved state.
  ctx.Layout = state.Layout;
  printer.Font = state.Font;
  printer.ForeColor = state.ForeColor;
  printer.DrawWidth = state.DrawWidth;
  printer.Style = state.Style;
  printer.FontTransparent = state.FontTransparent;
}

void ReportUnknownPrintCommand(PrintContext& ctx, std::string_view command) {
  ReportUnknownCommand(ctx.ErrorBoxes(), command);
}

void ShowPrintCommandError(PrintContext& ctx, std::string_view command) {
  const LanguageTable& language = *ctx.Language;
  // ShowInterpreterErrors is not consulted here, unlike in the reports that go through ErrorBoxes.
  ctx.Boxes->Show(std::string(command) + ": " + language(kTextCommandRefused),
                  language(kTextBoxTitle), BoxIcon::Exclamation, BoxButtons::Ok);
}

}  // namespace kex
