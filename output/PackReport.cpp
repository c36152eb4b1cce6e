#include "output/PackReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/DownloadCache.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"
#include "platform/FileLookup.h"
#include "platform/net/SafeFiles.h"

namespace kex {

namespace {

constexpr const char* kPackableExtensions[] = {
    // pictures
    "BMP", "DIB", "JPG", "JPEG", "JPE", "JFIF", "GIF", "PNG", "ICO", "CUR", "WMF", "EMF", "TIF",
    "TIFF", "SVG", "WEBP", "PCX", "TGA", "XPM", "PBM", "PGM", "PPM",
    // sounds
    "WAV", "MID", "MIDI", "RMI", "MP3", "OGG", "WMA", "AU", "SND", "AIF", "AIFF", "FLAC"};

char Flatten(char c) { return c == '\\' || c == ':' || c == '/' ? '_' : c; }

bool IsWebFolder(const std::string& folder) { return HasWebScheme(folder); }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Where the file of one reference is, before the final join.
std::string ResolveReference(const std::string& written, const std::string& base,
                             const PackOptions& o) {
  std::string text = TrimBlanks(written);
  if (text.empty()) return text;
  auto fromCache = [&](const std::string& address) {
    const std::string name = CacheFileName(address);
    return name.empty() ? std::string() : JoinPath(o.CacheFolder, name);
  };
  if (HasWebScheme(text)) return fromCache(text);
  const std::string local = ToLocalSeparators(text);
  if (ClassifyPath(text) == kRelativePath) {
    if (IsWebFolder(base)) {
      const std::string cached = fromCache(JoinPath(base, local));
      if (!cached.empty() && FileExists(cached) == 1) return cached;
    } else if (FileExists(JoinPath(base, local)) == 1) {
      return JoinPath(base, local);
    }
    if (!o.LastFolder.empty() && FileExists(JoinPath(o.LastFolder, local)) == 1)
      return JoinPath(o.LastFolder, local);
    std::string address = text;
    if (ClassifyAddress(address) == kWebAddress && !text.starts_with("$")) return fromCache(address);
    return text;  // joined to the base folder when packed
  }
  return local;
}

// The file a table entry is packed from.
std::string EntrySource(const std::string& resolved, const std::string& base, const PackOptions& o) {
  if (resolved.starts_with("$")) return JoinPath(o.WorkFolder, resolved);
  if (ClassifyPath(resolved) == kRelativePath && !IsWebFolder(base))
    return JoinPath(base, ToLocalSeparators(resolved));
  return resolved;
}

bool InsideFolder(const std::string& path, const std::string& folder) {
  char* real = ::realpath(path.c_str(), nullptr);
  char* realFolder = ::realpath(folder.c_str(), nullptr);
  bool inside = false;
  if (real && realFolder) {
    std::string p(real), f(realFolder);
    if (!f.empty() && f.back() != '/') f += '/';
    inside = p.compare(0, f.size(), f) == 0;
  }
  std::free(real);
  std::free(realFolder);
  return inside;
}

// Why the file may not go into the pack; empty when it may.
std::string RefuseResource(const std::string& path, const PackOptions& o) {
  struct stat st;
  const std::string found = FindFileAnyCase(path);
  if (::stat(found.c_str(), &st) != 0) return "missing";
  if (!S_ISREG(st.st_mode)) return "not a file";
  if (st.st_size > kMaxPackResourceBytes) return "too large";
  if (!IsPackableResourceName(found)) return "not a picture or sound";
  if (!o.ConfineTo.empty()) {
    bool inside = false;
    for (const std::string& folder : o.ConfineTo) inside = inside || InsideFolder(found, folder);
    if (!inside) return "outside the report's folders";
  }
  return {};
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

bool IsPackableResourceName(const std::string& path) {
  const std::string name = LastField(path, "/");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = Upper(name.substr(dot + 1));
  for (const char* e : kPackableExtensions)
    if (ext == e) return true;
  return false;
}

PackResult PackReport(const std::string& source, const std::string& destination,
                      const std::string& baseFolder, const PackOptions& o) {
  PackResult result;
  std::string dest = destination;
  if (ClassifyAddress(dest) == kWebAddress) {
    result.status = PackStatus::WebDestination;
    return result;
  }
  std::string error;
  if (!CanWriteFile(destination, error)) {
    result.status = PackStatus::CannotCreate;
    result.error = error;
    return result;
  }

  // The report, trimmed, blank lines left out, references rewritten.
  LineReader in(source);
  if (!in.IsOpen()) {
    result.status = PackStatus::CannotReadSource;
    result.error = source;
    return result;
  }
  std::vector<PackReference> refs;
  std::string report, line;
  while (in.Next(line)) {
    line = TrimBlanks(line);
    const std::string upper = Upper(line);
    if (upper.find("PIC=") != std::string::npos || upper.find("SND=") != std::string::npos)
      line = RewritePackLine(line, o.OpenDelimiter, o.CloseDelimiter, refs);
    if (line.empty()) continue;
    report += line;
    report += "\r\n";
  }
  if (in.Failed()) {
    result.status = PackStatus::CannotReadSource;
    result.error = source;
    return result;
  }
  result.RewrittenReport = CreateTimedWorkFile(o.WorkFolder, "KEXTMP", "", o.Now);
  if (result.RewrittenReport.empty() || !WriteFileAtomically(result.RewrittenReport, report, &error)) {
    result.status = PackStatus::CannotCreate;
    result.error = error.empty() ? o.WorkFolder : error;
    return result;
  }

  // The resource table: one entry per flattened name, letter case aside.
  struct Entry {
    std::string source, name;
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
    table.push_back({ResolveReference(ref.SourceText, baseFolder, o), ref.Flattened});
  }

  std::string container;
  int fd = OpenTempBeside(JoinPath(o.WorkFolder, "pack.container"), container, 0600);
  if (fd < 0) {
    result.status = PackStatus::CannotCreate;
    result.error = o.WorkFolder;
    return result;
  }
  ::close(fd);
  struct RemoveContainer {
    const std::string& path;
    ~RemoveContainer() { ::unlink(path.c_str()); }
  } removeContainer{container};

  if (AddFileToPackContainer(result.RewrittenReport, container, "", o.ShiftKey) != kAddedToPack) {
    result.status = PackStatus::CannotCreate;
    result.error = container;
    return result;
  }
  for (const Entry& e : table) {
    const std::string path = e.source.empty() ? std::string() : EntrySource(e.source, baseFolder, o);
    const std::string refusal = path.empty() ? "missing" : RefuseResource(path, o);
    if (!refusal.empty()) {
      result.Missing.push_back(e.name);
      continue;
    }
    const int added = AddFileToPackContainer(FindFileAnyCase(path), container, e.name, o.ShiftKey);
    if (added == kAddedToPack) {
      result.Stored.push_back(StoredPackName(e.name, o.ShiftKey));
    } else if (added == kPackSourceUnreadable) {
      result.Missing.push_back(e.name);
    } else {
      result.status = PackStatus::CannotCreate;
      result.error = container;
      return result;
    }
  }
  if (!CreatePackFile(container, destination, &error)) {
    result.status = PackStatus::CannotCreate;
    result.error = error;
    return result;
  }
  return result;
}

std::string ReportBaseFolder(const std::string& reportAddress) {
  std::string address = reportAddress;
  if (ClassifyAddress(address) == kWebAddress) return FolderPart(address);
  std::string folder = FolderPart(ToLocalSeparators(address));
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!folder.empty()) return folder;
  char cwd[PATH_MAX];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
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

void ShowPackFailure(OutputContext& ctx, const PackResult& result) {
  switch (result.status) {
    case PackStatus::Packed:
      return;
    case PackStatus::WebDestination:
      ctx.Boxes().Show(ctx.Text(outtext::kUrlNotSaved) + kWebDestinationText, ctx.Text(outtext::kTitle),
                       BoxIcon::Critical, BoxButtons::Ok);
      return;
    case PackStatus::CannotReadSource:
      ShowOutputError(ctx, outtext::kReportUnreadable, result.error);
      return;
    case PackStatus::CannotCreate: {
      std::string text = ctx.Text(outtext::kPackFailed) + " " + ctx.Text(outtext::kNoAccess);
      if (!result.error.empty()) text += "\r\r" + result.error;
      ctx.Boxes().Show(text, kPackErrorTitle, BoxIcon::Critical, BoxButtons::Ok);
      return;
    }
  }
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
    result.status = PackStatus::CannotReadSource;
    result.error = ctx.Loader.CurrentReportFile;
    ShowPackFailure(ctx, result);
    return OutputStatus::Failed;
  }
  result = PackReport(copy, destination, ReportBaseFolder(ctx.Loader.ReportAddress),
                      ShownReportPackOptions(ctx));
  if (result.status != PackStatus::Packed) {
    ShowPackFailure(ctx, result);
    return OutputStatus::Failed;
  }
  ctx.Annotations.MarkPacked();
  return OutputStatus::Done;
}

}  // namespace kex
