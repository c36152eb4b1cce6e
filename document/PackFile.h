#pragma once
// The pack file: a zip archive holding one pack container, whose first two
// bytes "PK" are written over with "22" so it does not present itself as a
// zip archive.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/net/ZipArchive.h"

namespace kex {

class SourceFiles;

constexpr const char* kPackComment = "Kex Packed File";
constexpr unsigned char kPackSignature[5] = {0x32, 0x32, 0x03, 0x04, 0x14};
constexpr int64_t kMinPackFileBytes = 10;

// Results of IsPackFile.
constexpr int kIsPackFile = 1;
constexpr int kNotPackFile = 0;        // also a missing file or a folder
constexpr int kTooShortForPack = -1;   // 9 bytes or fewer

// Reads the first five bytes of `path` and compares them with the signature.
int IsPackFile(const std::string& path);

// Wraps the container `source` into a pack file at `target`, which is
// replaced only once the whole pack is written, and never when it is one of
// `sources`, nor when it is no longer the file `replaces` (when given).
// `placed` (when given) learns the file the pack now is. `step` (when
// given) follows the archive's writing, then its copy over `target` (the
// last tenth of its total), and may stop either, leaving `target` as it was.
bool CreatePackFile(const std::string& source, const std::string& target,
                    std::string* error = nullptr, const SourceFiles* sources = nullptr,
                    const FileIdentity* replaces = nullptr, FileIdentity* placed = nullptr,
                    const ZipArchive::WriteStep& step = {});

// Unwraps the pack file at `path` without touching it: a copy with "PK"
// restored is opened and the archive's first entry is written into a fresh
// folder inside `tempFolder`, under its name reduced to one safe component.
// `extracted` then names that file.
// Messages name the pack `shown` when given (an address whose copy this is).
bool OpenPackFile(const std::string& path, const std::string& tempFolder, std::string& extracted,
                  std::string* error = nullptr, const std::string& shown = {});

// `text` with the path of a file taken out of a pack, `entry`, said as the
// user knows it: the pack `shown`, and the entry's name in brackets.
std::string NamedInPack(std::string text, const std::string& entry, const std::string& shown);

struct PackedReport {
  std::string report;            // the file to read as the report
  std::vector<std::string> made;  // fresh folders of the temp folder holding what was taken out
  std::string entriesFolder;     // where a container's other entries lie; empty when none
  bool fromPackFile = false;
};

// The report `path` holds, by the one rule the window and the paper both
// read it by: a pack file gives its archive's first entry; that entry (or
// `path` itself) when a pack container gives the container's first entry,
// its other entries beside it; any other file is the report as it stands.
// Failures name `shown`, the file as the user named it, and leave no folder.
bool OpenPackedReport(const std::string& path, const std::string& shown, const std::string& tempFolder,
                      const std::string& key, PackedReport& out, std::string* error = nullptr);

}  // namespace kex
