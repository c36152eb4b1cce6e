#include "interp/FormatMask.h"

namespace kex {

std::optional<std::string> FormatWithMask(std::string_view text, std::string_view mask) {
  return std::nullopt;
}

}  // namespace kex
