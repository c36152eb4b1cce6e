#pragma once
// The pack file: a zip archive holding one pack container, whose first two
// bytes "PK" are written over with "22" so it does not present itself as a
// zip archive.
#include <cstdint>
#include <string>

#include "platform/FileIdentity.h"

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
// `placed` (when given) learns the file the pack now is.
bool CreatePackFile(const std::string& source, const std::string& target,
                    std::string* error = nullptr, const SourceFiles* sources = nullptr,
                    const FileIdentity* replaces = nullptr, FileIdentity* placed = nullptr);

// Unwraps the pack file at `path` without touching it: a copy with "PK"
// restored is opened and the archive's first entry is written into a fresh
// folder inside `tempFolder`, under its name reduced to one safe component.
// `extracted` then names that file.
bool OpenPackFile(const std::string& path, const std::string& tempFolder, std::string& extracted,
                  std::string* error = nullptr);

}  // namespace kex
