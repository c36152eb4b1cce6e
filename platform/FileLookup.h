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

// Opens the regular file at `relative` beneath `folder` for reading, never
// following a symbolic link on the way from `folder` (which may itself be
// reached through links) and never opening anything but a regular file.
// Components are found in any letter case as above; "." and ".." are walked
// as they are. The descriptor, or -1 with errno set (ELOOP for a link, EPERM
// for something that is not a regular file).
int OpenRegularFileWithoutLinks(const std::string& folder, const std::string& relative);

}  // namespace kex
