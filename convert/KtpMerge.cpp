#include "convert/KtpMerge.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/Fields.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "common/ViewerSettings.h"
#include "convert/ConversionTable.h"
#include "convert/FieldValues.h"
#include "convert/WorkFiles.h"
#include "document/DownloadCache.h"
#include "platform/FileLookup.h"
#include "platform/InputFile.h"
#include "platform/MessageBoxes.h"
#include "platform/SourceFiles.h"
#include "platform/net/Downloader.h"

namespace kex {

namespace {

constexpr const char* kTemplatePrefix = "TEMPLATE=";
constexpr size_t kTemplatePrefixLength = 9;
constexpr const char* kDefinitionPrefix = "[!@";

std::string UpperTrim(std::string_view s) { return Upper(TrimBlanks(s)); }

struct KtpRules {
  bool version1;
  int maxLines, maxSections, maxFieldNames;
};
constexpr KtpRules kRules{false, kMaxKtpTemplateLines, kMaxKtpSections, kMaxKtpFieldNames};
constexpr KtpRules kRulesV1{true, kMaxKtpV1TemplateLines, kMaxKtpV1Sections, kMaxKtpV1FieldNames};

bool IsMarkerLine(const std::string& upperTrimmed, bool version1) {
  if (upperTrimmed == "[HEADER]" || upperTrimmed == "[DATA]") return true;
  return !version1 && upperTrimmed == "[FOOTER]";
}

struct SectionDefinition {
  std::string Marker;  // the marker line in force above it, "" for none
  std::string Name;
  int DefinitionLine = 0;
  std::vector<std::string> FieldNames;  // field name k at index k - 1
};

struct KtpTemplate {
  std::vector<std::string> Lines;  // line n at index n - 1, trimmed
  std::vector<SectionDefinition> Sections;
  bool HasFooter = false;
  // Line n from 1; the line after the last one reads as empty.
  const std::string& Line(int n) const {
    static const std::string kEmpty;
    return n >= 1 && n <= static_cast<int>(Lines.size()) ? Lines[static_cast<size_t>(n - 1)] : kEmpty;
  }
  int Count() const { return static_cast<int>(Lines.size()); }
};

void FormatBox(ConversionContext& ctx, const std::string& text) {
  ctx.Boxes.Show(text, kKtpFormatTitle, BoxIcon::Critical, BoxButtons::Ok);
}

void TooManyFields(ConversionContext& ctx, const std::string& section) {
  FormatBox(ctx, "Section: " + section + " has exceeded the number of permitted fields.");
}

// Reads the template, rewriting each section definition as "[!@ NAME F1 F2 ]".
// False after a box when the template exceeds the tables.
bool ReadKtpTemplate(const std::string& path, const KtpRules& rules, ConversionContext& ctx,
                     KtpTemplate& t, std::string& error) {
  LineReader reader(path);
  if (!reader.IsOpen()) {
    error = path + ": the template cannot be read.";
    return false;
  }
  auto wide = std::make_unique<WideSplitSlots>();
  std::string marker, raw;
  while (reader.Next(raw)) {
    if (reader.TooLong()) {
      error = LongMergeLine(path, "line");
      return false;
    }
    if (t.Count() == rules.maxLines) {
      FormatBox(ctx, path + ": the template has more than " + std::to_string(rules.maxLines) + " lines.");
      return false;
    }
    std::string line = TrimBlanks(raw);
    const std::string upper = Upper(line);
    if (!rules.version1 && upper == "[FOOTER]") t.HasFooter = true;
    const bool isMarker = IsMarkerLine(upper, rules.version1);
    if (isMarker) marker = upper;
    const bool definition = !isMarker && line.size() >= 2 && line.front() == '[' && line.back() == ']';
    if (!definition) {
      t.Lines.push_back(std::move(line));
      continue;
    }
    if (static_cast<int>(t.Sections.size()) == rules.maxSections) {
      FormatBox(ctx, path + ": the template has more than " + std::to_string(rules.maxSections) +
                         " section definitions.");
      return false;
    }
    // "[NAME:F1,F2]": the name up to the first ":", the field list up to the
    // second ":" without its last character; no ":" means no fields.
    SectionDefinition s;
    s.Marker = marker;
    std::vector<std::string> fields;
    size_t colon = upper.find(':');
    if (colon == std::string::npos) {
      s.Name = upper.substr(1, upper.size() - 2);
    } else {
      s.Name = upper.substr(1, colon - 1);
      std::string list = NthField(upper, 2, ":");
      if (!list.empty()) list.pop_back();
      bool tooMany = false;
      try {
        SplitIntoWideFields(list, ",", *wide);
      } catch (const std::out_of_range&) {
        tooMany = true;
      }
      if (tooMany || wide->count > rules.maxFieldNames) {
        TooManyFields(ctx, s.Name);
        return false;
      }
      for (int i = 1; i <= wide->count; ++i) fields.push_back(TrimBlanks((*wide)[i]));
    }
    std::string rewritten = kDefinitionPrefix + std::string(" ") + s.Name;
    std::string joined = s.Name;
    for (const auto& f : fields) {
      rewritten += " " + f;
      joined += " " + f;
    }
    rewritten += " ]";
    // Blanks inside a name shift the field names, one word each.
    try {
      SplitIntoWideFields(joined, " ", *wide);
    } catch (const std::out_of_range&) {
      TooManyFields(ctx, s.Name);
      return false;
    }
    if (wide->count - 1 > rules.maxFieldNames) {
      TooManyFields(ctx, s.Name);
      return false;
    }
    for (int i = 2; i <= wide->count; ++i) s.FieldNames.push_back((*wide)[i]);
    t.Lines.push_back(std::move(rewritten));
    s.DefinitionLine = t.Count();
    t.Sections.push_back(std::move(s));
  }
  if (reader.Failed()) {
    error = path + ": the template cannot be read.";
    return false;
  }
  return true;
}

// Drops a marker line that repeats the line read just before it.
class DoubledMarkerFilter : public LineSink {
 public:
  explicit DoubledMarkerFilter(LineSink& next) : next_(next) {}
  void Line(std::string_view line) override {
    std::string upper = UpperTrim(line);
    bool drop = IsMarkerLine(upper, false) && upper == previous_;
    previous_ = std::move(upper);
    if (!drop) next_.Line(line);
  }
  void Finish() override { next_.Finish(); }

 private:
  LineSink& next_;
  std::string previous_;
};

// Drops "[DATA]", a blank line and "[HEADER]" standing together: a data
// part with nothing in it between two headers.
class EmptyDataPartFilter : public LineSink {
 public:
  explicit EmptyDataPartFilter(LineSink& next) : next_(next) {}
  void Line(std::string_view line) override {
    if (held_.empty()) {
      if (UpperTrim(line) == "[DATA]") held_.emplace_back(line);
      else next_.Line(line);
      return;
    }
    held_.emplace_back(line);
    if (held_.size() == 3) Release();
  }
  void Finish() override {
    // At the end the missing lines count as empty ones.
    while (!held_.empty() && held_.size() < 3) held_.emplace_back();
    if (!held_.empty()) Release();
    next_.Finish();
  }

 private:
  void Release() {
    bool empty = held_[0] == "[DATA]" && TrimBlanks(held_[1]).empty() && UpperTrim(held_[2]) == "[HEADER]";
    if (!empty)
      for (const auto& l : held_) next_.Line(l);
    held_.clear();
  }
  LineSink& next_;
  std::vector<std::string> held_;
};

// The TEMPLATE= lines at the head of a data file.
struct LeadingTemplates {
  std::string firstName;  // the name on the first line when that is one
  int count = 0;          // leading lines, blank lines between them passed over
};

// Both in one read; the count goes no further than `most`. Nothing when
// the file cannot be read as text.
std::optional<LeadingTemplates> ReadLeadingTemplates(const std::string& dataFile, int most) {
  LineReader reader(dataFile);
  if (!reader.IsOpen()) return std::nullopt;
  LeadingTemplates lead;
  std::string line;
  for (bool first = true; lead.count < most && reader.Next(line); first = false) {
    if (first && StartsWithNoCase(line, kTemplatePrefix))
      lead.firstName = TrimBlanks(std::string_view(line).substr(kTemplatePrefixLength));
    const std::string t = TrimBlanks(line);
    if (StartsWithNoCase(t, kTemplatePrefix)) ++lead.count;
    else if (!t.empty()) break;
  }
  return lead;
}

// Step one of both merges: the template to merge with. Empty when there is
// none; `error` then says why, or is empty when a box has said it.
std::string FindTemplate(const std::string& dataFile, const std::string& templateFile,
                         const MergeRequest& request, ConversionContext& ctx, std::string& error) {
  const bool viewer = ctx.Host == ConversionHost::Viewer;
  if (viewer) ctx.State.CurrentDataFile = dataFile;
  // A file read as text is there; one that is not may still be (and then
  // names no template).
  const std::optional<LeadingTemplates> read =
      templateFile.empty() ? ReadLeadingTemplates(dataFile, viewer ? 2 : 1) : std::nullopt;
  if (!read && FileExists(dataFile) != 1) {
    error = dataFile + ": the data file cannot be found.";
    return {};
  }
  if (!templateFile.empty()) {
    if (std::string found = ExistingFileAnyCase(templateFile); !found.empty()) return found;
    error = templateFile + ": the template cannot be found.";
    return {};
  }
  // Only the viewer offers a bar of templates, when two or more are named.
  const LeadingTemplates lead = read.value_or(LeadingTemplates{});
  if (viewer && lead.count >= 2) {
    BuildTemplateBar(dataFile, request, ctx);
    return ctx.State.ChosenTemplate;  // the bar has told why when it is empty
  }
  if (viewer) ctx.Ui.HideTemplateBar();
  const std::string& name = lead.firstName;
  if (name.empty()) {
    error = dataFile + ": not a data file: it names no template (a first line TEMPLATE=name).";
    return {};
  }
  return ResolveTemplateName(name, request, ctx, kKtpNotFoundTitle);
}

void SplitAt(std::string_view text, std::string_view d, SplitSlots& slots) { SplitIntoFields(text, d, slots); }
void SplitAt(std::string_view text, std::string_view d, WideSplitSlots& slots) {
  SplitIntoWideFields(text, d, slots);
}

// One record, split at its separator into slots 1..n: field 1 names the
// section, the values are fields 2 .. n - 1 (the last field is not used).
template <class Slots>
bool SplitRecord(const std::string& record, Slots& slots, ConversionContext& ctx) {
  try {
    SplitAt(std::string_view(record).substr(1), std::string_view(record).substr(0, 1), slots);
    return true;
  } catch (const std::out_of_range&) {
    FormatBox(ctx, "A record of section " + slots[1] + " has more fields than a record may hold.");
    return false;
  }
}
template <class Slots>
std::vector<std::string> ValuesOf(const Slots& slots) {
  std::vector<std::string> values;
  for (int i = 2; i <= slots.count - 1; ++i) values.push_back(slots[i]);
  return values;
}

const SectionDefinition* FindSection(const KtpTemplate& t, const std::string& name) {
  for (const auto& s : t.Sections)
    if (s.Name == name) return &s;
  return nullptr;
}

// The template lines of section `s`: after its definition, up to the next
// definition or the line after the last one.
int SectionEnd(const KtpTemplate& t, const SectionDefinition& s) {
  const size_t index = static_cast<size_t>(&s - t.Sections.data());
  return index + 1 < t.Sections.size() ? t.Sections[index + 1].DefinitionLine - 1 : t.Count() + 1;
}

// Template line `n` of section `s` with the record's values put in for its
// field names.
std::string FilledLine(const KtpTemplate& t, int n, const SectionDefinition& s,
                       const std::vector<std::string>& values) {
  const std::string& text = t.Line(n);
  return text.find('@') == std::string::npos ? text : PutFieldValues(text, s.FieldNames, values);
}

// The data file and the report written from it; false with `error` set when
// either cannot be opened.
bool OpenMergeFiles(const LineReader& data, const std::string& records, const AtomicLineWriter& out,
                    std::string& error) {
  if (!data.IsOpen()) {
    error = records + ": the data file cannot be read.";
    return false;
  }
  if (!out.IsOpen()) {
    error = out.Error();
    return false;
  }
  return true;
}

bool LongRecord(const std::string& records, std::string& error) {
  error = LongMergeLine(records, "record");
  return false;
}

// The records of the data file in order: blank lines are skipped, a line
// beginning ">" is written without its ">", and each record naming a section
// of the template goes to `onRecord` with its section and fields. False when
// a record cannot be split (said in a box), is too long or the file cannot
// be read to its end (`error`).
template <class Slots, class OnRecord>
bool ForEachSectionRecord(LineReader& data, const std::string& records, const KtpTemplate& t,
                          LineSink& out, ConversionContext& ctx, std::string& error, OnRecord onRecord) {
  auto slots = std::make_unique<Slots>();
  std::string raw;
  while (data.Next(raw)) {
    if (data.TooLong()) return LongRecord(records, error);
    std::string line = TrimBlanks(raw);
    if (line.empty()) continue;
    if (line[0] == '>') {
      out.Line(std::string_view(line).substr(1));
      continue;
    }
    if (!SplitRecord(line, *slots, ctx)) return false;
    if (const SectionDefinition* s = FindSection(t, Upper((*slots)[1]))) onRecord(*s, *slots);
  }
  if (data.Failed()) {
    error = data.Error();
    return false;
  }
  return true;
}

// The lines before the first definition; all lines and the empty line after
// them when there is none.
void WritePreamble(const KtpTemplate& t, LineSink& out, bool& headerWritten) {
  int end = t.Sections.empty() ? t.Count() + 1 : t.Sections.front().DefinitionLine - 1;
  for (int n = 1; n <= end; ++n) {
    if (UpperTrim(t.Line(n)) == "[HEADER]") headerWritten = true;
    out.Line(t.Line(n));
  }
}

// The first line that is `marker`, and the lines after it up to the next
// line beginning "[" other than another `marker` line.
void WriteMarkerBlock(const KtpTemplate& t, const std::string& marker, LineSink& out) {
  int n = 1;
  while (n <= t.Count() && UpperTrim(t.Line(n)) != marker) ++n;
  if (n > t.Count()) return;
  out.Line(t.Line(n));
  for (++n; n <= t.Count(); ++n) {
    const std::string& line = t.Line(n);
    if (!line.empty() && line[0] == '[' && UpperTrim(line) != marker) break;
    out.Line(line);
  }
}

// A record cut by the reader would lose fields without a word: refused.
bool MergeV1(const std::string& records, const std::string& outputFile, const std::string& templatePath,
             ConversionContext& ctx, std::string& error) {
  KtpTemplate t;
  if (!ReadKtpTemplate(templatePath, kRulesV1, ctx, t, error)) return false;
  LineReader data(records);
  AtomicLineWriter out(outputFile);
  if (!OpenMergeFiles(data, records, out, error)) return false;
  bool headerWritten = false;
  WritePreamble(t, out, headerWritten);
  if (data.Size() == 0) {
    ctx.Boxes.Show(ctx.Language(kTextEmptyDataFile), ctx.Language(0), BoxIcon::Critical, BoxButtons::Ok);
    return out.Commit(error);
  }
  const bool read = ForEachSectionRecord<SplitSlots>(
      data, records, t, out, ctx, error, [&](const SectionDefinition& s, const SplitSlots& slots) {
        const std::vector<std::string> values = ValuesOf(slots);
        for (int n = s.DefinitionLine + 1; n <= SectionEnd(t, s); ++n) out.Line(FilledLine(t, n, s, values));
      });
  return read && out.Commit(error);
}

bool MergeV2(const std::string& records, const std::string& outputFile, const std::string& templatePath,
             const std::string& version, ConversionContext& ctx, std::string& error) {
  KtpTemplate t;
  if (!ReadKtpTemplate(templatePath, kRules, ctx, t, error)) return false;
  LineReader data(records);
  AtomicLineWriter file(outputFile);
  if (!OpenMergeFiles(data, records, file, error)) return false;
  bool headerWritten = false, footerWritten = false;
  if (data.Size() == 0) {
    WritePreamble(t, file, headerWritten);
    ctx.Boxes.Show(ctx.Language(kTextEmptyDataFile), ctx.Language(0), BoxIcon::Critical, BoxButtons::Ok);
    return file.Commit(error);
  }
  // The written lines pass two clean-ups on their way to the file.
  EmptyDataPartFilter emptyParts(file);
  DoubledMarkerFilter out(emptyParts);
  WritePreamble(t, out, headerWritten);

  std::string previousMarker;
  const bool read = ForEachSectionRecord<WideSplitSlots>(
      data, records, t, out, ctx, error, [&](const SectionDefinition& s, const WideSplitSlots& slots) {
        if (s.Marker == "[HEADER]" && previousMarker == "[HEADER]") {
          out.Line("[DATA]");
          out.Line("");
        }
        if (!(s.Marker == "[DATA]" && previousMarker == "[DATA]") && !s.Marker.empty()) {
          if (version == "4" && !headerWritten) {
            WriteMarkerBlock(t, "[HEADER]", out);
            headerWritten = true;
          }
          if (version == "4" && t.HasFooter && !footerWritten) {
            WriteMarkerBlock(t, "[FOOTER]", out);
            footerWritten = true;
          }
          out.Line(s.Marker);
        }
        previousMarker = s.Marker;
        if (version != "2" && version != "3" && version != "4") return;
        const std::vector<std::string> values = ValuesOf(slots);
        for (int n = s.DefinitionLine + 1; n <= SectionEnd(t, s); ++n) {
          std::string filled = FilledLine(t, n, s, values);
          if (version != "2" && IsMarkerLine(UpperTrim(filled), false)) break;
          out.Line(filled);
        }
      });
  if (!read) return false;
  if ((version == "2" && previousMarker == "[HEADER]") ||
      (version == "3" && (previousMarker == "[HEADER]" || previousMarker == "[FOOTER]"))) {
    out.Line("[DATA]");
    out.Line("");
  }
  out.Finish();
  return file.Commit(error);
}

}  // namespace

std::string ResolveTemplateName(const std::string& name, const MergeRequest& request,
                                ConversionContext& ctx, const char* notFoundTitle, std::string* webAddress) {
  const std::string folder = ToLocalSeparators(FolderPart(request.ReportAddress));
  const bool bare = name.find_first_of("/\\") == std::string::npos;
  std::string found;
  std::string address = request.ReportAddress;
  // A data file from the web names its templates beside it on the web.
  const bool webData = ClassifyAddress(address) == kWebAddress && ClassifyPath(name) == kRelativePath;
  if (webData) {
    address = FolderPart(address) + ToLocalSeparators(TrimBlanks(name));
  } else {
    if (ClassifyPath(name) == kRelativePath) found = ExistingFileAnyCase(folder + ToLocalSeparators(name));
    address = name;
  }
  const bool web = webData || (found.empty() && ClassifyNameInReport(address) == kWebAddress);
  if (web) {
    CacheFetch fetch;
    FetchIntoCache(ctx.Net, WorkSubfolder(ctx.Dirs, "Cache"), address, request.Refresh, fetch);
    // A copy from an earlier fetch when this one failed.
    if (!fetch.path.empty()) found = ExistingFileAnyCase(fetch.path);
  } else if (found.empty()) {
    found = ExistingFileAnyCase(ToLocalSeparators(address));
  }
  if (webAddress) *webAddress = web ? address : std::string();
  if (!found.empty()) return found;
  if (!web && bare && !(found = ExistingFileAnyCase(folder + name)).empty()) return found;
  // A file of this computer is named with the cause, and a missing one
  // shaped like a host's address with how to have it fetched.
  std::string shown = RedactAddress(address);
  if (!web) {
    const std::string why = InputFileRefusal(ToLocalSeparators(TrimBlanks(name)));
    shown = why.empty() ? name : SaidMissing(why, name);
  }
  ctx.Boxes.Show(EntryWithName(ctx.Language(kTextTemplateNotFound), shown), notFoundTitle, BoxIcon::Critical,
                 BoxButtons::Ok);
  return {};
}

void BuildTemplateBar(const std::string& dataFile, const MergeRequest& request, ConversionContext& ctx) {
  ConversionState& state = ctx.State;
  state.ChosenTemplate.clear();  // never a template of an earlier data file
  TemplateBarList list;
  LineReader reader(dataFile);
  std::string line;
  while (static_cast<int>(list.TemplatePaths.size()) < kMaxTemplateBarEntries && reader.Next(line) &&
         StartsWithNoCase(line, kTemplatePrefix)) {
    std::string name = TrimBlanks(std::string_view(line).substr(kTemplatePrefixLength));
    std::string path = ResolveTemplateName(name, request, ctx, kKtpNotFoundTitle);
    if (path.empty()) break;
    std::string title = ReadSettingValue(path, "REPORT_TITLE").value_or("");
    if (list.TemplatePaths.empty()) {
      state.ChosenTemplate = path;
      list.ShownText = title.empty() ? path : title;
    }
    list.Titles.push_back(title);
    list.TemplatePaths.push_back(path);
  }
  const int picked = state.PickedTemplate;
  state.PickedTemplate = -1;
  if (picked > 0 && picked < static_cast<int>(list.TemplatePaths.size())) {
    const size_t i = static_cast<size_t>(picked);
    state.ChosenTemplate = list.TemplatePaths[i];
    list.ShownText = list.Titles[i].empty() ? list.TemplatePaths[i] : list.Titles[i];
  }
  state.TemplateBar = list;
  ctx.Ui.ShowTemplateBar(state.TemplateBar);
}

bool MergeRecordsIntoTemplate(const std::string& dataFile, const std::string& outputFile,
                              const std::string& templateFile, const MergeRequest& request,
                              ConversionContext& ctx, std::string& templateUsed, std::string& error) {
  error.clear();
  const std::string templatePath = FindTemplate(dataFile, templateFile, request, ctx, error);
  if (templatePath.empty()) return false;

  const SettingsFile templateSettings(templatePath);
  std::string version = templateSettings.Value("KTPVER").value_or("");
  if (version.empty()) {
    SettingsReading own;
    std::string fromIni = ReadSettingValue(ctx.Dirs.DataFolder + "/" + kViewerSettingsFile, "KTPVER").value_or("");
    ctx.State.DefaultKtpVersion = fromIni.empty() ? kDefaultKtpVersion : fromIni;
    version = ctx.State.DefaultKtpVersion;
  }
  std::string records = dataFile;
  if (version != "1") {
    std::string conversion = templateSettings.Value("DATACONVERSION").value_or("");
    // The data file itself stays as it is: the records come from a copy.
    if (!conversion.empty() &&
        !ConvertIntoWorkCopyBy(dataFile, ExtensionOf(dataFile), conversion, ctx, records, error))
      return false;
  }
  if (ctx.Host == ConversionHost::Viewer) ctx.Ui.SetTemplateSaveEnabled(true);
  bool written = version == "1" ? MergeV1(records, outputFile, templatePath, ctx, error)
                                : MergeV2(records, outputFile, templatePath, version, ctx, error);
  if (written) templateUsed = templatePath;
  return written;
}

bool MergeRecordsIntoTemplateV1(const std::string& dataFile, const std::string& outputFile,
                                const std::string& templateFile, const MergeRequest& request,
                                ConversionContext& ctx, std::string& templateUsed, std::string& error) {
  error.clear();
  const std::string templatePath = FindTemplate(dataFile, templateFile, request, ctx, error);
  if (templatePath.empty()) return false;
  if (ctx.Host == ConversionHost::Viewer) ctx.Ui.SetTemplateSaveEnabled(true);
  bool written = MergeV1(dataFile, outputFile, templatePath, ctx, error);
  if (written) templateUsed = templatePath;
  return written;
}

std::string LongMergeLine(const std::string& file, const char* what) {
  return file + ": a " + what + " is longer than " + std::to_string(kMaxTextLineBytes) + " characters.";
}

}  // namespace kex
