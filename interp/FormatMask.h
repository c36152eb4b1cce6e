#pragma once
// Display-format masks of the FORMAT / MASK commands: number masks (digit
// places, decimal point, thousands separator, percent, exponent, sections
// for positive;negative;zero;empty), date and time masks, named formats and
// text masks. Weeks start on Sunday; week 1 is the week of 1 January.
#include <optional>
#include <string>
#include <string_view>

namespace kex {

// `text` formatted with `mask`; nullopt when the mask cannot be applied
// (the caller then keeps the text as it was).
std::optional<std::string> FormatWithMask(std::string_view text, std::string_view mask);

}  // namespace kex
