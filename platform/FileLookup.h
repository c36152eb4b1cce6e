#pragma once
// File names the reports and settings write in one letter case are found in
// any case: the exact name first, then a case-insensitive match, component by
// component. Backslashes written in report text count as separators.
#include <string>

namespace kex {

// "\" becomes "/"; nothing else changes.
std::string ToLocalSeparators(std::string path);

// The existing path that matches `path` ignoring letter case, or `path`
// itself (with "/" separators) when nothing matches.
std::string FindFileAnyCase(const std::string& path);

}  // namespace kex
