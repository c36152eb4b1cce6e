#include "interp/LinkCommands.h"

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ShapeCommands.h"

namespace kex {

void ApplyLinkCommand(InterpreterContext& ctx, const std::string& value) {
  LayoutState& l = ctx.Layout;
  l.LinkTarget = value;
  if (l.LinkCounter < INT32_MAX) ++l.LinkCounter;
  l.LinkPending = 1;
}

void ApplyExecCommand(InterpreterContext& ctx, const std::string& value) {
  if (ctx.ExecArmed != 1) return;
  // Paper runs what is meant for printing, up to a second "=" as printing
  // reads its commands; the window viewer commands, which hold "=".
  const std::string_view fields = ctx.Paper ? std::string_view(value).substr(0, value.find('=')) : value;
  const std::string_view here = ctx.Paper ? "PRINT" : "VIEWER";
  // Fields are not trimmed: "EXEC=x, ALWAYS" names no mode and does nothing.
  const std::string target(CommaField(fields, 1));
  std::string mode = Upper(std::string(CommaField(fields, 2)));
  std::string place = Upper(std::string(CommaField(fields, 3)));
  if (mode.empty()) mode = "ONCE";
  if (place.empty()) place = here;
  // An empty target names nothing to run.
  if (target.empty()) return;
  const bool seen = ctx.ExecOnceList.Holds(target);
  const bool runs = mode == "ALWAYS" || (mode == "ONCE" && !seen);
  if (!runs || (place != here && place != "BOTH")) return;
  if (ctx.Layout.PassActive) {
    if (ctx.PendingExecs.size() < kMaxPendingExecs) ctx.PendingExecs.push_back(target);
  } else {
    ctx.Host->RunViewerCommand(target);
  }
  // Remembered also when run with ALWAYS, so a later ONCE leaves it; a full
  // list remembers no more, and new ONCE targets then run every time.
  if (!seen) ctx.ExecOnceList.Add(target);
}

void QueuePostShow(InterpreterContext& ctx, const std::string& value) {
  // An empty command would only take a slot that reads as free.
  if (!value.empty()) ctx.PostShowQueue.Add(value);
}

void RunQueuedViewerCommands(InterpreterContext& ctx) {
  // Taken out first: a target may show a page, which queues anew.
  std::vector<std::string> execs;
  execs.swap(ctx.PendingExecs);
  for (const std::string& target : execs) ctx.Host->RunViewerCommand(target);

  TextSlotList& queue = ctx.PostShowQueue;
  for (int i = 1; i <= TextSlotList::kSlots; ++i) {
    std::string& slot = queue.Slots[static_cast<size_t>(i)];
    if (slot.empty()) continue;
    const std::string command = std::move(slot);
    slot.clear();
    ctx.Host->RunViewerCommand(command);
  }
  queue.Clear();
}

}  // namespace kex
