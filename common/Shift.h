#pragma once
// The digit-key character shift: every non-blank character moves down
// (Scramble) or up (Unscramble) by the key's digits in turn. Light
// obfuscation for the language file, pack headers and connection files;
// it protects nothing.
#include <string>
#include <string_view>

namespace kex {

constexpr size_t kMaxShiftKeyLength = 20;
// Used when the key given is empty.
constexpr std::string_view kDefaultShiftKey = "33";

// Throws std::out_of_range for a key over 20 characters and
// std::invalid_argument when a shifted code leaves 0..255.
std::string ScrambleText(std::string_view text, std::string_view key);
std::string UnscrambleText(std::string_view text, std::string_view key);

// The key rotated left by one digit: the first digit moves to the end.
std::string RotateKeyLeft(std::string_view key);

}  // namespace kex
