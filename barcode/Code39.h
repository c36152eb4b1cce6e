#pragma once
// The Code 39 character table, shared by the Code 39 drawer and the module
// encoder (Code 39 and Code 32).
#include <string>
#include <string_view>

namespace kex {

// Nine elements of a character, bars and spaces alternating from a bar:
// "3" narrow bar, "4" wide bar, "1" narrow space, "2" wide space.
// Accepts the 43 data characters, "*" (start/stop) and "#", which is the
// start/stop pattern followed by one more narrow space (ten elements).
// Lower-case letters take the pattern of their capital. Empty when the
// character has no pattern.
std::string_view Code39DrawPattern(unsigned char c);

// Whether a symbol may carry `c` between its start and stop: the 43 data
// characters and small letters. "*" and "#" are the start/stop pattern,
// which inside a symbol ends it for every scanner.
bool Code39CarriesCharacter(unsigned char c);

// The same table in width symbols for the 43 data characters only
// ("1" narrow bar, "3" wide bar, "A" narrow space, "C" wide space); empty for
// any other character, lower case and "*" included.
std::string Code39WidthSymbols(unsigned char c);

// Width symbols of the start/stop character "*".
inline constexpr std::string_view kCode39StartStopWidths = "1C1A3A3A1";

}  // namespace kex
