#include "control/ReportIncludes.h"

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "convert/WorkFiles.h"
#include "document/DownloadCache.h"
#include "platform/FileLookup.h"

namespace kex {
namespace {

bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

// The local file an include names; "" when it may not or cannot be had.
std::string IncludedFile(const std::string& name, const IncludeRules& rules) {
  if (name.empty()) return {};
  std::string address = name;
  const bool web = HasWebScheme(name) || ClassifyAddress(address) == kWebAddress;
  auto fetch = [&](const std::string& url) -> std::string {
    if (!rules.Net) return {};
    CacheFetch got;
    return FetchIntoCache(*rules.Net, rules.CacheFolder, url, true, got) ? got.path : std::string();
  };
  if (web && (!rules.Confined || HasWebScheme(address))) return fetch(address);
  if (rules.Confined) {
    if (!rules.WebBase.empty() && ClassifyPath(name) == kRelativePath && name.find("..") == std::string::npos)
      return fetch(rules.WebBase + ToLocalSeparators(name));
    if (!IsPlainName(name)) return {};
    return FindFileAnyCase(rules.ReportFolder + name);
  }
  const std::string local = LocalPathOfAddress(name);
  if (ClassifyPath(local) == kRelativePath && !rules.ReportFolder.empty()) {
    const std::string beside = FindFileAnyCase(rules.ReportFolder + local);
    if (FileExists(beside) == 1) return beside;
  }
  return FindFileAnyCase(local);
}

// Which lines are include lines under the rules.
class IncludeLines {
 public:
  explicit IncludeLines(const IncludeRules& rules)
      : prefix_(Upper(std::string(1, rules.OpenDelimiter) + "COPY=")), indented_(rules.Indented) {}
  bool Match(const std::string& line, const std::string& trimmed) const {
    const std::string& head = indented_ ? trimmed : line;
    return Upper(head.substr(0, prefix_.size())) == prefix_;
  }

 private:
  std::string prefix_;
  bool indented_;
};

}  // namespace

bool HasIncludeLine(const std::string& source, const IncludeRules& rules, std::string& error) {
  LineReader in(source);
  if (!in.IsOpen()) {
    error = in.Error();
    return false;
  }
  const IncludeLines includes(rules);
  std::string line;
  while (in.Next(line))
    if (includes.Match(line, TrimBlanks(line))) return true;
  if (in.Failed()) error = in.Error();
  return false;
}

std::string IncludeErrorLine(char open, char close, const std::string& message) {
  const std::string o(1, open), c(1, close);
  return o + "100" + c + message + o + "\\N" + c;
}

bool ExpandIncludes(const std::string& source, const std::string& target, const IncludeRules& rules,
                    std::string& error) {
  // Lines are copied whole up to the text line bound: a report line too long
  // for a report is refused where the report is read, not cut here.
  LineReader in(source);
  if (!in.IsOpen()) {
    error = in.Error();
    return false;
  }
  AtomicLineWriter out(target);
  if (!out.IsOpen()) {
    error = out.Error();
    return false;
  }
  const IncludeLines includes(rules);
  std::string line, included;
  while (in.Next(line)) {
    const std::string trimmed = TrimBlanks(line);
    if (!includes.Match(line, trimmed)) {
      out.Line(line);
      continue;
    }
    std::string name = NthField(trimmed, 2, "=");
    if (!name.empty()) name.pop_back();  // the close delimiter
    const std::string path = IncludedFile(TrimBlanks(name), rules);
    // Only a regular file of bounded size is read (never a device or FIFO).
    LineReader inc(path);
    if (path.empty() || !inc.IsOpen()) {
      out.Line(rules.ErrorLine);
      continue;
    }
    while (inc.Next(included)) out.Line(included);
    if (inc.Failed()) out.Line(rules.ErrorLine);
  }
  if (in.Failed()) {
    error = in.Error();
    return false;
  }
  return out.Commit(error);
}

}  // namespace kex
