/*
 * Writes zip archives in one call and reads existing ones entry by entry through libzip, which is
 * loaded at run time. Create fills and closes a handle of its own and leaves zip_ alone. Open and
 * OpenDescriptor both end in Opened, which checks the entry count and stores the handle that the
 * reading methods use until Close. Extracting by name finds the index first, and extracting by
 * index streams the blocks of ReadEntry into a new file. Create and the two opening methods ask
 * ZipUsable before they use Z(); the reading methods rely on zip_ being set instead.
 */
#include "platform/net/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>

#include "platform/net/SafeFiles.h"
#include "platform/net/SharedLibrary.h"

namespace kex {
namespace {
// The most bytes ReadEntry holds and hands on at a time, so its buffer does not grow with the
// entry.
constexpr size_t kCopyBlock = 64 * 1024;

// libzip, opened the first time an archive is made or read: a run without
// pack files does not load it, nor what it needs, at start-up.
struct ZipLibrary {
  // decltype takes each slot's exact type from zip.h without calling or linking the function, so a
  // slot must be added here and looked up under the same name in LoadZip.
  decltype(&::zip_close) close;
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_set) error_set;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_error_to_data) error_to_data;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_fdopen) fdopen;
  decltype(&::zip_file_add) file_add;
  decltype(&::zip_file_attributes_init) file_attributes_init;
  decltype(&::zip_file_strerror) file_strerror;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_get_archive_comment) get_archive_comment;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_open) open;
  decltype(&::zip_set_archive_comment) set_archive_comment;
  decltype(&::zip_set_file_compression) set_file_compression;
  decltype(&::zip_source_file) source_file;
  decltype(&::zip_source_function) source_function;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_stat_init) stat_init;
  decltype(&::zip_strerror) strerror;
  // Empty when each slot was filled; otherwise the text ZipUsable reports.
  std::string why;
};

// The static is set up once, even with several threads calling, and a failure is kept as well: a
// library that was missing at first is not tried again. SharedLibrary never closes its handle, so
// the pointers outlive the local object.
const ZipLibrary& LoadZip() {
  static const ZipLibrary loaded = [] {
    ZipLibrary z{};
    SharedLibrary library(KEX_LIBZIP_SONAME);
    // The single & does not stop at the first false, so all slots are looked up even when one is
    // missing.
    const bool all =
        library.Find("zip_close", z.close) &
        library.Find("zip_discard", z.discard) &
        library.Find("zip_error_fini", z.error_fini) &
        library.Find("zip_error_init_with_code", z.error_init_with_code) &
        library.Find("zip_error_set", z.error_set) &
        library.Find("zip_error_strerror", z.error_strerror) &
        library.Find("zip_error_to_data", z.error_to_data) &
        library.Find("zip_fclose", z.fclose) &
        library.Find("zip_fdopen", z.fdopen) &
        library.Find("zip_file_add", z.file_add) &
        library.Find("zip_file_attributes_init", z.file_attributes_init) &
        library.Find("zip_file_strerror", z.file_strerror) &
        library.Find("zip_fopen_index", z.fopen_index) &
        library.Find("zip_fread", z.fread) &
        library.Find("zip_get_archive_comment", z.get_archive_comment) &
        library.Find("zip_get_name", z.get_name) &
        library.Find("zip_get_num_entries", z.get_num_entries) &
        library.Find("zip_name_locate", z.name_locate) &
        library.Find("zip_open", z.open) &
        library.Find("zip_set_archive_comment", z.set_archive_comment) &
        library.Find("zip_set_file_compression", z.set_file_compression) &
        library.Find("zip_source_file", z.source_file) &
        library.Find("zip_source_function", z.source_function) &
        library.Find("zip_source_free", z.source_free) &
        library.Find("zip_stat_index", z.stat_index) &
        library.Find("zip_stat_init", z.stat_init) &
        library.Find("zip_strerror", z.strerror);
    z.why = all ? std::string() : "the zip library: " + library.Error();
    return z;
  }();
  return loaded;
}

// The library, once ZipUsable found all of it.
const ZipLibrary& Z() { return LoadZip(); }

// Whether the library can be used; the reason in `error` when not.
bool ZipUsable(std::string* error) {
  if (LoadZip().why.empty()) return true;
  if (error) *error = LoadZip().why;
  return false;
}

// For failures to open, where there is no archive handle to ask for the text. The text is copied
// before error_fini releases what the error holds.
std::string ZipErrorText(int code) {
  zip_error_t e;
  Z().error_init_with_code(&e, code);
  std::string text = Z().error_strerror(&e);
  Z().error_fini(&e);
  return text;
}

// Returns false so that a caller can set the text and leave in one statement; a null `error` drops
// the text.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// An entry's file read as the archive is written, telling the writer's
// step how far the whole archive has come: the library's own progress
// counts compressed bytes and asks to stop only once per block it writes.
struct CountedFile {
  std::string path;
  // step and done point at Create's argument and local variable, so the source must not outlive
  // that call. All entries share one done, which makes the count run on across files.
  const ZipArchive::WriteStep* step;
  int64_t* done;
  int64_t total;
  int fd = -1;
  zip_error_t error{};

  // libzip's callback for one source. A command that fails returns -1 with the reason kept in
  // `error`, which libzip then fetches with ZIP_SOURCE_ERROR.
  static zip_int64_t Call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* f = static_cast<CountedFile*>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        f->fd = ::open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f->fd < 0) return f->Failed(ZIP_ER_OPEN, errno);
        return 0;
      case ZIP_SOURCE_READ: {
        ssize_t n;
        do n = ::read(f->fd, data, length);
        while (n < 0 && errno == EINTR);
        if (n < 0) return f->Failed(ZIP_ER_READ, errno);
        *f->done += n;
        // With files of 100 and 300 bytes, the end of the second reports 400 of 400. A step that
        // returns false becomes a read error, which makes zip_close fail and Create abandon the
        // archive.
        if (!(*f->step)(*f->done, f->total)) return f->Failed(ZIP_ER_CANCELLED, 0);
        return n;
      }
      case ZIP_SOURCE_CLOSE:
        if (f->fd >= 0) ::close(f->fd);
        // Reset so that ZIP_SOURCE_FREE does not close the same number again, which another file
        // may hold by then.
        f->fd = -1;
        return 0;
      case ZIP_SOURCE_STAT: {
        struct stat st;
        // Asked by path, not descriptor, so it works whether or not the source is open.
        if (::stat(f->path.c_str(), &st) != 0) return f->Failed(ZIP_ER_READ, errno);
        auto* out = static_cast<zip_stat_t*>(data);
        Z().stat_init(out);
        out->size = static_cast<zip_uint64_t>(st.st_size);
        out->mtime = st.st_mtime;
        // The valid bits tell libzip which fields were filled; a field without its bit is ignored.
        out->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        // As the library's own file source gives them: the entry keeps the file's mode.
        struct stat st;
        if (length < sizeof(zip_file_attributes_t)) return f->Failed(ZIP_ER_INVAL, 0);
        if (::stat(f->path.c_str(), &st) != 0) return f->Failed(ZIP_ER_READ, errno);
        auto* out = static_cast<zip_file_attributes_t*>(data);
        Z().file_attributes_init(out);
        out->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
        out->host_system = ZIP_OPSYS_UNIX;
        // Unix modes sit in the upper 16 bits: a regular file with mode 0644 has st_mode 0x81A4,
        // stored as 0x81A40000.
        out->external_file_attributes = (static_cast<zip_uint32_t>(st.st_mode) & 0xffff) << 16;
        return sizeof(zip_file_attributes_t);
      }
      case ZIP_SOURCE_ERROR:
        return Z().error_to_data(&f->error, data, length);
      case ZIP_SOURCE_FREE:
        // The last command for this source. The descriptor is still open here if reading ended
        // without a close, and the object that Create allocated is deleted.
        if (f->fd >= 0) ::close(f->fd);
        Z().error_fini(&f->error);
        delete f;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        // Seeking is not offered, so libzip reads the file from front to back. The attributes
        // command must be listed or libzip does not ask for it.
        return ZIP_SOURCE_SUPPORTS_READABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_GET_FILE_ATTRIBUTES);
      default:
        return f->Failed(ZIP_ER_OPNOTSUPP, 0);
    }
  }
  zip_int64_t Failed(int code, int system) {
    Z().error_set(&error, code, system);
    return -1;
  }
};
}  // namespace

ZipArchive::ZipArchive(ZipLimits limits) : limits_(limits) {}

ZipArchive::~ZipArchive() { Close(); }

// The loop only registers the entries; their contents are read, and `step` is called, while
// zip_close runs. The source files must therefore stay in place until this returns.
bool ZipArchive::Create(const std::string& target, const std::string& comment,
                        const std::vector<ZipEntrySource>& entries, std::string* error,
                        const WriteStep& step) {
  if (!ZipUsable(error)) return false;
  int64_t total = 0, done = 0;
  if (step)
    for (const ZipEntrySource& entry : entries) {
      struct stat st;
      // A file that cannot be examined adds nothing to the total; its error comes up later, when
      // libzip reaches that entry.
      if (::stat(entry.sourcePath.c_str(), &st) == 0) total += st.st_size;
    }
  int code = 0;
  zip_t* z = Z().open(target.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) return Fail(error, target + ": " + ZipErrorText(code));
  // Drops the handle, the sources already added and all pending changes. The strerror text belongs
  // to z, so callers build `why` from it before the discard.
  auto abandon = [&](const std::string& why) {
    Z().discard(z);
    return Fail(error, why);
  };
  for (const ZipEntrySource& entry : entries) {
    zip_source_t* src = nullptr;
    if (!step) {
      // Start 0 and length -1 take the whole file.
      src = Z().source_file(z, entry.sourcePath.c_str(), 0, -1);
    } else {
      auto* counted = new CountedFile{entry.sourcePath, &step, &done, total};
      src = Z().source_function(z, &CountedFile::Call, counted);
      // Until source_function succeeds the object belongs to this code; afterwards ZIP_SOURCE_FREE
      // deletes it, and a delete here would be a second one.
      if (!src) delete counted;
    }
    if (!src) return abandon(entry.sourcePath + ": " + Z().strerror(z));
    zip_int64_t index = Z().file_add(z, entry.name.c_str(), src, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      // file_add takes over the source only when it succeeds, so a refused one is freed here.
      Z().source_free(src);
      return abandon(entry.name + ": " + Z().strerror(z));
    }
    // Deflate always: readers of packs rely on the version the archive needs.
    // Its fastest level: a report is text, and most of a save's time went here.
    if (Z().set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0)
      return abandon(entry.name + ": " + Z().strerror(z));
  }
  if (Z().set_archive_comment(z, comment.data(), static_cast<zip_uint16_t>(comment.size())) != 0)
    return abandon(target + ": " + Z().strerror(z));
  {
    // The archive is written as it closes, by the library's own writes.
    FileSizeSignalHeld held;
    // A failed zip_close leaves z allocated, so it still has to be discarded.
    if (Z().close(z) != 0) return abandon(target + ": " + Z().strerror(z));
  }
  return true;
}

// The archive held before is closed first, so a failed call leaves none open.
bool ZipArchive::Open(const std::string& path, std::string* error) {
  Close();
  if (!ZipUsable(error)) return false;
  int code = 0;
  zip_t* z = Z().open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!z) return Fail(error, path + " is not a usable zip archive: " + ZipErrorText(code));
  return Opened(z, path, error);
}

// The caller keeps `fd` and may close it at any time. The duplicate shares its file offset, so
// reading the archive can move the caller's position.
bool ZipArchive::OpenDescriptor(int fd, const std::string& name, std::string* error) {
  Close();
  if (!ZipUsable(error)) return false;
  // The library takes the descriptor it is given and closes it.
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return Fail(error, name + ": " + SystemErrorText(errno));
  // Checked entry by entry as each is read, not as a whole: the workbook
  // library's large-file records leave gaps between entries that the
  // whole-archive check takes for damage.
  int code = 0;
  zip_t* z = Z().fdopen(own, ZIP_RDONLY, &code);
  // On failure zip_fdopen does not take the descriptor, so the duplicate is closed here.
  if (!z) {
    ::close(own);
    return Fail(error, name + " is not a usable zip archive: " + ZipErrorText(code));
  }
  return Opened(z, name, error);
}

// Takes over z, either storing or discarding it. Callers have run Close before, since an older
// handle in zip_ would be overwritten and lost. A count equal to maxEntries is accepted.
bool ZipArchive::Opened(zip_t* z, const std::string& path, std::string* error) {
  zip_int64_t count = Z().get_num_entries(z, 0);
  if (count > limits_.maxEntries) {
    Z().discard(z);
    return Fail(error, path + " holds " + std::to_string(count) + " entries, more than the " +
                           std::to_string(limits_.maxEntries) + " accepted");
  }
  zip_ = z;
  path_ = path;
  return true;
}

void ZipArchive::Close() {
  // Discard fits an archive opened for reading, which has nothing to write back. Calling Close
  // again does nothing.
  if (zip_) Z().discard(zip_);
  zip_ = nullptr;
  path_.clear();
}

std::string ZipArchive::Comment() const {
  if (!zip_) return {};
  int length = 0;
  const char* text = Z().get_archive_comment(zip_, &length, ZIP_FL_ENC_RAW);
  // Built from the length, so a comment with zero bytes in it comes back whole.
  return text ? std::string(text, static_cast<size_t>(length)) : std::string();
}

// Gives 0 with no archive open, so each index fails the range checks.
int64_t ZipArchive::EntryCount() const { return zip_ ? Z().get_num_entries(zip_, 0) : 0; }

std::string ZipArchive::EntryName(int64_t index) const {
  if (!zip_ || index < 0 || index >= EntryCount()) return {};
  const char* name = Z().get_name(zip_, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_RAW);
  // Copied, because the name's memory belongs to the archive and goes with Close.
  return name ? name : "";
}

int64_t ZipArchive::FindEntry(const std::string& name) const {
  if (!zip_) return -1;
  // Compares the stored bytes, case included; -1 when no entry matches.
  return Z().name_locate(zip_, name.c_str(), ZIP_FL_ENC_RAW);
}

bool ZipArchive::ExtractEntry(const std::string& name, const std::string& targetPath,
                              std::string* error) {
  int64_t index = FindEntry(name);
  if (index < 0) return Fail(error, path_ + " has no entry named " + name);
  return ExtractEntry(index, targetPath, error);
}

// The sink gets bytes before the checksum and length are confirmed, so on false the caller must
// drop what it received. A block is valid only during the call. When the sink itself returns
// false, `error` is left untouched and the sink's owner has to give the reason.
bool ZipArchive::ReadEntry(int64_t index, const std::function<bool(std::string_view block)>& sink,
                           std::string* error) {
  if (!zip_) return Fail(error, "No archive is open");
  if (index < 0 || index >= EntryCount())
    return Fail(error, path_ + " has no entry " + std::to_string(index + 1));
  const auto at = static_cast<zip_uint64_t>(index);
  zip_stat_t st;
  Z().stat_init(&st);
  if (Z().stat_index(zip_, at, 0, &st) != 0) return Fail(error, path_ + ": " + Z().strerror(zip_));
  const std::string name = EntryName(index);
  if (!name.empty() && name.back() == '/') return Fail(error, path_ + ": entry " + name + " is a folder");
  // Refuses by the stated size before anything is unpacked, when the archive gives one.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(limits_.maxEntryBytes))
    return Fail(error, path_ + ": entry " + name + " is larger than " +
                           std::to_string(limits_.maxEntryBytes) + " bytes");

  // The deleter closes the entry on each way out, before the archive itself can be closed.
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> in(Z().fopen_index(zip_, at, 0), Z().fclose);
  if (!in) return Fail(error, path_ + ": entry " + name + ": " + Z().strerror(zip_));
  auto buf = std::make_unique_for_overwrite<char[]>(kCopyBlock);
  int64_t total = 0;
  for (;;) {
    // The library checks the entry's checksum once its last byte is read.
    zip_int64_t n = Z().fread(in.get(), buf.get(), kCopyBlock);
    if (n < 0) return Fail(error, path_ + ": entry " + name + " is damaged: " + Z().file_strerror(in.get()));
    if (n == 0) break;
    // Counted before the block is passed on: with a limit of 100000, blocks of 65536 and 34464
    // pass, and one byte more is refused without reaching the sink.
    total += n;
    // The stored size may lie; the limit holds for the bytes actually produced.
    if (total > limits_.maxEntryBytes)
      return Fail(error, path_ + ": entry " + name + " is larger than " + std::to_string(limits_.maxEntryBytes) +
                             " bytes");
    if (!sink(std::string_view(buf.get(), static_cast<size_t>(n)))) return false;
  }
  if ((st.valid & ZIP_STAT_SIZE) && static_cast<zip_uint64_t>(total) != st.size)
    return Fail(error, path_ + ": entry " + name + " is damaged: its length does not match");
  return true;
}

bool ZipArchive::ExtractEntry(int64_t index, const std::string& targetPath, std::string* error) {
  if (!zip_) return Fail(error, "No archive is open");
  // Checked before the file is created, so a bad index leaves nothing on disk.
  if (index < 0 || index >= EntryCount())
    return Fail(error, path_ + " has no entry " + std::to_string(index + 1));
  int fd = OpenNewFile(targetPath);
  if (fd < 0) return Fail(error, "Cannot create " + targetPath + ": " + SystemErrorText(errno));
  // Set either by ReadEntry or, for a failed write, by the sink below; ReadEntry does not
  // overwrite the sink's reason.
  std::string why;
  bool ok = ReadEntry(
      index,
      [&](std::string_view block) {
        if (WriteAll(fd, block.data(), block.size())) return true;
        why = "Cannot write " + targetPath + ": " + SystemErrorText(errno);
        return false;
      },
      &why);
  // Closing can report a write error that was delayed until now. After an earlier failure the
  // first reason is kept.
  if (::close(fd) != 0 && ok) {
    why = "Cannot write " + targetPath + ": " + SystemErrorText(errno);
    ok = false;
  }
  // A partly written or damaged file is removed, so the target exists afterwards only when the
  // whole entry passed.
  if (!ok) {
    ::unlink(targetPath.c_str());
    return Fail(error, why);
  }
  return true;
}

}  // namespace kex
