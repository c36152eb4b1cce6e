#pragma once
// The converters as the control uses them: without the viewer's template
// bar, printer measurements or error boxes for report values.
#include <string>

#include "convert/ConversionContext.h"

namespace kex {

struct ControlProcess;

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

// What the box of a listing without a line says, naming it as `shown`; ""
// when `listing` has lines or cannot be read.
std::string EmptyListingText(ControlProcess& process, const std::string& listing, const std::string& shown);

}  // namespace kex
