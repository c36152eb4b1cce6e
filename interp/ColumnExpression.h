#pragma once
// Positions and sizes may name a report variable: "$COL", or "$COL + 120"
// with one of + - * / and a number.
#include <string>
#include <string_view>

#include "interp/InterpreterContext.h"

namespace kex {

// The argument's value as text: its own number when that is not 0, else the
// value of the variable it names (slots 1..100), else the variable's value
// combined with the number; "" when nothing was found. Unknown names and
// operators are reported through the error box; the caller reads the
// result as a number.
std::string EvaluateColumnExpression(std::string_view argument, const ReportVariables& variables,
                                     const ReportErrorBoxes& boxes);
std::string EvaluateColumnExpression(InterpreterContext& ctx, std::string_view argument);

// A field of a position: one beginning with "$" is a column expression,
// any other stands for itself.
std::string ColumnFieldText(std::string_view field, const ReportVariables& variables,
                            const ReportErrorBoxes& boxes);

}  // namespace kex
