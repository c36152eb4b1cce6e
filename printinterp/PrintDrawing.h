#pragma once
// The drawing commands of the printer: PIC, TAB, CIRCLE, CIRC, BOX, BOXF,
// LINE, XYLINE and ANYLINE (XY is read as on the screen). Pictures and filled
// boxes belong to the background layer, lines, outline boxes and circles to
// the text layer; TAB draws nothing and acts in every pass. A command whose
// drawing is left to another pass still moves the positions as the drawing
// would, so every layer of a page lays out alike.
#include <optional>
#include <string>
#include <string_view>

#include "interp/DrawCommand.h"
#include "printinterp/PrintContext.h"

namespace kex {

// Carries out one drawing command; `value` is the text between its first and
// second "=".
void ApplyPrintDrawingCommand(PrintContext& ctx, DrawKeyword keyword, std::string_view command,
                              std::string_view value, int pass);

// The file a picture command names, as it is to be read: a name without a
// folder is looked for in the current folder, the program folder and the
// picture folder, in that order; a web address gives its local copy through
// the hooks. nullopt when there is nothing to read.
std::optional<std::string> ResolvePictureFile(PrintContext& ctx, const std::string& file);

}  // namespace kex
