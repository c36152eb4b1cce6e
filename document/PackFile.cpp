/*
 * Wraps a container into a pack file and finds the report inside whatever file the user opens.
 * Creating zips the container into a work file, then copies that over the target with its first
 * two bytes changed. Opening does the reverse on a copy and extracts the first archive entry.
 * OpenPackedReport ties the steps together: it tests for a pack file, then tests the result for a
 * container, and records the folders made on the way. Work files are removed when their function
 * returns, while the recorded folders are left to the caller on success.
 */
#include "document/PackFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/Instances.h"
#include "document/PackContainer.h"
#include "platform/FileReplacement.h"
#include "platform/InputFile.h"
#include "platform/ProcessFiles.h"
#include "platform/net/SafeFiles.h"
#include "platform/net/ZipArchive.h"

namespace kex {
namespace {
constexpr size_t kCopyBlock = 64 * 1024;

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Removes a work file when it goes out of scope, unless kept.
struct RemoveOnExit {
  // An empty path means there is nothing to remove.
  std::string path;
  ~RemoveOnExit() {
    if (!path.empty()) RemoveProcessFile(path);
  }
};

// What the archive says of the pack's work copy, said of the pack.
std::string OfThePack(const std::string& why, const std::string& copy) {
  if (why.compare(0, copy.size(), copy) != 0) return why;
  const std::string rest = why.substr(copy.size());
  return rest.starts_with(": ") ? rest.substr(2) : "it" + rest;
}

}  // namespace

int IsPackFile(const std::string& path) {
  int64_t size = 0;
  int fd = OpenInputFile(path, &size, nullptr, kAnySize);
  if (fd < 0) return kNotPackFile;
  unsigned char head[sizeof kPackSignature] = {};
  int result = kNotPackFile;
  // The size is tested first, so a short file gets its own result whatever its bytes are.
  if (size < kMinPackFileBytes) result = kTooShortForPack;
  else if (::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, kPackSignature, sizeof head) == 0)
    result = kIsPackFile;
  ::close(fd);
  return result;
}

bool CreatePackFile(const std::string& source, const std::string& target, std::string* error,
                    const SourceFiles* sources, const FileIdentity* replaces, FileIdentity* placed,
                    const ZipArchive::WriteStep& step) {
  // The archive is made beside its source, in the work folder, and only its
  // finished bytes go beside the target: nothing half-made ever stands there.
  std::string archive;
  int fd = OpenTempBeside(source + ".zip", archive, 0600);
  if (fd < 0) return Fail(error, "Cannot write the pack " + target + ": " + SystemErrorText(errno));
  ::close(fd);
  RemoveOnExit cleanup{archive};

  std::string why;
  // The copy is a plain one, far quicker than the deflating: a tenth of the steps.
  int64_t tenth = 1;
  ZipArchive::WriteStep zipping;
  if (step)
    zipping = [&](int64_t done, int64_t total) {
      // Keeps the archive's total for the copy below, which goes on counting on the same scale.
      // With a total of 1000, zipping runs from 0 to 9000 of 10000 and the copy covers the last
      // 1000.
      tenth = std::max<int64_t>(total, 1);
      return step(9 * done, 10 * tenth);
    };
  if (!ZipArchive::Create(archive, kPackComment, {{BaseName(source), source}}, &why, zipping))
    return Fail(error, "Cannot write the pack " + target + ": " + why);

  fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(error, "Cannot write the pack " + target + ": " + SystemErrorText(errno));
  struct stat st;
  // At least 1, because the progress below divides by it.
  const int64_t archiveSize = ::fstat(fd, &st) == 0 ? std::max<int64_t>(st.st_size, 1) : 1;
  int64_t copied = 0;
  FileReplacement out(target, sources);
  if (replaces) out.ExpectTarget(*replaces);
  bool first = true, ok = out.IsOpen();
  std::unique_ptr<char[]> block(new char[kCopyBlock]);
  while (ok) {
    // Asked before each read, including the one that finds the end, so the last call reports the
    // full total and can still stop the pack before Commit.
    if (step && !step(9 * tenth + static_cast<int64_t>(static_cast<double>(copied) / archiveSize * tenth), 10 * tenth)) {
      why = "stopped";
      ok = false;
      break;
    }
    const ssize_t n = ::read(fd, block.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) break;
    if (n < 0) {
      why = SystemErrorText(errno);
      ok = false;
      break;
    }
    // Only the first block holds the signature. Its first two bytes are still the archive's own
    // here, so the comparison begins at the third; they are changed just afterwards, before the
    // block is written.
    if (first) {
      // Readers know a pack by the version byte too; an archive needing another is no pack.
      if (n < static_cast<ssize_t>(sizeof kPackSignature) ||
          std::memcmp(block.get() + 2, kPackSignature + 2, sizeof kPackSignature - 2) != 0) {
        why = "the archive came out in an unexpected form";
        ok = false;
        break;
      }
      block[0] = block[1] = '2';
      first = false;
    }
    ok = out.Write(std::string_view(block.get(), static_cast<size_t>(n)));
    copied += n;
  }
  ::close(fd);
  // `first` is still true when not a single byte was read, so an empty archive is never committed.
  ok = ok && !first && out.Commit();
  if (!ok) {
    if (why.empty()) why = out.Error().empty() ? "the archive is empty" : out.Error();
    return Fail(error, "Cannot write the pack " + target + ": " + why);
  }
  if (placed && out.Placed()) *placed = *out.Placed();
  return true;
}

// Does not test the signature itself; OpenPackedReport calls IsPackFile beforehand. `extracted` is
// set only on success.
bool OpenPackFile(const std::string& path, const std::string& tempFolder, std::string& extracted,
                  std::string* error, const std::string& shown) {
  const std::string& named = shown.empty() ? path : shown;
  std::string why;
  int in = OpenInputFile(path, nullptr, &why);
  if (in < 0) return Fail(error, "Cannot open the pack " + why);
  std::string copyName = SafeFileNameComponent(BaseName(path));
  if (copyName.empty()) copyName = "pack";
  std::string copy;
  int out = OpenTempBeside(tempFolder + "/" + copyName, copy);
  if (out < 0) {
    const std::string why = SystemErrorText(errno);
    ::close(in);
    return Fail(error, "Cannot copy the pack " + named + " into " + tempFolder + ": " + why);
  }
  RemoveOnExit cleanup{copy};

  // The pack itself stays as it is; only the copy gets its "PK" back.
  auto buf = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf.get(), kCopyBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buf.get(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ok = ok && WriteAllAt(out, "PK", 2, 0);
  // Taken before the descriptors are closed, since close may change errno.
  const std::string copyError = ok ? "" : SystemErrorText(errno);
  ::close(in);
  // The close comes first in the condition so that it runs even after a failed copy; the earlier
  // error is then the one reported.
  if (::close(out) != 0 && ok) return Fail(error, "Cannot copy the pack " + named + ": " + SystemErrorText(errno));
  if (!ok) return Fail(error, "Cannot copy the pack " + named + ": " + copyError);

  // Declared after `cleanup`, so the archive object is destroyed before the copy it reads is
  // removed.
  ZipArchive zip;
  if (!zip.Open(copy, &why)) return Fail(error, "The pack " + named + " cannot be opened: " + OfThePack(why, copy));
  if (zip.EntryCount() < 1) return Fail(error, "The pack " + named + " holds nothing");
  const std::string name = SafeFileNameComponent(zip.EntryName(0));
  if (name.empty()) return Fail(error, "The pack " + named + " holds an entry without a usable name");

  std::string folder;
  if (!MakeFreshFolder(tempFolder, "pack-", folder, error)) return false;
  const std::string target = folder + "/" + name;
  if (!zip.ExtractEntry(0, target, &why)) {
    ::rmdir(folder.c_str());
    return Fail(error, "The pack " + named + " cannot be opened: " + OfThePack(why, copy));
  }
  extracted = target;
  return true;
}

std::string NamedInPack(std::string text, const std::string& entry, const std::string& shown) {
  // An empty search text would be found at every position and the loop below would not end.
  if (entry.empty()) return text;
  // With `shown` "a.pack" and the entry /tmp/pack-1/r.kex, the path becomes "a.pack (r.kex)". The
  // search resumes behind the inserted text, so a path occurring within `shown` is not replaced
  // again.
  const std::string named = shown + " (" + BaseName(entry) + ")";
  for (size_t at = 0; (at = text.find(entry, at)) != std::string::npos; at += named.size())
    text.replace(at, entry.size(), named);
  return text;
}

bool OpenPackedReport(const std::string& path, const std::string& shown, const std::string& tempFolder,
                      const std::string& key, PackedReport& out, std::string* error) {
  // Filled aside and moved to `out` only at the end, so a failure leaves `out` unchanged.
  PackedReport packed;
  std::string file = path;
  auto removeMade = [&packed]() {
    for (const std::string& folder : packed.made) RemoveTree(folder);
  };
  if (IsPackFile(path) == kIsPackFile) {
    if (!OpenPackFile(path, tempFolder, file, error, shown)) return false;
    packed.fromPackFile = true;
    // OpenPackFile puts the file directly into its fresh folder under a single name component, so
    // what stands before the last "/" is that folder.
    packed.made.push_back(file.substr(0, file.rfind('/')));
  }
  if (IsPackContainer(file, key)) {
    UnpackedContainer unpacked;
    if (!UnpackPackContainer(file, tempFolder, key, unpacked, error, shown)) {
      removeMade();
      return false;
    }
    // The container taken out of a pack file was only read to get here.
    if (packed.fromPackFile) {
      // Safe to remove only now: until UnpackPackContainer returned, the container was read from
      // this folder. Its entries lie in a second folder, which takes the first one's place in
      // `made`.
      removeMade();
      packed.made.clear();
    }
    packed.made.push_back(unpacked.folder);
    packed.entriesFolder = unpacked.folder;
    file = unpacked.report;
  }
  // For a plain file this is `path` itself and `made` stays empty. A pack file holding no
  // container keeps its one folder in `made`, with `entriesFolder` empty.
  packed.report = file;
  out = std::move(packed);
  return true;
}

}  // namespace kex
