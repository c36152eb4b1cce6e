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
// any case; each code is read once, so one code shows one moment.
void ReplaceFieldCodes(std::string& run, const PageNumbering& pages, Clock& clock);

// The run as it is to be drawn. Reads the mask and case flags of `layout`,
// the page numbering and the clock; changes nothing.
std::string ApplyRunFilters(std::string run, const LayoutState& layout, const PageNumbering& pages,
                            Clock& clock);
std::string ApplyRunFilters(InterpreterContext& ctx, std::string run);

}  // namespace kex
