#include "common/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/Fields.h"
#include "common/TextFile.h"
#include "platform/Desktop.h"
#include "platform/FileLookup.h"
#include "platform/Processes.h"

namespace kex {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return Upper(std::string(text.substr(0, prefix.size()))) == Upper(std::string(prefix));
}

bool HasWebScheme(std::string_view a) {
  return StartsWithNoCase(a, "http://") || StartsWithNoCase(a, "https://") ||
         StartsWithNoCase(a, "ftp://");
}

std::string FolderPart(std::string_view text) {
  size_t pos = text.rfind('/');
  if (pos == std::string_view::npos) pos = text.rfind('\\');
  if (pos == std::string_view::npos) return {};
  return std::string(text.substr(0, pos + 1));
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The home folder of `user`, of the running user when it is empty; "" when
// there is no such user.
std::string HomeFolderOf(const std::string& user) {
  if (user.empty()) {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
  }
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  const int rc = user.empty() ? ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found)
                              : ::getpwnam_r(user.c_str(), &entry, buf.data(), buf.size(), &found);
  return rc == 0 && found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

bool NamesSomething(const std::string& path) {
  struct stat st;
  return ::stat(FindFileAnyCase(path).c_str(), &st) == 0;
}
}  // namespace

int ClassifyAddress(std::string& address, AddressRule rule) {
  address = TrimBlanks(address);
  const std::string& a = address;
  if (a.find('\\') != std::string::npos) return kLocalAddress;
  if (a.starts_with("/") || a.starts_with("./") || a.starts_with("../") || a.starts_with("~") ||
      StartsWithNoCase(a, "file:/"))
    return kLocalAddress;
  if (HasWebScheme(a)) return kWebAddress;
  if (a.empty() || NamesSomething(a)) return kLocalAddress;
  std::string searched = rule == AddressRule::Viewer ? NthField(a, 1, " ") : a;
  bool hostLike = searched.find('/') != std::string::npos || CountFields(a, ".") > 2;
  if (!hostLike) return kLocalAddress;
  address = "http://" + address;
  return kWebAddress;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

namespace {

// This computer's own name, which a file:// address may give as its host.
bool IsThisComputer(std::string_view host) {
  if (host.empty() || Upper(std::string(host)) == "LOCALHOST") return true;
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return false;
  return Upper(std::string(host)) == Upper(name);
}

// For "file:/p", "file:///p" and "file://host/p": where the path begins
// (its first "/") and the host ("" when none is given).
bool SplitFileAddress(std::string_view address, std::string_view& host, std::string_view& path) {
  if (!StartsWithNoCase(address, "file:/")) return false;
  std::string_view rest = address.substr(5);
  host = {};
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    host = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  path = rest;
  return true;
}

}  // namespace

std::string ForeignFileHost(std::string_view address) {
  std::string_view host, path;
  const std::string text = TrimBlanks(address);
  if (!SplitFileAddress(text, host, path) || IsThisComputer(host)) return {};
  return std::string(host);
}

std::string LocalPathOfAddress(std::string_view address) {
  std::string path = ToLocalSeparators(TrimBlanks(address));
  std::string_view host, named;
  if (SplitFileAddress(path, host, named)) {
    // "file:/p", "file:///p" and "file://localhost/p" name /p of this machine.
    return IsThisComputer(host) && !named.empty() ? PercentDecode(named) : path;
  }
  if (!path.starts_with("~")) return path;
  const size_t slash = path.find('/');
  const std::string home = HomeFolderOf(path.substr(1, slash == std::string::npos ? slash : slash - 1));
  if (home.empty()) return path;
  return home + (slash == std::string::npos ? std::string() : path.substr(slash));
}

std::string AbsolutePathOfAddress(std::string_view address, std::string* refused) {
  if (refused) refused->clear();
  if (const std::string host = ForeignFileHost(address); !host.empty()) {
    if (refused)
      *refused = TrimBlanks(address) + ": names a file on the computer \"" + host +
                 "\"; only file:// addresses of this computer open (file:///folder/report.kex)";
    return TrimBlanks(address);
  }
  std::string path = LocalPathOfAddress(address);
  if (path.empty() || path.starts_with("/")) return path;
  while (path.starts_with("./")) path.erase(0, 2);
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return path;
  std::string folder(cwd);
  if (folder.back() != '/') folder += '/';
  return path == "." ? folder : folder + path;
}

int ClassifyPath(std::string_view raw) {
  std::string p = TrimBlanks(raw);
  if (!p.empty() && (p[0] == '\\' || p[0] == '/' || p[0] == '~')) return kAbsolutePath;
  if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return kAbsolutePath;
  if (HasWebScheme(p)) return kAbsolutePath;
  return kRelativePath;
}

std::string ExistingFileAnyCase(const std::string& path) {
  // Without waiting: a FIFO with no writer would hold an ordinary open.
  auto open = [](const std::string& p) {
    return ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  };
  // A name that opens as written needs no search; a miss gets the search.
  const bool asWritten = path.find('\\') == std::string::npos;
  std::string found = path;
  int fd = asWritten ? open(path) : -1;
  if (fd < 0 && (!asWritten || errno == ENOENT || errno == ENOTDIR)) {
    found = FindFileAnyCase(path);
    if (!asWritten || found != path) fd = open(found);
  }
  if (fd < 0) return {};
  struct stat st;
  const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  if (!file) found.clear();
  return found;
}

int FileExists(const std::string& path) { return ExistingFileAnyCase(path).empty() ? 0 : 1; }

std::optional<std::string> ReportLocalFile(std::string_view name, const std::string& reportFolder,
                                           AddressRule rule) {
  std::string address = TrimBlanks(std::string(name));
  if (HasWebScheme(address)) return std::nullopt;
  const std::string local = LocalPathOfAddress(address);
  if (ClassifyPath(local) == kRelativePath) {
    if (std::string found = ExistingFileAnyCase(local); !found.empty()) return found;
    if (!reportFolder.empty()) {
      const std::string beside = reportFolder.back() == '/' ? reportFolder + local : reportFolder + "/" + local;
      if (std::string found = ExistingFileAnyCase(beside); !found.empty()) return found;
    }
  }
  if (ClassifyAddress(address, rule) == kWebAddress) return std::nullopt;
  return FindFileAnyCase(local);
}

int TryCreateFile(const std::string& path) {
  FILE* f = std::fopen(ToLocalSeparators(path).c_str(), "wb");
  if (!f) return 1;
  std::fclose(f);
  return 0;
}

void SetBusyPointer(int mode, BusyPointer& pointer) {
  if (mode == 1) pointer.SetBusy(true);
  else if (mode == 0) pointer.SetBusy(false);
}

void WaitForProcess(int32_t pid, EventPump& pump) {
  if (pid <= 0) return;
  while (WaitForProcessEnd(pid, 100) == WaitOutcome::TimedOut) pump.ProcessPendingEvents();
}

}  // namespace kex
