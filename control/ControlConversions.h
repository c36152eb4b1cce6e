#pragma once
// The converters as the control uses them: without the viewer's template
// bar, printer measurements or error boxes for report values.
#include "convert/ConversionContext.h"

namespace kex {

struct ControlProcess;

class ControlConversions {
 public:
  explicit ControlConversions(ControlProcess& process);
  ConversionContext& Context() { return ctx_; }

 private:
  ConversionUi ui_;
  // Report value errors are never shown by the library.
  char showInterpreterErrors_ = 'N';
  ConversionContext ctx_;
};

}  // namespace kex
