#pragma once
// The converters as the control uses them: without the viewer's template
// bar, printer measurements or error boxes for report values.
#include <string>

#include "convert/ConversionContext.h"

namespace kex {

struct ControlProcess;
struct ReportWorkCopy;

class ControlConversions {
 public:
  // A table that cannot be loaded is told naming `shown`, the file the
  // call converts.
  ControlConversions(ControlProcess& process, const std::string& shown);
  ConversionContext& Context() { return ctx_; }

 private:
  ConversionUi ui_;
  // Report value errors are never shown by the library.
  char showInterpreterErrors_ = 'N';
  ConversionContext ctx_;
};

// The work copy of the report `local` read through the table its
// CONVERSION line names, as the window reads it, for a print and a pack
// alike: the copy then names no table, so it reads the same wherever it
// goes. A table that cannot be loaded or fetched leaves the copy as it is
// and is said to the host, naming NoteReport. False with `error` set when
// the copy cannot be converted. `tableUsed`: the table's file, which the
// call may not write over.
bool ConvertControlCopy(ControlProcess& process, ReportWorkCopy& copy, const std::string& local, std::string& error,
                        std::string* tableUsed = nullptr);

// What the box of a listing without a line says, naming it as `shown`; ""
// when `listing` has lines or cannot be read.
std::string EmptyListingText(ControlProcess& process, const std::string& listing, const std::string& shown);

}  // namespace kex
