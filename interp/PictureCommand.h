#pragma once
// PIC=file[,x[,y[,width[,height[,link]]]]]: a picture file drawn on the page,
// at the pen position or a given one, at its own size or stretched, maybe
// carrying a link over its rectangle. The file is a path, absolute or
// relative to the report, or a web address fetched into the cache first.
#include <string>

#include "interp/InterpreterContext.h"

namespace kex {

// Carries out PIC with `value`, the text between the command's first and
// second "=". A picture that cannot be found, fetched or read is left out
// without a message.
void DrawPictureCommand(InterpreterContext& ctx, const std::string& value);

// Where the picture named `file` is looked for: a relative name in the
// origin's picture folder, else beside the report address, else beside the
// file shown; a web address (or a host-like name) in the cache, through the
// host. Names that stay relative are returned as they are.
std::string LocatePicture(InterpreterContext& ctx, const ReportOrigin& origin, std::string file);

}  // namespace kex
