/*
 * Appends files to a pack, finds the entries in one and writes them out again. Adding builds a
 * fixed-width header from a name and a length, scrambles it under the key and appends it, followed
 * by the file's bytes, which are copied as they are. Reading walks from header to header, and
 * extraction and unpacking use the offsets that walk yields. Writer and reader must use the same
 * key, since it also decides where the walk finds a header. No state is kept between calls.
 */
#include "document/PackContainer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <stdexcept>

#include "common/Shift.h"
#include "common/TextFile.h"
#include "platform/InputFile.h"
#include "platform/ScopedFd.h"
#include "platform/net/SafeFiles.h"

namespace kex {
namespace {
constexpr std::string_view kBeginMark = "***BOF***";
constexpr std::string_view kEndMark = "***EOL.";
constexpr size_t kNameStart = 9;     // 0-based position of the name field
// The name field ends at 9 + 400 = 409 and three asterisks follow, so the length begins at 412.
// Its 13 digits end at 425, and the seven characters of the end mark fill the line up to 432.
// These positions must change together with PackHeaderLine.
constexpr size_t kLengthStart = 412; // 0-based position of the length field
constexpr size_t kCopyBlock = 64 * 1024;

using Fd = ScopedFd;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Reads exactly `size` bytes at `offset` unless the file ends first; gives the count read.
ssize_t ReadAt(int fd, char* buf, size_t size, int64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, buf + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // The end of the file is not an error: the caller sees a count below `size`. A failed read
    // gives -1 even when earlier rounds had already filled part of `buf`.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Copies `length` bytes from `in` at `offset` to `out`; false when either side fails or `in` ends early.
bool CopyBytes(int in, int64_t offset, int64_t length, int out, bool positional) {
  auto buf = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  while (length > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(length, kCopyBlock));
    ssize_t n = positional ? ReadAt(in, buf.get(), want, offset) : ::read(in, buf.get(), want);
    if (n < 0 && errno == EINTR && !positional) continue;
    // A source that ends before `length` bytes are copied is a failure, because an entry's length
    // is fixed before its data is copied. With a length of 0 the loop does not run and the copy
    // succeeds.
    if (n <= 0) return false;
    if (!WriteAll(out, buf.get(), static_cast<size_t>(n))) return false;
    offset += n;
    length -= n;
  }
  return true;
}

// The key repeats along the header line: with a key of 4 characters, position 9 uses character 9 %
// 4 = 1. A key character that is not a digit counts as 0.
int KeyDigit(const std::string& key, size_t position) {
  std::string_view k = key.empty() ? kDefaultShiftKey : std::string_view(key);
  char c = k[position % k.size()];
  return (c >= '0' && c <= '9') ? c - '0' : 0;
}

// Turns an exception from UnscrambleText into false, so that the walk can take unreadable text as
// the end of the entries or as damage, depending on where it stands.
bool Unshift(std::string_view text, const std::string& key, std::string& out) {
  try {
    out = UnscrambleText(text, key);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void RemoveAll(const std::set<std::string>& paths) {
  for (const std::string& p : paths) ::unlink(p.c_str());
}
}  // namespace

std::string StoredPackName(const std::string& name, const std::string& key) {
  std::string s = name;
  for (char& c : s)
    if (c == '\\' || c == ':') c = '_';
  // The "$" goes in before the cut, so it counts among the 400 characters. Both steps come before
  // the loop below, because the key digit for a character depends on its final position.
  if (s.empty() || s[0] != '$') s.insert(s.begin(), '$');
  if (s.size() > kPackNameLength) s.resize(kPackNameLength);
  // A character shifted to a blank, or below code 0, does not come back.
  for (size_t i = 0; i < s.size(); ++i) {
    // Read as unsigned, bytes from 128 up stay positive and are not mistaken for control
    // characters.
    const int c = static_cast<unsigned char>(s[i]);
    if (c == ' ') continue;
    // For example "%" has code 37; a key digit of 5 would make it 32, a blank, so "_" is stored
    // instead. "_" itself has code 95 and stays well above 32 under any digit.
    const int shifted = c - KeyDigit(key, kNameStart + i);
    if (c < 32 || c == 127 || shifted == ' ' || shifted < 0) s[i] = '_';
  }
  return s;
}

std::string PackEntryFileName(const std::string& storedName) {
  return SafeFileNameComponent(TrimBlanks(storedName));
}

// Gives 9 + 400 + 3 + 13 + 3 + 4 = 432 characters as long as the length fits 13 digits, which
// AddOpenFileToPackContainer checks beforehand. A length of 1234 is written as 0000000001234, and
// a short name is filled up with blanks.
std::string PackHeaderLine(const std::string& storedName, int64_t length) {
  std::string name = storedName.substr(0, kPackNameLength);
  name.resize(kPackNameLength, ' ');
  std::string digits = std::to_string(length);
  if (digits.size() < kPackLengthDigits) digits.insert(0, kPackLengthDigits - digits.size(), '0');
  return std::string(kBeginMark) + name + "***" + digits + "***" + "EOL.";
}

int AddFileToPackContainer(const std::string& source, const std::string& container,
                           const std::string& name, const std::string& key) {
  Fd in(OpenInputFile(source, nullptr, nullptr, kMaxPackEntryLength));
  if (in.get() < 0) return kPackSourceUnreadable;
  return AddOpenFileToPackContainer(in.get(), container, name.empty() ? source : name, key);
}

int AddOpenFileToPackContainer(int sourceFd, const std::string& container, const std::string& name,
                               const std::string& key) {
  struct stat st;
  if (::fstat(sourceFd, &st) != 0 || !S_ISREG(st.st_mode)) return kPackSourceUnreadable;
  // The length is settled here: the header states it and CopyBytes copies exactly that many bytes.
  // Bytes added to the source meanwhile are left out, and a source that shrinks makes the copy
  // fail.
  const int64_t length = st.st_size;
  if (length > kMaxPackEntryLength) return kPackSourceUnreadable;

  // Opened only after the source has passed its checks, so a refused source does not create a
  // container. The size kept in `before` is where a failed write cuts back to.
  Fd out(::open(container.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  struct stat before;
  if (out.get() < 0 || ::fstat(out.get(), &before) != 0) return kPackContainerUnwritable;

  const std::string stored = StoredPackName(name, key);
  bool ok;
  try {
    const std::string head = ScrambleText(PackHeaderLine(stored, length), key) + "\r\n";
    ok = WriteAll(out.get(), head.data(), head.size()) &&
         CopyBytes(sourceFd, 0, length, out.get(), true);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    // A half entry would make every later reader stumble: cut it off
    // again. The caller reads the write's cause in errno.
    const int cause = errno;
    (void)!::ftruncate(out.get(), before.st_size);
    errno = cause;
    return kPackWriteFailed;
  }
  return ::close(out.release()) == 0 ? kAddedToPack : kPackWriteFailed;
}

bool ReadPackContainer(const std::string& container, const std::string& key,
                       std::vector<PackEntry>& entries, std::string* error, int64_t maxEntries,
                       const std::string& shown) {
  entries.clear();
  const std::string& named = shown.empty() ? container : shown;
  int64_t size = 0;
  std::string why;
  Fd fd(OpenInputFile(container, &size, &why));
  if (fd.get() < 0) return Fail(error, "Cannot open the pack " + why);
  int64_t offset = 0;
  char raw[kPackEntryHeadBytes];
  // A tail shorter than 434 bytes cannot hold a header and ends the walk without an error; an
  // empty file thus gives no entries and true. Each round moves on by at least 434 bytes, so the
  // loop ends. If the first entry has 100 bytes, its data begins at 434 and the next header at
  // 534.
  while (size - offset >= static_cast<int64_t>(kPackEntryHeadBytes)) {
    if (ReadAt(fd.get(), raw, sizeof raw, offset) != static_cast<ssize_t>(sizeof raw))
      return Fail(error, "Cannot read the pack " + named + ": " + SystemErrorText(errno));
    std::string mark, header;
    // Headers follow one another without gaps; where none begins, the entries end.
    if (!Unshift(std::string_view(raw, kBeginMark.size()), key, mark) || mark != kBeginMark) break;
    const std::string entryNo = std::to_string(entries.size() + 1);
    if (!Unshift(std::string_view(raw, kPackHeaderLength), key, header))
      return Fail(error, "The pack " + named + " is damaged: header " + entryNo + " cannot be read");
    const std::string digits = header.substr(kLengthStart, kPackLengthDigits);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
      return Fail(error, "The pack " + named + " is damaged: entry " + entryNo + " has no length");
    PackEntry e;
    e.name = TrimBlanks(std::string_view(header).substr(kNameStart, kPackNameLength));
    e.length = std::stoll(digits);  // 13 checked digits always fit
    e.offset = offset + static_cast<int64_t>(kPackEntryHeadBytes);
    // A length equal to what is left is valid: the last entry then ends with the file.
    if (e.length > size - e.offset)
      return Fail(error, "The pack " + named + " is damaged: entry " + entryNo + " (" + e.name +
                             ") claims " + std::to_string(e.length) + " bytes, but only " +
                             std::to_string(size - e.offset) + " are left");
    // Tested before the entry is added, so a pack of exactly `maxEntries` entries passes. After a
    // failure `entries` still holds those read before it.
    if (static_cast<int64_t>(entries.size()) >= maxEntries)
      return Fail(error, "The pack " + named + " holds more than " + std::to_string(maxEntries) +
                             " entries");
    offset = e.offset + e.length;
    entries.push_back(std::move(e));
  }
  return true;
}

std::string ListPackContainer(const std::string& container, const std::string& key, std::string* error) {
  std::vector<PackEntry> entries;
  // A pack without entries gives an empty list too; only a failure sets `error`.
  if (!ReadPackContainer(container, key, entries, error)) return {};
  std::string list;
  for (const PackEntry& e : entries) list += e.name + "|" + std::to_string(e.length) + ";";
  return list;
}

bool IsPackContainer(const std::string& path, const std::string& key) {
  Fd fd(OpenInputFile(path));
  if (fd.get() < 0) return false;
  // One byte more than the header, so that BeginsPackContainer can see whether the line really
  // ends there.
  char buf[kPackHeaderLength + 1];
  ssize_t n = ReadAt(fd.get(), buf, sizeof buf, 0);
  if (n < 0) return false;
  return BeginsPackContainer(std::string_view(buf, static_cast<size_t>(n)), key);
}

bool BeginsPackContainer(std::string_view head, const std::string& key) {
  if (head.size() < kPackHeaderLength) return false;
  std::string_view line = head.substr(0, kPackHeaderLength + 1);
  // A line end inside the header leaves the line too short, and 433 bytes without one leave it too
  // long; both fail the size test below. A head of exactly 432 bytes passes without a line end.
  line = line.substr(0, line.find_first_of("\r\n"));
  std::string plain;
  return line.size() == kPackHeaderLength && Unshift(line, key, plain) &&
         plain.compare(0, kBeginMark.size(), kBeginMark) == 0 &&
         plain.compare(plain.size() - kEndMark.size(), kEndMark.size(), kEndMark) == 0;
}

bool ExtractPackContainer(const std::string& container, const std::string& folder,
                          const std::string& key, std::vector<std::string>* written,
                          std::string* error, const std::string& shown) {
  std::vector<PackEntry> entries;
  if (!ReadPackContainer(container, key, entries, error, kMaxPackEntries, shown)) return false;
  // The paths are all worked out before the first file is created, so an unusable name fails with
  // nothing to remove.
  std::vector<std::string> targets;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string file = PackEntryFileName(entries[i].name);
    if (file.empty())
      return Fail(error, "The pack " + (shown.empty() ? container : shown) +
                             " holds an entry without a usable name (entry " +
                             std::to_string(i + 1) + ")");
    targets.push_back(folder + "/" + file);
  }

  std::string why;
  Fd in(OpenInputFile(container, nullptr, &why));
  if (in.get() < 0) return Fail(error, "Cannot open the pack " + why);
  std::set<std::string> mine;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& target = targets[i];
    // Only a file made by this call may give way to a later entry of the same name. `written` then
    // lists that path twice.
    if (mine.count(target)) ::unlink(target.c_str());
    Fd out(OpenNewFile(target));
    if (out.get() < 0) {
      const std::string why = SystemErrorText(errno);
      RemoveAll(mine);
      return Fail(error, "Cannot create " + target + ": " + why);
    }
    mine.insert(target);
    // Closing can report a write error the writes themselves did not, so its result counts too.
    // The target is already in `mine` and goes with the rest; errno is read before RemoveAll,
    // whose unlink calls may change it.
    if (!CopyBytes(in.get(), entries[i].offset, entries[i].length, out.get(), true) ||
        ::close(out.release()) != 0) {
      const std::string why = SystemErrorText(errno);
      RemoveAll(mine);
      return Fail(error, "Cannot write " + target + ": " + why);
    }
  }
  if (written) *written = targets;
  return true;
}

bool UnpackPackContainer(const std::string& container, const std::string& tempFolder,
                         const std::string& key, UnpackedContainer& out, std::string* error,
                         const std::string& shown) {
  std::string folder;
  if (!MakeFreshFolder(tempFolder, "pack-", folder, error)) return false;
  std::vector<std::string> written;
  std::string why;
  // A failed extraction has removed the files it wrote, which leaves the folder empty; rmdir
  // removes nothing else.
  if (!ExtractPackContainer(container, folder, key, &written, &why, shown)) {
    ::rmdir(folder.c_str());
    return Fail(error, why);
  }
  if (written.empty()) {
    ::rmdir(folder.c_str());
    return Fail(error, "The pack " + (shown.empty() ? container : shown) + " holds no entries");
  }
  const std::string report = written.front() + ".kex";
  if (::rename(written.front().c_str(), report.c_str()) != 0) {
    why = SystemErrorText(errno);
    // After a failed rename the first file still has its old name, so the paths in `written` cover
    // every file, and the folder is empty for rmdir.
    RemoveAll(std::set<std::string>(written.begin(), written.end()));
    ::rmdir(folder.c_str());
    return Fail(error, "Cannot rename " + written.front() + ": " + why);
  }
  out.folder = folder;
  out.report = report;
  return true;
}

}  // namespace kex
