#pragma once
// How the fields of a mark's commands are read, and how a value is spelled
// so that it reads back as it was where the report's close delimiter would
// cut its plain spelling (a digit, a sign, a letter of a command's word).
// The plain spelling is written wherever it reads back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kex {

// An empty field or a plain 0 stands for where the pass is; a signed zero,
// as the writer puts a mark that stands at 0, is the position 0 itself.
bool MeansCurrentPosition(std::string_view field);

// A whole 32-bit number from a value; none for one beyond that range.
std::optional<int32_t> WholeValue(double value);
// A whole 32-bit number from a text that is a number as a whole.
std::optional<int32_t> WholeFieldValue(std::string_view text);

// Whether a field may hold `c` in a command closed by `close`: the close
// delimiter ends the block, ";" the command, "," the field, "=" the value.
bool FieldMayHold(char c, char close);

// The first spelling of a number near `value` (its plain integer first,
// then signed, in tenths, with an exponent, in hexadecimal and octal) that
// a field may hold under `close` and that `readsAs` takes for the value
// meant; none when no spelling does.
std::optional<std::string> SpelledNumber(double value, char close,
                                         const std::function<bool(const std::string&)>& readsAs);

// A command's word (the reader takes words in any case) with each letter
// that is the close delimiter in the other case; none when a byte stays
// one a field may not hold.
std::optional<std::string> SpelledWord(std::string_view word, char close);

}  // namespace kex
