#pragma once
// The pack container: a report and the files it references, one entry after
// another, each a shifted 432-character header line, CR LF and the file's
// bytes. Names inside come from outside; they are reduced to one safe
// file-name component before anything is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

constexpr size_t kPackHeaderLength = 432;
constexpr size_t kPackEntryHeadBytes = kPackHeaderLength + 2;  // header and CR LF
constexpr size_t kPackNameLength = 400;
constexpr size_t kPackLengthDigits = 13;
constexpr int64_t kMaxPackEntryLength = 9999999999999;  // what 13 digits hold
constexpr int64_t kMaxPackEntries = 10000;

// Results of AddFileToPackContainer.
constexpr int kAddedToPack = 0;
constexpr int kPackSourceUnreadable = -1;
constexpr int kPackContainerUnwritable = -2;
constexpr int kPackWriteFailed = -3;  // the container is cut back to what it was

// The name stored for `name` (the source path when `name` is empty): "\" and
// ":" become "_", "$" in front unless it begins with one, cut to 400
// characters. Characters the header shift under `key` cannot carry back
// (control characters, those it would turn into blanks) also become "_".
std::string StoredPackName(const std::string& name, const std::string& key);

// The file name an entry stored as `storedName` gets when extracted; empty
// when it has none. The pack writer names the files inside a report by it.
std::string PackEntryFileName(const std::string& storedName);

// The header line before shifting.
std::string PackHeaderLine(const std::string& storedName, int64_t length);

// Appends `source` to `container` (made when missing) as one entry.
int AddFileToPackContainer(const std::string& source, const std::string& container,
                           const std::string& name, const std::string& key);
// The same for a regular file already open, stored as `name`; read from
// its start whatever its offset.
int AddOpenFileToPackContainer(int sourceFd, const std::string& container, const std::string& name,
                               const std::string& key);

struct PackEntry {
  std::string name;     // as stored, blanks trimmed
  int64_t length = 0;   // bytes of data
  int64_t offset = 0;   // where the data begins in the container
};

// The entries in container order. The walk ends at the end of the file or at
// the first place where no header begins. False, with a message, when the
// container cannot be read, a header is damaged, a length runs past the end
// or there are more than `maxEntries` entries. Messages name the container
// `shown` when given (the user's file a work copy came from).
bool ReadPackContainer(const std::string& container, const std::string& key,
                       std::vector<PackEntry>& entries, std::string* error = nullptr,
                       int64_t maxEntries = kMaxPackEntries, const std::string& shown = {});

// "name|length;" for each entry in order; empty when ReadPackContainer fails.
std::string ListPackContainer(const std::string& container, const std::string& key,
                              std::string* error = nullptr);

// True when the file's first line, unshifted, is exactly 432 characters that
// begin with "***BOF***" and end with "***EOL.".
bool IsPackContainer(const std::string& path, const std::string& key);
// The same test on the first bytes of a file.
bool BeginsPackContainer(std::string_view head, const std::string& key);

// Writes every entry into `folder` under PackEntryFileName of its name,
// creating each file anew (never through a link or over a file it did not
// write itself; a later entry of the same name replaces an earlier one).
// Gives the paths written in container order. On failure nothing it wrote
// is left.
bool ExtractPackContainer(const std::string& container, const std::string& folder,
                          const std::string& key, std::vector<std::string>* written = nullptr,
                          std::string* error = nullptr, const std::string& shown = {});

struct UnpackedContainer {
  std::string folder;  // the fresh folder holding every entry
  std::string report;  // the first entry, renamed with ".kex" added
};

// Extracts a container into a fresh folder inside `tempFolder`; the first
// entry is the report. On failure no folder is left behind.
bool UnpackPackContainer(const std::string& container, const std::string& tempFolder,
                         const std::string& key, UnpackedContainer& out,
                         std::string* error = nullptr, const std::string& shown = {});

}  // namespace kex
