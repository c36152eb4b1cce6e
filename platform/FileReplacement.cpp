#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "platform/FileLookup.h"
#include "platform/FileWrites.h"
#include "platform/ProcessFiles.h"
#include "platform/ScopedFd.h"

namespace kex {

namespace {

constexpr int kNameAttempts = 100;
constexpr int kMaxLinkDepth = 40;
constexpr size_t kWriteChunk = size_t(64) << 10;
// Room for the dot, the suffix and its dot below the usual 255-byte name limit.
constexpr size_t kMaxTempBaseBytes = 240;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ErrorText(int error) {
  char buf[256];
  return ::strerror_r(error, buf, sizeof buf);
}

std::string CannotWrite(const std::string& path, int error) {
  return path + ": cannot be written (" + ErrorText(error) + ")";
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == gid) return true;
  return false;
}

// The write bit that applies to this user; the administrator, whom the
// system lets write anything, is held back only by a file with none at all.
bool UserMayWrite(const std::string& path, const struct stat& st) {
  const uid_t uid = ::geteuid();
  if (uid == 0) return (st.st_mode & 0222) != 0;
  mode_t bit = S_IWOTH;
  if (st.st_uid == uid) bit = S_IWUSR;
  else if (InGroup(st.st_gid)) bit = S_IWGRP;
  return (st.st_mode & bit) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Locked against change (immutable, or append-only): not even the
// administrator may put another file in its place.
bool LockedAgainstChange(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  int flags = 0;
  const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
  ::close(fd);
  return locked;
}

// What the umask leaves of 0666: the mode of any new document. Read from
// the process status, as setting the mask to learn it races other threads;
// its line comes early, so one small read finds it.
mode_t NewFileMode() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[1024];
    ssize_t n;
    do n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n > 0) {
      text[n] = '\0';
      unsigned mask = 0;
      for (const char* line = text; line; line = std::strchr(line, '\n')) {
        if (*line == '\n') ++line;
        if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &mask) == 1)
          return 0666 & ~static_cast<mode_t>(mask);
      }
    }
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

// The folder of our own an existing file's new content is named in for the
// moment of the rename, when it lies on the same file system as `folder`;
// empty when none does.
std::mutex standInMutex;
std::string standInFolder;

std::string StandInFolderFor(const std::string& folder) {
  std::string standIn;
  {
    std::lock_guard<std::mutex> lock(standInMutex);
    standIn = standInFolder;
  }
  struct stat a, b;
  if (standIn.empty() || ::stat(standIn.c_str(), &a) != 0 || !S_ISDIR(a.st_mode) ||
      ::stat(folder.c_str(), &b) != 0 || a.st_dev != b.st_dev)
    return {};
  return standIn;
}
}  // namespace

std::string RandomNameSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::string s(8, 'x');
  for (char& c : s) c = kChars[engine() % (sizeof(kChars) - 1)];
  return s;
}

int OpenNewFile(const std::string& path, unsigned mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int OpenTempBeside(const std::string& target, std::string& tempPath, unsigned mode) {
  const std::string folder = FolderOf(target);
  // A leading dot keeps half-written files out of listings.
  std::string base = "." + BaseOf(target);
  if (base.size() > kMaxTempBaseBytes) base.resize(kMaxTempBaseBytes);
  // A process that dies before the rename leaves it to the next start.
  return CreateFirstFreeFile([&](int) { return folder + "/" + base + "." + RandomNameSuffix(); }, kNameAttempts,
                             tempPath, O_WRONLY, mode);
}

namespace {

// As ResolveWriteTarget; `lastError` gets 0 when `st` holds the status of
// the target (no link, so stat would say the same), the errno of a look-up
// that failed, or -1 when the target is still to be asked about.
bool ResolveTarget(const std::string& path, std::string& target, struct stat& st, int& lastError) {
  target = path;
  lastError = -1;
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    if (::lstat(target.c_str(), &st) != 0) {
      lastError = errno;
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      lastError = 0;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), link, sizeof link - 1);
    if (n <= 0) return true;
    std::string next(link, static_cast<size_t>(n));
    target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

}  // namespace

bool ResolveWriteTarget(const std::string& path, std::string& target) {
  struct stat st;
  int lastError;
  return ResolveTarget(path, target, st, lastError);
}

namespace {

// Why `path` cannot be replaced, or nothing; `target` gets the file a link
// leads to and `found` whether it is there, with its status in `st`.
std::string Refusal(const std::string& path, std::string& target, struct stat& st, bool& found,
                    const SourceFiles* sources) {
  found = false;
  if (path.empty() || path.back() == '/') return path + ": no file name";
  int statError;
  if (!ResolveTarget(path, target, st, statError)) return CannotWrite(path, ELOOP);
  if (statError < 0) statError = ::stat(target.c_str(), &st) == 0 ? 0 : errno;
  if (statError == 0) {
    found = true;
    if (!S_ISREG(st.st_mode)) return target + ": not a file";
    if (sources) {
      std::string same = sources->Refusal(path, st.st_dev, st.st_ino);
      if (!same.empty()) return same;
    }
    if (!UserMayWrite(target, st)) return target + ": the file is read-only" + std::string(kLeftAsItIs);
    if (LockedAgainstChange(target))
      return target + ": the file is locked against changes" + std::string(kLeftAsItIs);
  } else if (statError != ENOENT) {
    return CannotWrite(target, statError);
  }
  const std::string folder = FolderOf(target);
  // Named as the file the user asked for; the cause says what its folder lacks.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return CannotWrite(target, errno);
  return {};
}

}  // namespace

void SetReplacementStandInFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(standInMutex);
  standInFolder = folder;
}

std::string ReplaceRefusal(const std::string& path, const SourceFiles* sources) {
  std::string target;
  struct stat st;
  bool found;
  return Refusal(path, target, st, found, sources);
}

FileReplacement::FileReplacement(const std::string& path, const SourceFiles* sources) : given_(path) {
  if (sources) {
    sources_ = *sources;
    recording_.emplace(*sources_);
  }
  struct stat st;
  const std::string refusal = Refusal(path, target_, st, existed_, sources);
  if (!refusal.empty()) {
    error_ = refusal;
    target_ = path;
    existed_ = false;
    return;
  }
  folder_ = FolderOf(target_);
  if (existed_) {
    mode_ = st.st_mode & 07777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
  } else {
    mode_ = NewFileMode();
  }
  // Nobody but this process can open an unnamed file, and it goes with it.
  do {
    // Readable too: the content is read back before it takes the place.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ >= 0) {
    unnamed_ = true;
    return;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error_ = CannotWrite(target_, errno);
    return;
  }
  fd_ = OpenTempBeside(target_, named_, 0600);
  if (fd_ < 0) error_ = CannotWrite(target_, errno);
}

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Fail(int error) {
  failed_ = true;
  if (error_.empty()) error_ = CannotWrite(target_, error);
  return false;
}

void FileReplacement::HashBuffered() const {
  written_.Add(std::string_view(buffer_).substr(hashed_));
  hashed_ = buffer_.size();
}

bool FileReplacement::Flush() {
  HashBuffered();
  if (!WriteAll(fd_, buffer_.data(), buffer_.size())) return Fail(errno);
  buffer_.clear();
  hashed_ = 0;
  return true;
}

bool FileReplacement::Write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return false;
  buffer_.append(bytes);
  return buffer_.size() < kWriteChunk || Flush();
}

bool FileReplacement::WriteLine(std::string_view line) { return Write(line) && Write("\r\n"); }

bool FileReplacement::WriteContentOf(const std::string& source) {
  if (fd_ < 0 || failed_) return false;
  int in;
  // Not blocking: a pipe in the file's place is refused, not waited for.
  do in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  while (in < 0 && errno == EINTR);
  auto unreadable = [&](int error) {
    error_ = source + ": cannot be read (" + ErrorText(error) + ")";
    return Fail(error);
  };
  if (in < 0) return unreadable(errno);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return unreadable(EINVAL);
  }
  std::vector<char> block(kWriteChunk);
  bool ok = Flush();
  while (ok) {
    const ssize_t n = ::read(in, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = unreadable(errno);
      break;
    }
    if (n == 0) break;
    ok = Write(std::string_view(block.data(), static_cast<size_t>(n)));
  }
  ::close(in);
  return ok;
}

bool FileReplacement::LinkIntoPlace() {
  if (!unnamed_) {
    if (::rename(named_.c_str(), target_.c_str()) != 0) return Fail(errno);
    ForgetProcessFiles(named_);
    named_.clear();
    return true;
  }
  auto link = [&](const std::string& name) { return LinkOpenFile(fd_, name); };
  if (!existed_) {
    if (link(target_)) return true;
    if (errno != EEXIST || exclusive_) return Fail(errno);
  }
  if (exclusive_) return Fail(EEXIST);
  // A name cannot be linked over an existing file: the content takes a name
  // for the moment of the rename. In a folder of ours on the same file
  // system, a process killed in that moment leaves it to that folder's
  // clean-up; else it is a hidden name beside the file.
  std::string base = "." + BaseOf(target_);
  if (base.size() > kMaxTempBaseBytes) base.resize(kMaxTempBaseBytes);
  std::vector<std::string> prefixes;
  const std::string standIn = StandInFolderFor(folder_);
  if (!standIn.empty()) prefixes.push_back(standIn + "/replacing.");
  prefixes.push_back(folder_ + "/" + base + ".");
  for (size_t p = 0; p < prefixes.size(); ++p) {
    // A mount of the same file system elsewhere may still refuse the
    // stand-in folder: beside the file then.
    const bool fallsBack = p + 1 < prefixes.size();
    for (int i = 0;; ++i) {
      if (i == kNameAttempts) return Fail(EEXIST);
      const std::string name = prefixes[p] + RandomNameSuffix();
      // Listed before it is there: a process killed then leaves it listed.
      const std::optional<std::string> before = NoteProcessFileToCome(name, fd_);
      if (!link(name)) {
        const int why = errno;
        ForgetProcessFileToCome(name, before);
        if (why == EEXIST) continue;
        if (why == EXDEV && fallsBack) break;
        return Fail(why);
      }
      if (::rename(name.c_str(), target_.c_str()) == 0) {
        ForgetProcessFiles(name);
        return true;
      }
      const int saved = errno;
      ::unlink(name.c_str());
      ForgetProcessFileToCome(name, before);
      if (saved == EXDEV && fallsBack) break;
      return Fail(saved);
    }
  }
  return Fail(EXDEV);
}

bool FileReplacement::Prepare() {
  if (fd_ < 0) {
    if (error_.empty()) error_ = target_ + ": nothing was written" + std::string(kLeftAsItIs);
    return false;
  }
  bool ok = !failed_ && Flush();
  if (ok) {
    if (existed_ && (owner_ != ::geteuid() || group_ != ::getegid())) {
      // Where the owner cannot be kept, the group still may be; failing
      // both, the file is the user's own, as any new file would be.
      const int kept = ::fchown(fd_, owner_, group_) == 0 ? 0 : ::fchown(fd_, static_cast<uid_t>(-1), group_);
      (void)kept;
    }
    // After the owner: changing it clears the set-id bits.
    ok = ::fchmod(fd_, static_cast<mode_t>(mode_)) == 0 || Fail(errno);
  }
  ok = ok && (::fsync(fd_) == 0 || Fail(errno));
  ok = ok && ReadBack();
  if (ok && sources_) {
    // A file the work read after it began (a picture, an include) is one
    // of its sources too.
    struct stat st;
    if (::stat(target_.c_str(), &st) == 0) {
      std::string same = sources_->Refusal(given_, st.st_dev, st.st_ino);
      if (!same.empty()) {
        error_ = std::move(same);
        ok = Fail(0);
      }
    }
  }
  if (ok && expected_) {
    // As late as can be: another program may have written the file since
    // it was read, and its work must not be undone.
    std::string why;
    const std::optional<FileIdentity> now = IdentityOfFile(target_, &why);
    const std::string what = now ? IdentityDifference(*expected_, *now) : "it is gone or cannot be read";
    if (!what.empty()) {
      error_ = target_ + ": " + what + " since it was opened" + std::string(kLeftAsItIs);
      ok = Fail(0);
    }
  }
  if (ok) {
    struct stat st;
    ok = ::fstat(fd_, &st) == 0 || Fail(errno);
    if (ok)
      ready_ = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                            static_cast<int64_t>(st.st_size), written_.Value()};
  }
  if (ok && !unnamed_) {
    // A named file's last write error may wait for its close.
    const int fd = fd_;
    fd_ = -1;
    ok = ::close(fd) == 0 || Fail(errno);
  }
  if (!ok) Discard();
  prepared_ = ok;
  return ok;
}

bool FileReplacement::ReadBack() {
  int fd = fd_;
  ScopedFd named;
  if (!unnamed_) {
    do named.reset(::open(named_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    while (named.get() < 0 && errno == EINTR);
    if (named.get() < 0) return Fail(errno);
    fd = named.get();
  }
  ContentHash read;
  std::vector<char> block(kWriteChunk);
  int64_t size = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno);
    if (n == 0) break;
    read.Add(std::string_view(block.data(), static_cast<size_t>(n)));
    size += n;
  }
  std::string why;
  if (read.Value() != written_.Value()) why = "read back, the file does not hold what was written";
  else if (check_) why = check_(fd, size);
  if (why.empty()) return true;
  error_ = target_ + ": " + why + std::string(kLeftAsItIs);
  return Fail(0);
}

bool FileReplacement::Place() {
  if (!prepared_) return false;
  prepared_ = false;
  bool ok;
  {
    // A work file of this process stays one with its new content, listed
    // under its name before the content takes it.
    ProcessFileStep step;
    const bool listed = goesWithProcess_ || ProcessFileListed(target_);
    std::optional<std::string> before;
    if (listed) {
      ScopedFd named;
      if (!unnamed_) named.reset(::open(named_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      before = NoteProcessFileToCome(target_, unnamed_ ? fd_ : named.get());
    }
    ok = LinkIntoPlace();
    if (!ok && listed) ForgetProcessFileToCome(target_, before);
    if (ok) placed_ = ready_;
  }
  if (ok) {
    // The new name itself is made durable with its folder.
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  Discard();
  return ok;
}

bool FileReplacement::Commit() { return Prepare() && Place(); }

void FileReplacement::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!named_.empty()) {
    RemoveProcessFile(named_);
    named_.clear();
  }
  buffer_.clear();
  hashed_ = 0;
}

std::string CauseAfterFileLeftSaid(std::string_view cause) {
  constexpr std::string_view kParagraph = "\r\r";
  std::string out;
  for (size_t from = 0; from <= cause.size();) {
    size_t end = cause.find(kParagraph, from);
    if (end == std::string_view::npos) end = cause.size();
    std::string part(cause.substr(from, end - from));
    if (part.ends_with(kLeftAsItIs)) part.resize(part.size() - kLeftAsItIs.size());
    if (!part.empty() && std::string_view(".!?:").find(part.back()) == std::string_view::npos) part += '.';
    if (!out.empty()) out += kParagraph;
    out += part;
    from = end + kParagraph.size();
  }
  return out;
}

std::string FreeNameBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string base = extension ? path.substr(0, dot) : path;
  const std::string ext = extension ? path.substr(dot) : std::string(".kex");
  for (int n = 1;; ++n) {
    const std::string name = base + " with marks" + (n > 1 ? " " + std::to_string(n) : "") + ext;
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return name;
  }
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error,
                         const SourceFiles* sources) {
  FileReplacement file(path, sources);
  const bool ok = file.IsOpen() && file.Write(bytes) && file.Commit();
  if (!ok && error) *error = file.Error();
  return ok;
}

bool ReplaceFileWithContentOf(const std::string& path, const std::string& source, std::string* error,
                              const SourceFiles* sources) {
  FileReplacement file(path, sources);
  const bool ok = file.IsOpen() && file.WriteContentOf(source) && file.Commit();
  if (!ok && error) *error = file.Error();
  return ok;
}

bool MoveToNewName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that cannot rename without replacing: a link is never
  // made over a file either.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

ScratchFile::ScratchFile(const std::string& folder, const std::string& name) {
  // Never the root folder by a missing work folder.
  if (folder.empty()) {
    error_ = "no work folder for " + name;
    return;
  }
  const int fd = OpenTempBeside(folder + "/" + name, path_, 0600);
  if (fd < 0) {
    error_ = CannotWrite(folder, errno);
    path_.clear();
    return;
  }
  ::close(fd);
}

ScratchFile::~ScratchFile() {
  if (!path_.empty()) RemoveProcessFile(path_);
}

}  // namespace kex
