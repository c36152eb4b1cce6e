/*
 * Shift does the work for both directions: ScrambleText subtracts the key's digits and
 * UnscrambleText adds them.
 */
#include "common/Shift.h"

#include <stdexcept>

namespace kex {
namespace {
std::string Shift(std::string_view text, std::string_view key, int direction) {
  if (key.empty()) key = kDefaultShiftKey;
  if (key.size() > kMaxShiftKeyLength) throw std::out_of_range("shift key longer than 20 characters");
  int digits[kMaxShiftKeyLength];
  // A character that is no digit shifts by 0 but keeps its turn in the key.
  for (size_t i = 0; i < key.size(); ++i)
    digits[i] = (key[i] >= '0' && key[i] <= '9') ? key[i] - '0' : 0;
  std::string out;
  out.reserve(text.size());
  size_t k = 0;
  for (char ch : text) {
    int d = digits[k];
    // Moves on for a blank too, so the digit depends on position alone: with key "12", "A B"
    // scrambles to "@ A".
    k = (k + 1) % key.size();
    if (ch == ' ') {
      out += ' ';
      continue;
    }
    // Without the cast, bytes above 127 could count as negative and be refused.
    int code = static_cast<unsigned char>(ch) + direction * d;
    if (code < 0 || code > 255) throw std::invalid_argument("shifted character out of range");
    out += static_cast<char>(code);
  }
  return out;
}
}  // namespace

std::string ScrambleText(std::string_view text, std::string_view key) { return Shift(text, key, -1); }
std::string UnscrambleText(std::string_view text, std::string_view key) { return Shift(text, key, +1); }

std::string RotateKeyLeft(std::string_view key) {
  if (key.empty()) return {};
  return std::string(key.substr(1)) + key[0];
}

}  // namespace kex
