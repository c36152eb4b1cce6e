// Display-format masks: the mask up to the first zero byte, the text after.
#include <cstdint>
#include <string_view>

#include "interp/FormatMask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string_view mask = input.substr(0, cut);
  const std::string_view text = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  kex::FormatWithMask(text, mask);
  kex::FormatWithMask(mask, text);
  return 0;
}
