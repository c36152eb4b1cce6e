#pragma once
// What happens to a text run before it is measured and drawn: the display
// mask, one case filter, and the @@ field codes for page numbers, dates and
// times.
#include <string>

#include "interp/InterpreterContext.h"

namespace kex {

// Field codes in the order they are replaced; a longer code comes before
// its prefixes ("@@pagaux_r", "@@pagaux", "@@page", "@@pag").
enum class FieldCode {
  OfPag, PagAuxR, PagAux, Page, Pag, Date, Day, Month, Year, Time, Hour, Minute, Second
};

// Every field code in `run` replaced by its value, letters of the codes in
// any case, read in code page `codePage`; each code is read once, so one
// code shows one moment.
void ReplaceFieldCodes(std::string& run, const PageNumbering& pages, Clock& clock, int codePage);

// The run as it is to be drawn with a font of character set `charset`,
// whose code page the run's bytes and the dates put in are read in. Reads
// the mask and case flags of `layout`, the page numbering and the clock;
// changes nothing.
std::string ApplyRunFilters(std::string run, const LayoutState& layout, const PageNumbering& pages,
                            Clock& clock, int charset);
// With the character set of the page's font.
std::string ApplyRunFilters(InterpreterContext& ctx, std::string run);

}  // namespace kex
