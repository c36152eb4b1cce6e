#pragma once
// Opening files that come from outside (reports, includes, templates, data
// files, settings, archives) for reading. Only a regular file is read: a
// FIFO, device or folder named by a report would stall the load or never
// end, so it is refused before a byte is read. The open itself never blocks.
#include <cstdint>
#include <string>

namespace kex {

// The one size cap of an input file, and of an entry unpacked from an
// archive, in bytes.
constexpr int64_t kMaxInputFileBytes = int64_t(512) << 20;  // 512 MiB
// No cap: a report's own file, and the work copies made of it, open at any
// size the disk holds (the line store reads their lines from disk). The cap
// stays where input may grow without the user's say: what includes pull
// in, archive entries, downloads.
constexpr int64_t kAnySize = INT64_MAX;

// A descriptor open for reading on the regular file at `path` (taken as it
// is written), or -1 with `error` naming the file and the cause. `size` gets
// the file's size. A file larger than `maxBytes` is refused.
int OpenInputFile(const std::string& path, int64_t* size = nullptr, std::string* error = nullptr,
                  int64_t maxBytes = kMaxInputFileBytes);

// The same for the file FindFileAnyCase(path) names.
int OpenInputFileAnyCase(const std::string& path, int64_t* size = nullptr, std::string* error = nullptr,
                         int64_t maxBytes = kMaxInputFileBytes);

// Why the file FindFileAnyCase(path) names cannot be read as an input file,
// as "path: cause" (no such file, a folder, no permission, too large...);
// empty when it can. Every program says an open failure in these words.
std::string InputFileRefusal(const std::string& path, int64_t maxBytes = kMaxInputFileBytes);

}  // namespace kex
