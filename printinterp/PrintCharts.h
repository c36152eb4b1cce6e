#pragma once
// Charts on the printer: GRAPH_ commands set the chart's properties one by
// one, BUILDGRAPH=x,y draws the chart of the properties set so far with its
// top-left corner there. The chart itself is drawn by the chart the hooks
// give, straight onto the printer, with the text layer.
#include <optional>
#include <string>
#include <string_view>

#include "printinterp/PrintContext.h"

namespace kex {

// GRAPH_ key: hands the value, in the form the key passes it (the screen
// interpreter's FormOfChartKey), to the chart hook.
void SetChartProperty(PrintContext& ctx, const std::string& upperKey, std::string_view value);

// BUILDGRAPH: `value` is "x,y"; an x beginning with "$" names a report
// variable. An x or y of 0 (or none) is the printer's current position.
void BuildChart(PrintContext& ctx, std::string_view value, int pass);

}  // namespace kex
