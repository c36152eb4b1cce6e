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

// How a chart key passes its value on.
enum class ChartValueForm {
  AsWritten,
  Trimmed,       // without blanks at both ends
  UpperTrimmed,  // also in capitals
  Number,        // the value's leading number
};

// The form of one of the 66 chart keys (upper-cased); nullopt for any other key.
std::optional<ChartValueForm> ChartKeyValueForm(std::string_view upperKey);

// GRAPH_ key: hands the value, in the key's form, to the chart hook.
void SetChartProperty(PrintContext& ctx, const std::string& upperKey, std::string_view value);

// BUILDGRAPH: `value` is "x,y"; an x beginning with "$" names a report
// variable. An x or y of 0 (or none) is the printer's current position.
void BuildChart(PrintContext& ctx, std::string_view value, int pass);

}  // namespace kex
