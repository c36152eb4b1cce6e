#pragma once
// Commands by which a report drives the viewer: LINK makes the next text
// run clickable, EXEC runs a viewer command while the page is drawn (once,
// or every time), POSTSHOW queues one for after the page is shown. Their
// values are the whole rest of the command, "=" included.
#include <string>

#include "interp/InterpreterContext.h"

namespace kex {

// LINK=target: the next text run drawn becomes a link to the target, as
// written.
void ApplyLinkCommand(InterpreterContext& ctx, const std::string& value);

// EXEC=target[,mode[,place]]: mode ONCE (default) runs a target only if no
// EXEC has run it before in this run, ALWAYS every time; the window acts on
// place VIEWER (its default) and BOTH, paper on PRINT (its default) and
// BOTH, and reads the value only up to a second "=". Nothing happens unless
// ExecArmed is 1. While a pass runs the target waits in PendingExecs.
void ApplyExecCommand(InterpreterContext& ctx, const std::string& value);

// POSTSHOW=command: queued, as written, for after the page is shown;
// dropped when the queue is full.
void QueuePostShow(InterpreterContext& ctx, const std::string& value);

// After a page has been drawn and shown: first the EXEC targets that waited
// for the pass, then the POSTSHOW queue in slot order, each through the
// host's RunViewerCommand. A command may itself show a page, whose display
// runs what is still queued; every slot is emptied before its command runs,
// so nothing runs twice, and the queue is empty at the end.
void RunQueuedViewerCommands(InterpreterContext& ctx);

}  // namespace kex
