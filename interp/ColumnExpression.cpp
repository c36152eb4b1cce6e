/*
 * Turns a position field into text holding a number, either the field's own or one worked out from
 * a report variable. ColumnFieldText sends fields that begin with "$" to EvaluateColumnExpression,
 * which looks the name up with FindColumnVariable and applies one operator if there is one. Errors
 * go to the error box while the function still returns a string, so the caller gets text in either
 * case.
 */
#include "interp/ColumnExpression.h"

#include <cmath>
#include <vector>

#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "interp/ReportErrors.h"

namespace kex {

namespace {

// Names are compared byte for byte, with the "$" if there is one; callers pass an upper-cased
// name. The pointer leads into `variables` and is good only as long as that object is.
const ReportVariable* FindColumnVariable(const ReportVariables& variables, const std::string& name) {
  for (int i = 1; i <= kColumnVariableSlots; ++i) {
    const ReportVariable& slot = variables.Slots[static_cast<size_t>(i)];
    // A free slot names nothing, so an empty name is never found.
    if (!slot.Name.empty() && slot.Name == name) return &slot;
  }
  return nullptr;
}

}  // namespace

std::string EvaluateColumnExpression(std::string_view argument, const ReportVariables& variables,
                                     const ReportErrorBoxes& boxes) {
  double own = NumberFromText(TrimBlanks(argument));
  if (own != 0) return NumberToText(own);

  // Fields at single blanks, empty ones kept: only one field or three count.
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t blank = argument.find(' ', start);
    fields.push_back(argument.substr(start, blank == std::string_view::npos ? blank : blank - start));
    // Four fields already rule out both accepted forms, so the search stops there. Two blanks in a
    // row count: "$COL  + 5" gives "$COL", "", "+" and "5" and ends as an unknown column.
    if (blank == std::string_view::npos || fields.size() > 3) break;
    start = blank + 1;
  }

  std::string result;
  bool found = false;
  if (fields.size() == 1) {
    if (const ReportVariable* v = FindColumnVariable(variables, Upper(std::string(argument)))) {
      found = true;
      result = v->Value;
    }
  } else if (fields.size() == 3) {
    const ReportVariable* v = FindColumnVariable(variables, Upper(std::string(fields[0])));
    found = v != nullptr;
    // An unknown name counts as 0: "$X + 120" still gives 120, and the name is reported at the
    // end.
    double value = v ? NumberFromText(v->Value) : 0;
    double number = NumberFromText(fields[2]);
    std::string_view op = fields[1];
    std::optional<double> calculated;
    if (op == "+") {
      calculated = value + number;
    } else if (op == "-") {
      calculated = value - number;
    } else if (op == "*") {
      calculated = value * number;
    } else if (op == "/") {
      if (number != 0) calculated = value / number;
    } else {
      ShowReportError(boxes, kErrorSpecifyingColumn);
    }
    // A division by zero or an overflow gives no position at all.
    if (calculated && std::isfinite(*calculated)) result = NumberToText(*calculated);
  }
  if (!found) ShowReportError(boxes, EntryWithName(boxes.Language(kTextUnknownColumn), argument));
  return result;
}

std::string EvaluateColumnExpression(InterpreterContext& ctx, std::string_view argument) {
  return EvaluateColumnExpression(argument, ctx.Variables, ctx.ErrorBoxes());
}

std::string ColumnFieldText(std::string_view field, const ReportVariables& variables,
                            const ReportErrorBoxes& boxes) {
  if (!field.empty() && field.front() == '$') return EvaluateColumnExpression(field, variables, boxes);
  return std::string(field);
}

}  // namespace kex
