#include "platform/net/ZipArchive.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>

#include "platform/net/SafeFiles.h"

namespace kex {
namespace {
constexpr size_t kCopyBlock = 64 * 1024;

std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}
}  // namespace

ZipArchive::ZipArchive(ZipLimits limits) : limits_(limits) {}

ZipArchive::~ZipArchive() { Close(); }

bool ZipArchive::Create(const std::string& target, const std::string& comment,
                        const std::vector<ZipEntrySource>& entries, std::string* error) {
  int code = 0;
  zip_t* z = zip_open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return Fail(error, target + ": " + ZipErrorText(code));
  auto abandon = [&](const std::string& why) {
    zip_discard(z);
    return Fail(error, why);
  };
  for (const ZipEntrySource& entry : entries) {
    zip_source_t* src = zip_source_file(z, entry.sourcePath.c_str(), 0, -1);
    if (!src) return abandon(entry.sourcePath + ": " + zip_strerror(z));
    zip_int64_t index = zip_file_add(z, entry.name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(src);
      return abandon(entry.name + ": " + zip_strerror(z));
    }
    // Deflate always: readers of packs rely on the version the archive needs.
    if (zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0)
      return abandon(entry.name + ": " + zip_strerror(z));
  }
  if (zip_set_archive_comment(z, comment.data(), static_cast<zip_uint16_t>(comment.size())) != 0)
    return abandon(target + ": " + zip_strerror(z));
  if (zip_close(z) != 0) return abandon(target + ": " + zip_strerror(z));
  return true;
}

bool ZipArchive::Open(const std::string& path, std::string* error) {
  Close();
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!z) return Fail(error, path + " is not a usable zip archive: " + ZipErrorText(code));
  zip_int64_t count = zip_get_num_entries(z, 0);
  if (count > limits_.maxEntries) {
    zip_discard(z);
    return Fail(error, path + " holds " + std::to_string(count) + " entries, more than the " +
                           std::to_string(limits_.maxEntries) + " accepted");
  }
  zip_ = z;
  path_ = path;
  return true;
}

void ZipArchive::Close() {
  if (zip_) zip_discard(zip_);
  zip_ = nullptr;
  path_.clear();
}

std::string ZipArchive::Comment() const {
  if (!zip_) return {};
  int length = 0;
  const char* text = zip_get_archive_comment(zip_, &length, ZIP_FL_ENC_RAW);
  return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

int64_t ZipArchive::EntryCount() const { return zip_ ? zip_get_num_entries(zip_, 0) : 0; }

std::string ZipArchive::EntryName(int64_t index) const {
  if (!zip_ || index < 0 || index >= EntryCount()) return {};
  const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  return name ? name : "";
}

int64_t ZipArchive::FindEntry(const std::string& name) const {
  if (!zip_) return -1;
  return zip_name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
}

bool ZipArchive::ExtractEntry(const std::string& name, const std::string& targetPath,
                              std::string* error) {
  int64_t index = FindEntry(name);
  if (index < 0) return Fail(error, path_ + " has no entry named " + name);
  return ExtractEntry(index, targetPath, error);
}

bool ZipArchive::ExtractEntry(int64_t index, const std::string& targetPath, std::string* error) {
  if (!zip_) return Fail(error, "No archive is open");
  if (index < 0 || index >= EntryCount())
    return Fail(error, path_ + " has no entry " + std::to_string(index + 1));
  const auto at = static_cast<zip_uint64_t>(index);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_, at, 0, &st) != 0) return Fail(error, path_ + ": " + zip_strerror(zip_));
  const std::string name = EntryName(index);
  if (!name.empty() && name.back() == '/') return Fail(error, path_ + ": entry " + name + " is a folder");
  if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(limits_.maxEntryBytes))
    return Fail(error, path_ + ": entry " + name + " is larger than " +
                           std::to_string(limits_.maxEntryBytes) + " bytes");

  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(zip_fopen_index(zip_, at, 0), zip_fclose);
  if (!in) return Fail(error, path_ + ": entry " + name + ": " + zip_strerror(zip_));
  int fd = OpenNewFile(targetPath);
  if (fd < 0) return Fail(error, "Cannot create " + targetPath + ": " + SystemErrorText(errno));

  std::string why;
  auto buf = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  int64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(in.get(), buf.get(), kCopyBlock);
    if (n < 0) {
      why = path_ + ": entry " + name + " is damaged: " + zip_file_strerror(in.get());
      break;
    }
    if (n == 0) break;
    total += n;
    // The stored size may lie; the limit holds for the bytes actually produced.
    if (total > limits_.maxEntryBytes) {
      why = path_ + ": entry " + name + " is larger than " + std::to_string(limits_.maxEntryBytes) + " bytes";
      break;
    }
    if (!WriteAll(fd, buf.get(), static_cast<size_t>(n))) {
      why = "Cannot write " + targetPath + ": " + SystemErrorText(errno);
      break;
    }
  }
  if (why.empty() && (st.valid & ZIP_STAT_SIZE) && static_cast<zip_uint64_t>(total) != st.size)
    why = path_ + ": entry " + name + " is damaged: its length does not match";
  if (::close(fd) != 0 && why.empty()) why = "Cannot write " + targetPath + ": " + SystemErrorText(errno);
  if (!why.empty()) {
    ::unlink(targetPath.c_str());
    return Fail(error, why);
  }
  return true;
}

}  // namespace kex
