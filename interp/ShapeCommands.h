#pragma once
// Lines, boxes and circles of the draw pass: LINE, XYLINE, ANYLINE, BOX,
// BOXF, CIRCLE and CIRC, in page twips scaled by the zoom, with the fore
// colour and pen width in force.
#include <string_view>

#include "interp/DrawCommand.h"
#include "interp/InterpreterContext.h"

namespace kex {

// Field n (from 1) of `value` cut at ","; empty when there are fewer.
std::string_view CommaField(std::string_view value, int n);

// Carries out one shape command; `value` is the text between its first and
// second "=".
void ApplyShapeCommand(InterpreterContext& ctx, DrawKeyword keyword, std::string_view command,
                       std::string_view value);

}  // namespace kex
