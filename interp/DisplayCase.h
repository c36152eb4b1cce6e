#pragma once
// Letter case of Windows-1252 text as a reader sees it: accented letters
// change case too (the ASCII-only Upper/Lower serve keywords).
#include <string>
#include <string_view>

namespace kex {

char DisplayUpperChar(char c);
std::string DisplayUpper(std::string text);
std::string DisplayLower(std::string text);
// A capital at the start and after every blank or ".", small letters elsewhere.
std::string DisplayProperCase(std::string text);

}  // namespace kex
