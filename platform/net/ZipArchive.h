#pragma once
// Zip archives through libzip: writing one with a comment, reading its
// comment and names, and streaming one entry into a file that the caller
// names or to a reader. Entries are never extracted to the paths stored in the archive.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InputFile.h"

typedef struct zip zip_t;

namespace kex {

constexpr int64_t kMaxZipEntries = 10000;
constexpr int64_t kMaxZipEntryBytes = kMaxInputFileBytes;

struct ZipLimits {
  int64_t maxEntries = kMaxZipEntries;
  int64_t maxEntryBytes = kMaxZipEntryBytes;  // uncompressed, per entry
};

struct ZipEntrySource {
  std::string name;        // the name stored in the archive
  std::string sourcePath;  // the file whose bytes it holds
};

class ZipArchive {
 public:
  explicit ZipArchive(ZipLimits limits = {});
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Told the bytes of the entries' files read so far and their sum as the
  // archive is written; answering false stops the writing.
  using WriteStep = std::function<bool(int64_t done, int64_t total)>;
  // Writes a new archive at `target` (replacing a file there) holding the
  // entries deflated, in order, and the archive comment. Stopped by `step`,
  // it fails and nothing is left at `target` but what was there.
  static bool Create(const std::string& target, const std::string& comment,
                     const std::vector<ZipEntrySource>& entries, std::string* error = nullptr,
                     const WriteStep& step = {});

  // Opens an archive for reading; refuses one with more entries than the limit.
  bool Open(const std::string& path, std::string* error = nullptr);
  // The same for the file open on `fd`, which stays the caller's; `name`
  // names it in messages. Its entries are checked only as each is read.
  bool OpenDescriptor(int fd, const std::string& name, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return zip_ != nullptr; }

  std::string Comment() const;
  int64_t EntryCount() const;
  // The entry's name as stored (raw bytes); empty for a bad index.
  std::string EntryName(int64_t index) const;
  // Index of the entry stored under exactly `name`, or -1.
  int64_t FindEntry(const std::string& name) const;

  // Streams the entry's data into a new file at `targetPath`, which must not
  // exist yet. Refuses folders, entries over the size limit and damaged data;
  // on failure nothing is left at `targetPath`.
  bool ExtractEntry(int64_t index, const std::string& targetPath, std::string* error = nullptr);
  bool ExtractEntry(const std::string& name, const std::string& targetPath,
                    std::string* error = nullptr);
  // Hands the entry's data to `sink` a block at a time, checked as
  // ExtractEntry checks it (size limit, length and checksum); false when
  // it is damaged or `sink` answers false.
  bool ReadEntry(int64_t index, const std::function<bool(std::string_view block)>& sink,
                 std::string* error = nullptr);

 private:
  bool Opened(zip_t* z, const std::string& path, std::string* error);

  ZipLimits limits_;
  zip_t* zip_ = nullptr;
  std::string path_;
};

}  // namespace kex
