/*
 * Decides whether a text names a local file or a web address, and turns local ones into paths that
 * can be opened. Classification goes first by form, then by scheme, and only ClassifyAddress goes
 * on to the disk and to guessing at hosts. LocalPathOfAddress does the conversion of "\", "file:"
 * and "~"; AbsolutePathOfAddress and ReportLocalFile build on it. Look-ups go through
 * FindFileAnyCase, so letter case need not match. The disk and the current folder are consulted at
 * each call, so the same text can get another answer later.
 */
#include "common/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// "/" takes precedence wherever it stands: "a/b\c" gives "a/", not "a/b\".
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
  // For the running user a non-empty HOME goes before the password database; a named user is
  // looked up in the database only.
  if (user.empty()) {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
  }
  struct passwd entry;
  struct passwd* found = nullptr;
  // The strings in `entry` point into this buffer, so the folder is copied out before returning.
  // An entry too big for it makes the call fail, which reads as no such user.
  std::vector<char> buf(16384);
  const int rc = user.empty() ? ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found)
                              : ::getpwnam_r(user.c_str(), &entry, buf.data(), buf.size(), &found);
  return rc == 0 && found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

// stat follows links, so a dangling link counts as nothing here, unlike in NamesAnyEntry.
bool NamesSomething(const std::string& path) {
  struct stat st;
  return ::stat(FindFileAnyCase(path).c_str(), &st) == 0;
}

// Anything at all under that name here, a dangling or looping link too.
bool NamesAnyEntry(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 || ::lstat(FindFileAnyCase(path).c_str(), &st) == 0;
}

// An empty text fails, and the host and port tests below rely on that: they never pass std::stoi
// an empty string or take the front of an empty label.
bool AllOf(std::string_view text, bool (*test)(unsigned char)) {
  for (unsigned char c : text)
    if (!test(c)) return false;
  return !text.empty();
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsIpv6Character(unsigned char c) { return HexDigit(static_cast<char>(c)) >= 0 || c == ':' || c == '.'; }
// Setting bit 0x20 maps capitals onto small letters, so one range test covers both cases.
bool IsLabelCharacter(unsigned char c) { return IsDigit(c) || c == '-' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The length and digit tests must come before std::stoi, which throws on text that is no number or
// is too large; five digits always fit an int.
bool IsPort(std::string_view port) { return port.size() <= 5 && AllOf(port, IsDigit) && std::stoi(std::string(port)) <= 65535; }

bool IsIpv4(std::string_view host) {
  int parts = 0;
  // `from` may equal the size so that an empty part after a final dot is still examined: "1.2.3."
  // fails on it instead of passing as three parts. After the last part `from` is size + 1 and the
  // loop ends.
  for (size_t from = 0; from <= host.size(); ++parts) {
    const size_t dot = std::min(host.find('.', from), host.size());
    const std::string_view part = host.substr(from, dot - from);
    if (part.size() > 3 || !AllOf(part, IsDigit) || std::stoi(std::string(part)) > 255) return false;
    from = dot + 1;
  }
  return parts == 4;
}

// A name of the domain system: two labels or more, the last not a number.
bool IsDomainName(std::string_view host) {
  // 253 and, below, 63 are the domain system's limits for a name and a label.
  if (host.size() > 253) return false;
  int labels = 0;
  std::string_view last;
  for (size_t from = 0; from <= host.size(); ++labels) {
    const size_t dot = std::min(host.find('.', from), host.size());
    last = host.substr(from, dot - from);
    if (last.size() > 63 || !AllOf(last, IsLabelCharacter) || last.front() == '-' || last.back() == '-') return false;
    from = dot + 1;
  }
  return labels >= 2 && !AllOf(last, IsDigit);
}

// Of the two places a relative name is sought, the one whose failure tells:
// something there that cannot be read (a looping link, a folder), or the
// folder it would be in, rather than nothing at all.
std::string MissingFileNamed(const std::string& here, const std::string& beside) {
  if (NamesAnyEntry(here)) return FindFileAnyCase(here);
  // For "inc/x.kex" missing in both places, with a folder "inc" beside the report and none here,
  // the path beside the report is reported, since only the file itself is lacking there.
  const bool besideTells = NamesAnyEntry(beside) || (NamesAnyEntry(FolderPart(beside)) && !NamesAnyEntry(FolderPart(here)));
  return FindFileAnyCase(besideTells ? beside : here);
}

}  // namespace

bool LooksLikeHost(std::string_view text) {
  std::string_view host = text;
  if (host.starts_with("[")) {
    // [IPv6], with a port or without
    const size_t close = host.find(']');
    // The shortest form accepted is "[::]", whose "]" is at index 3.
    if (close == std::string_view::npos || close < 3) return false;
    const std::string_view inside = host.substr(1, close - 1), rest = host.substr(close + 1);
    if (!AllOf(inside, IsIpv6Character) || inside.find(':') == std::string_view::npos) return false;
    return rest.empty() || (rest.starts_with(":") && IsPort(rest.substr(1)));
  }
  // The split is at the first colon, so an IPv6 address without brackets fails: what follows holds
  // another colon and is no port.
  if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    if (!IsPort(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  return Upper(std::string(host)) == "LOCALHOST" || IsIpv4(host) || IsDomainName(host);
}

namespace {

// A host whose name no file's first word could have: one beginning "www.",
// localhost, an IPv4 or [IPv6] address, any host with a port.
bool NoFilesWord(std::string_view host) {
  if (!LooksLikeHost(host)) return false;
  // LooksLikeHost has already checked the port, so a colon here means a valid one.
  if (host.starts_with("[") || host.find(':') != std::string_view::npos) return true;
  return StartsWithNoCase(host, "www.") || Upper(std::string(host)) == "LOCALHOST" || IsIpv4(host);
}

bool LocalByItsForm(const std::string& a) {
  return a.find('\\') != std::string::npos || a.starts_with("/") || a.starts_with("./") || a.starts_with("../") ||
         a.starts_with("~") || StartsWithNoCase(a, "file:/");
}

}  // namespace

int ClassifyNameInReport(std::string& name) {
  name = TrimBlanks(name);
  return !LocalByItsForm(name) && HasWebScheme(name) ? kWebAddress : kLocalAddress;
}

int ClassifyAddress(std::string& address) {
  if (ClassifyNameInReport(address) == kWebAddress) return kWebAddress;
  const std::string& a = address;
  if (a.empty() || LocalByItsForm(a) || NamesSomething(a)) return kLocalAddress;
  // What comes before the first "/" is the host, so the viewer's rule (the
  // first blank-separated word) and the control's (the whole address)
  // agree: a blank before it is in no host.
  const std::string host = a.substr(0, a.find('/'));
  if (!NoFilesWord(host) || NamesAnyEntry(host)) return kLocalAddress;
  address = "http://" + address;
  return kWebAddress;
}

// The cause is recognised by its wording, so `said` must end with exactly the system's text for
// ENOENT; anything added after it suppresses the hint.
std::string SaidMissing(std::string said, std::string_view name) {
  static const std::string kMissing = std::strerror(ENOENT);
  const std::string a = TrimBlanks(std::string(name));
  if (!said.ends_with(kMissing) || LocalByItsForm(a) || HasWebScheme(a)) return said;
  // Shaped as the names once fetched on a guess: a host before a "/", or
  // one of three dotted parts or more.
  const size_t slash = a.find('/');
  const std::string host = a.substr(0, slash);
  // "conf.d/x.kex" needs only a host before its "/", while a name without "/" needs three parts:
  // "sales.q1.kex" gets the hint, "sales.kex" does not.
  if (!LooksLikeHost(host) || (slash == std::string::npos && CountFields(host, ".") < 3)) return said;
  return said + "; to fetch it from the web, write http://" + a;
}

// One pass, so decoded text is not decoded again: "%2541" gives "%41".
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
      // %00 stays undecoded because a zero byte would end the path early in system calls. For
      // "%41", 4 * 16 + 1 = 65 is "A".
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
  // When the own name cannot be had, any host but "localhost" counts as another computer.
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

// Separators are converted before decoding, so a "\" written as %5C survives as part of the name.
// An address of another computer comes back undecoded.
std::string LocalPathOfAddress(std::string_view address) {
  std::string path = ToLocalSeparators(TrimBlanks(address));
  std::string_view host, named;
  if (SplitFileAddress(path, host, named)) {
    // "file:/p", "file:///p" and "file://localhost/p" name /p of this machine.
    return IsThisComputer(host) && !named.empty() ? PercentDecode(named) : path;
  }
  if (!path.starts_with("~")) return path;
  const size_t slash = path.find('/');
  // For "~ann/p" the slash is at 4 and three characters are taken, "ann"; for "~/p" none are,
  // which means the running user.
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
  // Without a current folder the path is returned still relative, so callers cannot count on a
  // leading "/".
  if (!::getcwd(cwd, sizeof cwd)) return path;
  std::string folder(cwd);
  if (folder.back() != '/') folder += '/';
  return path == "." ? folder : folder + path;
}

int ClassifyPath(std::string_view raw) {
  std::string p = TrimBlanks(raw);
  if (!p.empty() && (p[0] == '\\' || p[0] == '/' || p[0] == '~')) return kAbsolutePath;
  // A drive needs its backslash: "C:\x" is absolute, "C:x" relative.
  if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return kAbsolutePath;
  if (HasWebScheme(p)) return kAbsolutePath;
  return kRelativePath;
}

// Opening is the test, so a file that exists but may not be read gives the empty text as well.
std::string ExistingFileAnyCase(const std::string& path) {
  // Without waiting: a FIFO with no writer would hold an ordinary open.
  auto open = [](const std::string& p) {
    return ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  };
  // A name that opens as written needs no search; a miss gets the search.
  const bool asWritten = path.find('\\') == std::string::npos;
  std::string found = path;
  int fd = asWritten ? open(path) : -1;
  // Only a name that was not found is worth searching for in other letter case; a refusal such as
  // missing permission ends here. errno is still that of the open just above.
  if (fd < 0 && (!asWritten || errno == ENOENT || errno == ENOTDIR)) {
    found = FindFileAnyCase(path);
    if (!asWritten || found != path) fd = open(found);
  }
  if (fd < 0) return {};
  struct stat st;
  // A folder can be opened for reading, so its type has to be checked too.
  const bool file = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  if (!file) found.clear();
  return found;
}

int FileExists(const std::string& path) { return ExistingFileAnyCase(path).empty() ? 0 : 1; }

std::optional<std::string> ReportLocalFile(std::string_view name, const std::string& reportFolder) {
  std::string address = TrimBlanks(std::string(name));
  // Classified on a copy, as only the answer is wanted here.
  if (std::string web = address; ClassifyNameInReport(web) == kWebAddress) return std::nullopt;
  const std::string local = LocalPathOfAddress(address);
  std::string beside;
  if (ClassifyPath(local) == kRelativePath) {
    if (std::string found = ExistingFileAnyCase(local); !found.empty()) return found;
    if (!reportFolder.empty()) {
      beside = reportFolder.back() == '/' ? reportFolder + local : reportFolder + "/" + local;
      if (std::string found = ExistingFileAnyCase(beside); !found.empty()) return found;
    }
  }
  // `beside` is empty for an absolute name or when no report folder is known; then there is one
  // place to name. The path returned here need not exist, so the caller's own open reports the
  // failure.
  return beside.empty() ? FindFileAnyCase(local) : MissingFileNamed(local, beside);
}

bool IsBareFileName(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos && name != "." && name != "..";
}

// For "latin.CNV", "latin.CNV.cnv" is tried first, and "latin.CNV" itself is returned only when
// that is missing and this one opens. If neither does, the name with the added ending comes back.
std::string DataFolderTable(const std::string& dataFolder, std::string_view name) {
  const std::string named = dataFolder + "/" + TrimBlanks(std::string(name));
  const std::string table = FindFileAnyCase(named + ".cnv");
  constexpr std::string_view kExtension = ".cnv";
  const bool extended = named.size() > kExtension.size() &&
                        std::equal(kExtension.begin(), kExtension.end(), named.end() - kExtension.size(),
                                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  if (extended && FileExists(table) == 0)
    if (std::string own = ExistingFileAnyCase(named); !own.empty()) return own;
  return table;
}

// The test empties an existing file, so it must not be run on one whose content is still needed.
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

// Event handlers run inside this call, so state the caller relies on may have changed when it
// returns. Any outcome but a timeout ends the wait.
void WaitForProcess(int32_t pid, EventPump& pump) {
  if (pid <= 0) return;
  while (WaitForProcessEnd(pid, 100) == WaitOutcome::TimedOut) pump.ProcessPendingEvents();
}

}  // namespace kex
