#pragma once
// The work files of a shown report: its expanded copy and the copies made
// beside it. A reload gives them up; a program of ours started on one of
// them (a print) may still be reading it, so such a file goes only when the
// last of those programs has ended; so do the folders a pack was taken out
// into.
#include <string>

namespace kex {

// Names of the copies beside the expanded copy: `expanded` + suffix.
constexpr const char* kSettingsCopySuffix = "$";
constexpr const char* kStrippedCopySuffix = "wm";
constexpr const char* kAnnotatedCopySuffix = "wm2";

// `path` is read by a program started on it until ReleaseWorkFile.
void HoldWorkFile(const std::string& path);
void ReleaseWorkFile(const std::string& path);
// Nothing of the viewer uses `path` any more: deleted now, or when the last
// program holding it is done.
void DiscardWorkFile(const std::string& path);
// DiscardWorkFile for an expanded copy and every copy made beside it.
void DiscardReportCopies(const std::string& expanded);
// A folder a pack was taken out into, with all it holds: deleted now, or
// when no program of ours holds a work file any more (a print reads the
// report's pictures from there).
void DiscardWorkFolder(const std::string& folder);

}  // namespace kex
