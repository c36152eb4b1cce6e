#include "output/PackReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/DownloadCache.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "interp/ReportLineKind.h"
#include "platform/FileLookup.h"
#include "platform/ProcessFiles.h"
#include "platform/ScopedFd.h"
#include "platform/net/SafeFiles.h"
#include "platform/qt/QtPictures.h"

namespace kex {

namespace {

char Flatten(char c) { return c == '\\' || c == ':' || c == '/' ? '_' : c; }

bool IsWebFolder(const std::string& folder) { return HasWebScheme(folder); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Where the file of one reference is: a folder the report does not choose
// (its own folder, the one last opened, the work folder or the cache, or
// "/" for an absolute name) and the part the report names beneath it.
struct ResourcePlace {
  std::string folder, relative;
  bool Known() const { return !relative.empty(); }
};

ResourcePlace ResolveReference(const std::string& written, const std::string& base, const PackOptions& o) {
  const std::string text = TrimBlanks(written);
  if (text.empty()) return {};
  auto fromCache = [&](const std::string& address) -> ResourcePlace {
    const std::string name = CacheFileName(address);
    if (name.empty()) return {};
    return {o.CacheFolder, name};
  };
  if (HasWebScheme(text)) return fromCache(text);
  const std::string local = ToLocalSeparators(text);
  if (ClassifyPath(text) != kRelativePath) return {"/", local};
  if (IsWebFolder(base)) {
    const ResourcePlace cached = fromCache(JoinPath(base, local));
    if (cached.Known() && FileExists(JoinPath(cached.folder, cached.relative)) == 1) return cached;
  } else if (FileExists(JoinPath(base, local)) == 1) {
    return {base, local};
  }
  if (!o.LastFolder.empty() && FileExists(JoinPath(o.LastFolder, local)) == 1) return {o.LastFolder, local};
  std::string address = text;
  if (ClassifyNameInReport(address) == kWebAddress && !text.starts_with("$")) return fromCache(address);
  // A name an unpacked report carries lies in the work folder.
  if (text.starts_with("$")) return {o.WorkFolder, local};
  if (IsWebFolder(base)) return {};
  return {base, local};
}

bool InsideFolder(const std::string& realPath, const std::string& folder) {
  char* realFolder = ::realpath(folder.c_str(), nullptr);
  bool inside = false;
  if (realFolder) {
    std::string f(realFolder);
    if (!f.empty() && f.back() != '/') f += '/';
    inside = realPath.compare(0, f.size(), f) == 0;
  }
  std::free(realFolder);
  return inside;
}

// The path the open descriptor names, as the system resolved it.
std::string PathOfOpenFile(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

bool ReadWhole(int fd, int64_t size, std::string& bytes) {
  bytes.resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Whether `line` names a picture or a sound ("PIC=", "SND=", in any case):
// asked of every line packed, without a copy of it.
bool NamesPictureOrSound(std::string_view line) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (size_t at = line.find('=', 3); at != std::string_view::npos; at = line.find('=', at + 1)) {
    const char a = upper(line[at - 3]), b = upper(line[at - 2]), c = upper(line[at - 1]);
    if ((a == 'P' && b == 'I' && c == 'C') || (a == 'S' && b == 'N' && c == 'D')) return true;
  }
  return false;
}

// Opens the file of a reference for the pack; -1 with `why` set when it may
// not go in.
int OpenResource(const ResourcePlace& place, bool sound, const PackOptions& o, std::string& why) {
  ScopedFd fd(OpenRegularFileWithoutLinks(place.folder, place.relative));
  if (fd.get() < 0) {
    why = errno == ELOOP ? "a symbolic link" : errno == EPERM ? "not a file" : "missing";
    return -1;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    why = "unreadable";
    return -1;
  }
  if (st.st_size > kMaxPackResourceBytes) {
    why = "too large";
    return -1;
  }
  if (!o.ConfineTo.empty()) {
    const std::string real = PathOfOpenFile(fd.get());
    bool inside = false;
    for (const std::string& folder : o.ConfineTo) inside = inside || InsideFolder(real, folder);
    if (!inside) {
      why = "outside the report's folders";
      return -1;
    }
  }
  std::string bytes;
  if (!ReadWhole(fd.get(), st.st_size, bytes)) {
    why = "unreadable";
    return -1;
  }
  if (sound ? !LooksLikeSound(bytes) : !ReadsAsPicture(bytes)) {
    why = sound ? "not a sound" : "not a picture";
    return -1;
  }
  return fd.release();
}

}  // namespace

std::string RewritePackLine(const std::string& line, char open, char close,
                            std::vector<PackReference>& found) {
  std::string out;
  out.reserve(line.size() + 8);
  bool inBlock = false;
  size_t i = 0;
  while (i < line.size()) {
    const char ch = line[i];
    if (ch == close) inBlock = false;
    if (inBlock && i + 4 <= line.size()) {
      const std::string keyword = Upper(line.substr(i, 4));
      if (keyword == "PIC=" || keyword == "SND=") {
        out += keyword;
        size_t j = i + 4;
        if (j >= line.size() || line[j] != '$') out += '$';
        PackReference ref;
        ref.Sound = keyword == "SND=";
        char ender = 0;
        while (j < line.size()) {
          const char c = line[j++];
          out += Flatten(c);
          ref.Flattened += Flatten(c);
          ref.SourceText += c;
          if (c == ';' || c == ',' || c == close) {
            ender = c;
            break;
          }
        }
        ref.Flattened = TrimBlanks(ref.Flattened);
        if (ender != 0) {
          if (!ref.Flattened.empty() && ref.Flattened.back() == ender) ref.Flattened.pop_back();
          ref.SourceText.pop_back();
        }
        if (ender == close) inBlock = false;
        found.push_back(std::move(ref));
        i = j;
        continue;
      }
    }
    out += ch;
    if (ch == open) inBlock = true;
    ++i;
  }
  return out;
}

bool LooksLikeSound(std::string_view bytes) {
  auto at = [&](size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
  };
  if (at(0, "RIFF") && (at(8, "WAVE") || at(8, "RMID"))) return true;
  if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return true;
  if (at(0, "MThd") || at(0, "OggS") || at(0, "fLaC") || at(0, ".snd") || at(0, "ID3")) return true;
  // Windows Media: the ASF header object's identifier.
  if (at(0, std::string_view("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8))) return true;
  // MPEG audio without a tag: a frame sync.
  return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
         (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0;
}

namespace {
// A work file of the pack `destination` could not be written: said of the
// pack, with the cause (`cause`, or the text of errno), never as the work
// file alone, which is gone when the pack ends.
std::string WorkFilesFailed(const std::string& destination, const std::string& workFolder, std::string cause = {}) {
  if (cause.empty()) cause = SystemErrorText(errno);
  return destination + ": the pack cannot be made: its work files cannot be written in " + workFolder + " (" +
         cause + ").";
}
// The cause a file's write failure gives in its parentheses, or all of it.
std::string CauseOf(const std::string& failure) {
  const size_t open = failure.rfind(" (");
  if (open == std::string::npos || failure.back() != ')') return failure;
  return failure.substr(open + 2, failure.size() - open - 3);
}
}  // namespace

PackResult PackReport(const std::string& source, const std::string& destination,
                      const std::string& baseFolder, const PackOptions& o) {
  PackResult result;
  std::string dest = destination;
  if (ClassifyAddress(dest) == kWebAddress) {
    result.status = PackStatus::WebDestination;
    return result;
  }
  SourceFiles sources = o.Sources;
  sources.Add(source);
  // The pictures and sounds packed are sources as well.
  SourceRecording recording(sources);
  std::string error = sources.Refusal(destination);
  if (!error.empty()) {
    // Nothing is wrong with the folder: the pack may not go there.
    result.status = PackStatus::Refused;
    result.error = error;
    return result;
  }
  if (!CanWriteFile(destination, error, &sources)) {
    result.status = PackStatus::CannotCreate;
    result.error = error;
    return result;
  }

  // The report, trimmed, blank lines left out, references rewritten: line
  // by line into its work file, never whole in memory.
  LineReader in(source);
  if (!in.IsOpen()) {
    result.status = PackStatus::CannotReadSource;
    result.error = source;
    return result;
  }
  result.RewrittenReport = CreateTimedWorkFile(o.WorkFolder, "KEXTMP", "", o.Now);
  if (result.RewrittenReport.empty()) {
    result.status = PackStatus::CannotCreate;
    result.error = WorkFilesFailed(destination, o.WorkFolder);
    return result;
  }
  std::vector<PackReference> refs;
  int64_t size = 0;
  // A Cancel is taken at every step of the pack: nothing of its own is left.
  auto stoppedNow = [&] { return o.Progress && o.Progress->Stopped(); };
  // A pack that ends early takes its rewritten report with it.
  auto ended = [&](PackStatus status, const std::string& error) {
    RemoveProcessFile(result.RewrittenReport);
    result.RewrittenReport.clear();
    result.status = status;
    result.error = error;
    return result;
  };
  auto cancelled = [&] { return ended(PackStatus::Cancelled, {}); };
  {
    FileReplacement rewritten(result.RewrittenReport);
    std::string line;
    struct stat st;
    size = ::stat(source.c_str(), &st) == 0 ? st.st_size : 0;
    int64_t read = 0;
    // The report's bytes once read and once packed: the bar's two halves.
    if (o.Progress) o.Progress->Start({}, 2 * size);
    // A thousandth of the report at most between two steps of the bar: it
    // and a Cancel follow as closely as the user can tell.
    const size_t stretch = static_cast<size_t>(std::max<int64_t>(size / 1024, 1));
    while (rewritten.IsOpen()) {
      // Lines the pack writes as they stand go on in stretches: trimmed, not
      // blank, ended by CR LF and naming no picture or sound.
      const std::string_view held = in.Held();
      size_t stretched = 0;
      const size_t taken = TakeLfLines(held, [&](const char* b, const char* e) {
        const std::string_view l(b, static_cast<size_t>(e - b));
        if (stretched >= stretch || *e != '\r' || l.empty() || l.size() > kMaxTextLineBytes || l.front() == ' ' ||
            l.back() == ' ' || NamesPictureOrSound(l))
          return false;
        stretched += l.size() + 2;
        return true;
      });
      if (taken > 0) {
        if (!rewritten.Write(held.substr(0, taken))) break;
        in.Skip(taken);
        read += static_cast<int64_t>(taken);
        if (o.Progress) {
          o.Progress->Advance(read);
          if (o.Progress->Stopped()) return cancelled();
        }
        continue;
      }
      if (!in.Next(line)) break;
      read += static_cast<int64_t>(line.size()) + 2;
      if (o.Progress) {
        o.Progress->Advance(read);
        if (o.Progress->Stopped()) return cancelled();
      }
      const std::string_view kept = TrimmedView(line);
      if (NamesPictureOrSound(kept)) {
        const std::string named = RewritePackLine(std::string(kept), o.OpenDelimiter, o.CloseDelimiter, refs);
        if (!named.empty() && !rewritten.WriteLine(named)) break;
      } else if (!kept.empty() && !rewritten.WriteLine(kept)) {
        break;
      }
    }
    if (in.Failed()) return ended(PackStatus::CannotReadSource, source);
    if (!rewritten.Commit())
      return ended(PackStatus::CannotCreate, WorkFilesFailed(destination, o.WorkFolder, CauseOf(rewritten.Error())));
  }

  // The resource table: one entry per flattened name, letter case aside.
  struct Entry {
    ResourcePlace place;
    std::string name;
    bool sound;
  };
  std::vector<Entry> table;
  std::set<std::string> names;
  for (const PackReference& ref : refs) {
    if (ref.Flattened.empty() || names.count(Upper(ref.Flattened))) continue;
    if (table.size() >= kMaxPackResources) {
      result.Missing.push_back(ref.SourceText);
      continue;
    }
    names.insert(Upper(ref.Flattened));
    table.push_back({ResolveReference(ref.SourceText, baseFolder, o), ref.Flattened, ref.Sound});
  }

  if (stoppedNow()) return cancelled();
  std::string container;
  int fd = OpenTempBeside(JoinPath(o.WorkFolder, "pack.container"), container, 0600);
  if (fd < 0) {
    result.status = PackStatus::CannotCreate;
    result.error = WorkFilesFailed(destination, o.WorkFolder);
    return result;
  }
  ::close(fd);
  struct RemoveContainer {
    const std::string& path;
    ~RemoveContainer() { RemoveProcessFile(path); }
  } removeContainer{container};

  if (AddFileToPackContainer(result.RewrittenReport, container, "", o.ShiftKey) != kAddedToPack) {
    result.status = PackStatus::CannotCreate;
    result.error = WorkFilesFailed(destination, o.WorkFolder);
    return result;
  }
  for (const Entry& e : table) {
    if (stoppedNow()) return cancelled();
    std::string why = "missing";
    ScopedFd fd(e.place.Known() ? OpenResource(e.place, e.sound, o, why) : -1);
    if (fd.get() < 0) {
      result.Missing.push_back(e.name);
      continue;
    }
    const int added = AddOpenFileToPackContainer(fd.get(), container, e.name, o.ShiftKey);
    if (added == kAddedToPack) {
      result.Stored.push_back(StoredPackName(e.name, o.ShiftKey));
    } else if (added == kPackSourceUnreadable) {
      result.Missing.push_back(e.name);
    } else {
      result.status = PackStatus::CannotCreate;
      result.error = WorkFilesFailed(destination, o.WorkFolder);
      return result;
    }
  }
  FileIdentity placed;
  bool stopped = false;
  ZipArchive::WriteStep step;
  if (o.Progress)
    step = [&](int64_t done, int64_t total) {
      // In floating point: the stored pictures and sounds may hold far more than the report.
      o.Progress->Advance(size + (total > 0 ? static_cast<int64_t>(static_cast<double>(done) / total * size) : size));
      stopped = o.Progress->Stopped();
      return !stopped;
    };
  if (!CreatePackFile(container, destination, &error, &sources, o.Replaces ? &*o.Replaces : nullptr, &placed,
                      step)) {
    if (stopped) return cancelled();
    result.status = PackStatus::CannotCreate;
    result.error = error;
    return result;
  }
  result.Placed = placed;
  return result;
}

PackOptions ShownReportPackOptions(OutputContext& ctx) {
  PackOptions o;
  o.WorkFolder = ctx.Dirs.WorkFolder;
  o.CacheFolder = WorkSubfolder(ctx.Dirs, "Cache");
  o.LastFolder = ctx.LastFolder;
  o.OpenDelimiter = ctx.Layout().OpenDelimiter;
  o.CloseDelimiter = ctx.Layout().CloseDelimiter;
  o.ShiftKey = ctx.Language().BuiltInShiftKey;
  o.Now = ctx.Time().Now();
  std::string address = ctx.Loader.ReportAddress;
  if (ClassifyAddress(address) == kWebAddress) o.ConfineTo = {ctx.Dirs.WorkFolder};
  return o;
}

namespace {
struct PackFailureBox {
  std::string text, title;
};
PackFailureBox PackFailure(OutputContext& ctx, const PackResult& result) {
  auto withDetail = [&](int entry) {
    std::string text = ctx.Text(entry);
    if (!result.error.empty()) text += (text.empty() ? "" : " ") + result.error;
    return text;
  };
  switch (result.status) {
    case PackStatus::Packed:
    case PackStatus::Cancelled:
      break;
    case PackStatus::WebDestination:
      return {ctx.Text(outtext::kUrlNotSaved) + kWebDestinationText, ctx.Text(outtext::kTitle)};
    case PackStatus::CannotReadSource:
      return {withDetail(outtext::kReportUnreadable), ctx.Text(outtext::kBoxTitle)};
    case PackStatus::Refused:
      return {withDetail(outtext::kCannotCreate), ctx.Text(outtext::kBoxTitle)};
    case PackStatus::CannotCreate:
      return {PackNotWrittenText(ctx.Language(), result.error), kPackErrorTitle};
  }
  return {};
}
}  // namespace

std::string PackNotWrittenText(const LanguageTable& language, const std::string& cause) {
  // The cause, where it is known, says what keeps the pack; the advice
  // fits a missing folder or a forbidden one only.
  return language(outtext::kPackFailed) + " " + (cause.empty() ? language(outtext::kNoAccess) : cause);
}

void ShowPackFailure(OutputContext& ctx, const PackResult& result) {
  const PackFailureBox box = PackFailure(ctx, result);
  if (!box.text.empty()) ctx.Boxes().Show(box.text, box.title, BoxIcon::Critical, BoxButtons::Ok);
}

std::string PackFailureCause(OutputContext& ctx, const PackResult& result) {
  if (result.status == PackStatus::Packed || result.status == PackStatus::Cancelled) return {};
  // The cause alone names the file and what keeps it; the general advice
  // of the box is for a pack the user named.
  return result.error.empty() ? PackFailure(ctx, result).text : result.error;
}

void KeepOnlyLastRewrittenReport(const PackResult& result) {
  static std::mutex lock;
  static std::string kept;
  if (result.RewrittenReport.empty()) return;
  std::lock_guard guard(lock);
  if (!kept.empty() && kept != result.RewrittenReport) RemoveProcessFile(kept);
  kept = result.RewrittenReport;
}

OutputStatus PackShownReport(OutputContext& ctx, const std::string& destination, PackResult* out) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  PackResult local;
  PackResult& result = out ? *out : local;
  ctx.Ui.SetBusy(true);
  struct Idle {
    OutputUi& ui;
    ~Idle() { ui.SetBusy(false); }
  } idle{ctx.Ui};
  const std::string copy = ctx.Annotations.WriteAnnotatedCopy(ctx.Loader.CurrentReportFile);
  if (copy.empty()) {
    // The writer has told why, naming the report; its work copy is no
    // file of the user's.
    result.status = PackStatus::CannotReadSource;
    return OutputStatus::Failed;
  }
  PackOptions options = ShownReportPackOptions(ctx);
  // A pack the user names is never put over what the report is made from;
  // the marks' own save into the report goes its own way.
  options.Sources = ctx.Sources();
  result = PackReport(copy, destination, ctx.Loader.ResourceFolder(), options);
  KeepOnlyLastRewrittenReport(result);
  if (result.status != PackStatus::Packed) {
    ShowPackFailure(ctx, result);
    return OutputStatus::Failed;
  }
  return OutputStatus::Done;
}

}  // namespace kex
