#include "convert/KdnMerge.h"

#include <algorithm>
#include <cstring>

#include "common/Fields.h"
#include "common/Folders.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "convert/ConversionTable.h"
#include "convert/KtpMerge.h"
#include "convert/WorkFiles.h"

namespace kex {

namespace {

bool IsTerminator(char c) { return std::strchr("';. )(}{,=", c) != nullptr && c != '\0'; }

// The output's first lines are held until it is known whether the report
// names a printer of its own; without one it gets the default printer.
class PrinterLineSink : public LineSink {
 public:
  PrinterLineSink(LineSink& next, std::string printer) : next_(next), printer_(std::move(printer)) {}
  void Line(std::string_view line) override {
    if (released_) {
      next_.Line(line);
      return;
    }
    held_.emplace_back(line);
    if (static_cast<int>(held_.size()) == kSettingsWindowLines) Release();
  }
  void Finish() override {
    if (!released_) Release();
    next_.Finish();
  }

 private:
  void Release() {
    released_ = true;
    bool named = false;
    for (const auto& l : held_)
      if (auto v = MatchSettingLine(l, "PRINTER")) {
        named = !v->empty();
        break;
      }
    if (!named && !printer_.empty()) next_.Line("PRINTER=" + printer_);
    for (const auto& l : held_) next_.Line(l);
    held_.clear();
  }
  LineSink& next_;
  std::string printer_;
  std::vector<std::string> held_;
  bool released_ = false;
};

}  // namespace

void NamedValues::Set(const std::string& name, const std::string& value) {
  std::string key = Upper(name);
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = value;
    return;
  }
  if (static_cast<int>(values_.size()) < kMaxNamedValues) {
    longest_ = std::max(longest_, key.size());
    values_.emplace(std::move(key), value);
  }
}

const std::string* NamedValues::Find(std::string_view name) const {
  if (name.size() > longest_) return nullptr;  // no copy for what cannot be a name
  auto it = values_.find(Upper(std::string(name)));
  return it == values_.end() ? nullptr : &it->second;
}

std::string FillPlaceholders(std::string line, const NamedValues& values) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line += ' ';  // every placeholder now ends at a terminator
  if (line.find('@') == std::string::npos) return line;
  int replacements = 0;
  size_t p = 0;  // from 0: position 1 of the line
  size_t runStart = 0;                      // first character after the last terminator passed
  size_t runEnd = std::string::npos;        // the terminator that ends the run at p, once found
  bool refusedForLength = false;
  while (p < kPlaceholderScanLength && p < line.size()) {
    if (IsTerminator(line[p])) {
      runStart = p + 1;
    } else if (line[p] == '@') {
      if (runEnd == std::string::npos || runEnd <= p) {
        runEnd = p + 1;
        while (runEnd < line.size() && runEnd < kPlaceholderScanLength && !IsTerminator(line[runEnd])) ++runEnd;
      }
      const size_t end = runEnd;
      if (end < line.size() && end < kPlaceholderScanLength) {
        const std::string* value = values.Find(std::string_view(line).substr(p, end - p));
        if (value && replacements < kMaxReplacementsPerLine) {
          if (line.size() - (end - p) + value->size() <= kMaxMergedLineLength) {
            line.replace(p, end - p, *value);
            ++replacements;
            // Values may hold placeholders of their own: the line is searched
            // again, from its second character. Runs before this one cannot
            // have changed, so the search resumes where this run began, unless
            // a name was refused for length and the line may now have room.
            p = refusedForLength ? 1 : std::max<size_t>(runStart, 1);
            if (p == 1) runStart = 0;
            runEnd = std::string::npos;
            refusedForLength = false;
            continue;
          }
          refusedForLength = true;
        }
      }
    }
    ++p;
  }
  return line;
}

bool MergeVariablesIntoTemplate(const std::string& dataFile, const std::string& outputFile,
                                const MergeRequest& request, ConversionContext& ctx,
                                std::string& templateUsed, std::string& error) {
  error.clear();
  LineReader data(dataFile);
  if (!data.IsOpen()) {
    error = dataFile + ": the data file cannot be read.";
    return false;
  }
  NamedValues values;
  std::string reference, raw;
  bool named = false;
  while (data.Next(raw)) {
    if (data.TooLong()) {
      error = LongMergeLine(dataFile, "line");
      return false;
    }
    std::string line = TrimBlanks(raw);
    size_t eq = line.find('=');
    std::string key = line.substr(0, eq);
    std::string upperKey = Upper(key);
    if (upperKey == "TEMPLATE") {
      reference = TrimBlanks(NthField(line, 2, "="));
      named = true;
      if (ctx.Host == ConversionHost::Viewer) ctx.Ui.SetTemplateSaveEnabled(true);
    } else if (upperKey == "DOIT") {
      break;
    } else if (!key.empty() && key[0] == '@') {
      values.Set(TrimBlanks(key), eq == std::string::npos ? std::string() : line.substr(eq + 1));
    }
  }
  if (data.Failed()) {
    error = dataFile + ": read error.";
    return false;
  }
  if (!named || reference.empty()) {
    error = dataFile + ": not a data file: it names no template (a line TEMPLATE=name before DOIT).";
    return false;
  }
  std::string webAddress;
  const std::string templatePath = ResolveTemplateName(reference, request, ctx, kKdnNotFoundTitle, &webAddress);
  if (templatePath.empty()) return false;

  std::string source = templatePath;
  std::string conversion = ReadSettingValue(templatePath, "DATACONVERSION").value_or("");
  if (!conversion.empty() &&
      !ConvertIntoWorkCopyBy(templatePath, ExtensionOf(templatePath), conversion, ctx, source, error))
    return false;
  LineReader in(source);
  if (!in.IsOpen()) {
    error = source + ": the template cannot be read.";
    return false;
  }
  AtomicLineWriter file(outputFile);
  if (!file.IsOpen()) {
    error = file.Error();
    return false;
  }
  const std::string printer = ctx.Host == ConversionHost::Viewer ? ctx.State.KdnPrinter : std::string();
  PrinterLineSink out(file, printer);
  std::string line;
  while (in.Next(line)) {
    if (in.TooLong()) {
      error = LongMergeLine(source, "line");
      return false;
    }
    out.Line(FillPlaceholders(std::move(line), values));
  }
  if (in.Failed()) {
    error = source + ": read error.";
    return false;
  }
  // An empty template gives an empty report.
  if (in.Size() > 0) out.Finish();
  if (!file.Commit(error)) return false;
  // A web template is kept as its address, so saving it again is refused.
  templateUsed = webAddress.empty() ? templatePath : webAddress;
  return true;
}

}  // namespace kex
