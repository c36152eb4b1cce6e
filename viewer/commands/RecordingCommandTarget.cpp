/*
 * Holds the recording methods that do more than add a fixed line: they update the state, run a
 * test's hook or format numbers and flags. Flags are written as 1 or 0, and tests compare these
 * texts, so changing the wording changes what they must expect.
 */
#include "viewer/commands/RecordingCommandTarget.h"

#include "common/Numbers.h"

namespace kex {

const char* BarName(ViewerBar bar) {
  switch (bar) {
    case ViewerBar::StatusBar: return "StatusBar";
    case ViewerBar::ScrollBars: return "ScrollBars";
    case ViewerBar::Toolbars: return "Toolbars";
    case ViewerBar::AddressBar: return "AddressBar";
    case ViewerBar::SectionBar: return "SectionBar";
    case ViewerBar::TemplateBar: return "TemplateBar";
  }
  // Reached only by a value outside the enumeration; the switch has no default, so a compiler can
  // warn when a new bar lacks a name.
  return "?";
}

void RecordingCommandTarget::RepaintPage() {
  // Recorded before the hook runs, so actions the hook causes follow this line in Calls.
  Record("RepaintPage");
  if (OnRepaint) OnRepaint();
}

void RecordingCommandTarget::SetZoomFactor(double factor) {
  Zoom = factor;
  Record("SetZoomFactor " + NumberToText(factor));
}

void RecordingCommandTarget::SetPageTop(double top) {
  Top = top;
  Record("SetPageTop " + NumberToText(top));
}

void RecordingCommandTarget::SetVScrollStep(double step) {
  Record("SetVScrollStep " + NumberToText(step));
}

void RecordingCommandTarget::Find(const FindRequest& r) {
  Record("Find [" + r.Text + "] case " + (r.MatchCase ? "1" : "0") + " start " +
         (r.FromStart ? "1" : "0"));
}

bool RecordingCommandTarget::WriteAnnotatedReport(const std::string& destination,
                                                  const std::string& folder, bool pack) {
  Record("WriteAnnotatedReport [" + destination + "] [" + folder + "] " + (pack ? "1" : "0"));
  // Only a packed write that succeeds clears the flag. The copy that FileWithShownMarks asks for
  // is not packed, so the marks still count as changed after it.
  if (WriteSucceeds && pack) Changed = false;
  return WriteSucceeds;
}

void RecordingCommandTarget::ShowPrintDialog(PrintOptions& options) {
  Record("ShowPrintDialog");
  if (PrintDialog) PrintDialog(options);
}

void RecordingCommandTarget::SetToolbar1ButtonVisible(int position, bool visible) {
  Record("SetToolbar1ButtonVisible " + std::to_string(position) + (visible ? " 1" : " 0"));
}

void RecordingCommandTarget::SetMenuEntryVisible(const std::string& name, bool visible) {
  Record("SetMenuEntryVisible " + name + (visible ? " 1" : " 0"));
}

void RecordingCommandTarget::SetBarVisible(ViewerBar bar, bool visible) {
  Record(std::string("SetBarVisible ") + BarName(bar) + (visible ? " 1" : " 0"));
}

int32_t RecordingCommandTarget::BarOwnHeight(ViewerBar bar) const {
  // A bar without an entry, such as StatusBar by default, has height 0.
  auto it = OwnHeights.find(bar);
  return it == OwnHeights.end() ? 0 : it->second;
}

bool RecordingCommandTarget::ExitViewer() {
  Record("ExitViewer");
  // A refused exit is recorded as well, but leaves Ending as it was.
  if (ExitAccepted) Ending = true;
  return ExitAccepted;
}

}  // namespace kex
