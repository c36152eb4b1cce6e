#include "output/CsvExport.h"

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/InterpreterContext.h"
#include "output/AtomicOutputFile.h"
#include "output/Exports.h"
#include "platform/Clock.h"

namespace kex {

namespace {

constexpr const char* kLineEnd = "\r\n";
// Output is handed to the file in pieces of about this size.
constexpr size_t kFlushBytes = 1 << 16;

// A page number as the report language turns it into text: a blank where
// the sign would stand.
std::string SignedNumber(int64_t n) { return n >= 0 ? " " + std::to_string(n) : std::to_string(n); }

void WriteValue(CsvLineWriter& w, const std::string& value) {
  w.Out += QuoteCsvField(value);
  w.Out += w.Delimiter;
}

}  // namespace

std::string QuoteCsvField(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

void ApplyCsvCommand(CsvLineWriter& w, std::string_view command) {
  InterpreterContext& ctx = w.Ctx;
  LayoutState& l = ctx.Layout;
  const size_t eq = command.find('=');
  if (eq != std::string_view::npos) {
    const std::string key = Upper(std::string(command.substr(0, eq)));
    if (key == "A" || key == "ANG") {
      ApplyDrawCommand(ctx, command);
    } else if (key == "LINK") {
      l.LinkTarget = std::string(command.substr(eq + 1));
      if (l.LinkCounter < INT32_MAX) ++l.LinkCounter;
      l.LinkPending = 1;
    }
    return;
  }
  if (TrimBlanks(command) == "0") {
    l.CurrentX = 0;
    return;
  }
  const double number = NumberFromText(command);
  if (number > 0) {
    l.CurrentX = number * l.ZoomFactor;
    return;
  }
  if (!command.empty() && command.front() == '$') {
    w.Out += w.Delimiter;
    return;
  }
  const std::string word = Upper(std::string(command));
  const PageNumbering& pages = ctx.Pages;
  if (word == "\\NP") {
    w.Out += kLineEnd;
    w.Out += kLineEnd;
  } else if (word == "\\P" || word == "\\N") {
    w.Out += kLineEnd;
  } else if (word == "PAG") {
    WriteValue(w, SignedNumber(pages.CurrentPage));
  } else if (word == "OFPAG") {
    // While the pages are still being counted the count is shown as "+".
    WriteValue(w, pages.PageCount ? SignedNumber(*pages.PageCount) : pages.PageCountText());
  } else if (word == "PAGAUX") {
    WriteValue(w, SignedNumber(int64_t(pages.PageOffset) + pages.CurrentPage));
  } else if (word == "PAGAUX_R") {
    WriteValue(w, SignedNumber(int64_t(pages.RangePageOffset) + pages.CurrentPage));
  } else if (word == "DATE" || word == "TIME" || word == "DAY" || word == "MONTH" || word == "YEAR" ||
             word == "HOUR" || word == "MINUTE" || word == "SECOND") {
    const LocalDateTime now = ctx.Time->Now();
    std::string value;
    if (word == "DATE") value = TrimBlanks(ctx.Time->ShortDate(now));
    else if (word == "TIME") value = TrimBlanks(ctx.Time->LongTime(now));
    else if (word == "DAY") value = std::to_string(now.day);
    else if (word == "MONTH") value = std::to_string(now.month);
    else if (word == "YEAR") value = std::to_string(now.year);
    else if (word == "HOUR") value = std::to_string(now.hour);
    else if (word == "MINUTE") value = std::to_string(now.minute);
    else value = std::to_string(now.second);
    WriteValue(w, value);
  }
}

void WriteCsvLine(CsvLineWriter& w) {
  LayoutState& l = w.Ctx.Layout;
  const std::string upper = Upper(TrimBlanks(l.CurrentLine));
  if (upper == "[DATA]" || upper == "END_OF_FILE") return;
  l.CurrentLine = TrimBlanks(l.CurrentLine) + " ";
  const std::string line = l.CurrentLine;
  const char open = l.OpenDelimiter, close = l.CloseDelimiter;
  std::string pending;
  bool inBlock = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    const bool last = i + 1 == line.size();
    if (!inBlock && (ch == open || last)) {
      const std::string number = NormalizeNumber(pending, w.Rule);
      if (number != kNoNumber) pending = number;
      const std::string field = TrimBlanks(pending);
      if (!field.empty()) w.Out += QuoteCsvField(field);
      pending.clear();
    }
    if (!inBlock && (ch != open || last)) pending += ch;
    if (inBlock && ch != open && ch != close) l.CommandBlockText += ch;
    if (ch == open) {
      inBlock = true;
      l.CommandBlockText += ch;
    }
    if (ch == close) {
      inBlock = false;
      l.CommandBlockText += ch;
      SplitCommandBlock(l.CommandBlockText, l);
      l.CommandBlockText.clear();
      // The commands are copied: a command may run a pass that splits again.
      const CommandSlots commands = l.CommandArgs;
      const int count = l.CommandCount;
      for (int c = 1; c <= count; ++c) ApplyCsvCommand(w, commands[static_cast<size_t>(c)]);
    }
  }
}

std::string OldMethodCsvLine(std::string_view line, char open, char close, const std::string& delimiter) {
  std::string out = "\"";
  size_t fieldStart = out.size();  // where the open field's text begins
  bool inBlock = true;
  std::string command;
  for (char ch : line) {
    if (ch == open) {
      inBlock = true;
      command.clear();
    }
    if (!inBlock) {
      if (ch == '"') out += '"';
      out += ch;
    }
    if (ch == close) inBlock = false;
    if (ch == ';') command.clear();
    if (inBlock && ch != open && ch != ';' && ch != close) {
      command += ch;
      if (command == "T" || command == "t") {
        out += "\"" + delimiter + "\"";
        fieldStart = out.size();
      }
    }
  }
  // An empty last field loses its opening quote; any other is closed.
  if (out.size() == fieldStart) out.pop_back();
  else out += '"';
  return out;
}

OutputStatus ExportToCsv(OutputContext& ctx, OutputState& state, char method, const std::string& target,
                         const std::string& delimiter) {
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  if (method != 'C' && method != 'O') return OutputStatus::Declined;
  state.ExportFileName = target;
  InterpreterContext& ic = ctx.Session.Interp;
  ExportLayoutGuard guard(ic);
  LayoutState& l = ic.Layout;

  AtomicOutputFile file(target);
  if (!file.IsOpen()) {
    ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
    return OutputStatus::Failed;
  }
  ProgressScope progress(ctx.Ui, ctx.Text(outtext::kExporting), CountFileLines(ctx.Loader.CurrentReportFile));
  std::string out;

  if (method == 'C') {
    CsvLineWriter w{ic, delimiter, NumberRule{ExportDecimalSeparator(ctx.Report().DecimalPoint),
                                              IsSpreadsheetName(target)},
                    out};
    l.CurrentLine = ic.CommonLine;
    WriteCsvLine(w);
    const LineStore& store = ctx.Session.Store;
    const auto& index = ctx.Session.Pages.PageStartIndex;
    int32_t r = index.size() > 1 ? index[1] : 0;
    while (r < store.RecordCount()) {
      ++r;
      progress.Step();
      l.CurrentLine = store.ReadLine(r);
      const bool end = l.CurrentLine == "END_OF_FILE";
      WriteCsvLine(w);
      if (out.size() >= kFlushBytes) {
        file.Write(out);
        out.clear();
      }
      if (end) break;
    }
  } else {
    const std::string keptStatus = ctx.Ui.StatusText();
    ctx.Ui.SetStatusText(ctx.Text(outtext::kExporting));
    struct RestoreStatus {
      OutputUi& ui;
      const std::string& text;
      ~RestoreStatus() {
        ui.SetStatusText(text);
        ui.SetBusy(false);
      }
    } restore{ctx.Ui, keptStatus};
    LineReader in(ctx.Loader.CurrentReportFile);
    if (!in.IsOpen()) {
      ShowOutputError(ctx, outtext::kReportUnreadable, ctx.Loader.CurrentReportFile);
      return OutputStatus::Failed;
    }
    const std::string head = std::string(1, l.OpenDelimiter) + "E";
    std::string line;
    while (in.Next(line)) {
      progress.Step();
      line = TrimBlanks(line);
      if (Upper(line.substr(0, 2)) != head) continue;
      out += OldMethodCsvLine(line, l.OpenDelimiter, l.CloseDelimiter, delimiter);
      out += kLineEnd;
      if (out.size() >= kFlushBytes) {
        file.Write(out);
        out.clear();
      }
    }
    if (in.Failed()) {
      ShowOutputError(ctx, outtext::kReportUnreadable, ctx.Loader.CurrentReportFile);
      return OutputStatus::Failed;
    }
  }
  file.Write(out);
  if (!file.Commit()) {
    ShowOutputError(ctx, outtext::kCannotCreate, file.Error());
    return OutputStatus::Failed;
  }
  return OutputStatus::Done;
}

}  // namespace kex
