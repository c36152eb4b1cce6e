#pragma once
// The measure pass: one report line laid out without drawing.
#include "interp/InterpreterContext.h"

namespace kex {

// Moves Layout.CurrentY by the layout commands of Layout.CurrentLine, records
// page labels, section headings and find hits; draws nothing.
void MeasureReportLine(InterpreterContext& ctx);

}  // namespace kex
