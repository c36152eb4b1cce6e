#include "output/CsvExport.h"

#include "common/Fields.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "interp/CommandBlock.h"
#include "interp/DrawCommand.h"
#include "interp/InterpreterContext.h"
#include "interp/LineScanner.h"
#include "interp/ReportLineKind.h"
#include "interp/RunFilters.h"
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

// Writes the open field of the position mode: in its number form when it
// is a number, else trimmed as the page shows it; nothing when it is blank.
void CloseField(CsvLineWriter& w) {
  std::string text = TrimBlanks(w.Field);
  w.Field.clear();
  std::string probe = text;
  const std::string number = NormalizeNumber(probe, w.Rule);
  if (number != kNoNumber && !number.empty()) text = number;
  if (text.empty()) return;
  w.Out += QuoteCsvField(text);
  w.RowStarted = true;
}

void EndRow(CsvLineWriter& w) {
  CloseField(w);
  w.Out += kLineEnd;
  w.RowStarted = false;
  w.RowX = 0;
}

// With "$" columns: what was joined since the last delimiter or line end
// becomes one field.
void CloseColumnField(CsvLineWriter& w) {
  if (!w.FieldOpen) return;
  w.Out += QuoteCsvField(w.Field);
  w.Field.clear();
  w.FieldOpen = false;
}

void JoinColumnField(CsvLineWriter& w, std::string_view text) {
  w.Field += text;
  w.FieldOpen = true;
}

bool RowHoldsAnything(const CsvLineWriter& w) { return w.RowStarted || !TrimBlanks(w.Field).empty(); }

// A position command: in the position mode a move to the right after
// something in the row ends the field there.
void MoveTo(CsvLineWriter& w, double x) {
  if (!w.PositionFields) return;
  if (x > w.RowX && RowHoldsAnything(w)) {
    CloseField(w);
    w.Out += w.Delimiter;
    w.RowStarted = true;
  }
  w.RowX = x;
}

void WriteValue(CsvLineWriter& w, const std::string& value) {
  // A value is part of the text around it, as on the page.
  if (w.PositionFields) {
    w.Field += TrimBlanks(value);
    return;
  }
  JoinColumnField(w, value);
  CloseColumnField(w);
  w.Out += w.Delimiter;
}

void WriteLineEnds(CsvLineWriter& w, int count) {
  for (int i = 0; i < count; ++i) {
    if (w.PositionFields) {
      EndRow(w);
    } else {
      CloseColumnField(w);
      w.Out += kLineEnd;
    }
  }
}

// True when a stored line or the COMMON line holds a column command.
bool ReportUsesColumns(const LineStore& store, const std::string& commonLine, char open, char close) {
  if (HasColumnCommand(commonLine, open, close)) return true;
  std::string line;
  for (int32_t r = 1; r <= store.RecordCount(); ++r) {
    store.ReadLine(r, line);
    if (HasColumnCommand(line, open, close)) return true;
    if (line == "END_OF_FILE") break;
  }
  return false;
}

}  // namespace

void EndCsvRow(CsvLineWriter& w) {
  if (w.PositionFields && RowHoldsAnything(w)) EndRow(w);
  if (!w.PositionFields) CloseColumnField(w);
}

bool HasColumnCommand(std::string_view line, char open, char close) {
  size_t from = 0;
  while ((from = line.find(open, from)) != std::string_view::npos) {
    const size_t end = line.find(close, from + 1);
    if (end == std::string_view::npos) return false;
    CommandSlots args;
    int count = 0;
    SplitCommandBlock(line.substr(from, end - from + 1), open, close, args, count);
    for (int c = 1; c <= count; ++c) {
      const std::string& command = args[static_cast<size_t>(c)];
      if (command.empty() || command.front() != '$' || command.find('=') != std::string::npos) continue;
      if (NumberFromText(command) <= 0) return true;
    }
    from = end + 1;
  }
  return false;
}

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
    } else if (key == "CHARSET" || key == "CS") {
      if (std::optional<int> charset = CharsetFromValue(command.substr(eq + 1))) w.Charset = *charset;
    } else if (key == "LINK") {
      l.LinkTarget = std::string(command.substr(eq + 1));
      if (l.LinkCounter < INT32_MAX) ++l.LinkCounter;
      l.LinkPending = 1;
    }
    return;
  }
  if (TrimBlanks(command) == "0") {
    l.CurrentX = 0;
    MoveTo(w, 0);
    return;
  }
  const double number = NumberFromText(command);
  if (number > 0) {
    l.CurrentX = number * l.ZoomFactor;
    MoveTo(w, l.CurrentX);
    return;
  }
  if (!command.empty() && command.front() == '$') {
    CloseColumnField(w);
    w.Out += w.Delimiter;
    return;
  }
  const std::string word = Upper(std::string(command));
  const PageNumbering& pages = ctx.Pages;
  if (word == "\\NP") {
    WriteLineEnds(w, 2);
  } else if (word == "\\P" || word == "\\N") {
    WriteLineEnds(w, 1);
  } else if (word == "PAG") {
    WriteValue(w, SignedNumber(pages.CurrentPage));
  } else if (word == "OFPAG") {
    // While the pages are still being counted the count is shown as "+".
    const std::optional<int32_t> count = pages.PrintedPageCount();
    WriteValue(w, count ? SignedNumber(*count) : pages.PageCountText());
  } else if (word == "PAGAUX") {
    WriteValue(w, SignedNumber(int64_t(pages.PageOffset) + pages.CurrentPage));
  } else if (word == "PAGAUX_R") {
    WriteValue(w, SignedNumber(int64_t(pages.RangePageOffset) + pages.CurrentPage));
  } else if (const std::optional<BareWord> bare = FindBareWord(word)) {
    // The date and time words write what they print on the page.
    if (const std::optional<std::string> value = DateWordText(*bare, *ctx.Time, w.Charset))
      WriteValue(w, *value);
  }
}

void WriteCsvLine(CsvLineWriter& w) {
  LayoutState& l = w.Ctx.Layout;
  // What the page shows of the line: markers and section headings nothing,
  // a bracketed title an empty line. With columns a heading would join the
  // next line's first field.
  const ReportLineKind kind = ClassifyReportLine(TrimBlanks(l.CurrentLine));
  if (kind == ReportLineKind::SectionHeading || kind == ReportLineKind::EndOfSection) return;
  if (w.PositionFields) {
    if (kind == ReportLineKind::Bracketed) WriteLineEnds(w, 1);
    if (kind != ReportLineKind::Ordinary) return;
  }
  const std::string upper = Upper(TrimBlanks(l.CurrentLine));
  if (upper == "[DATA]" || upper == "END_OF_FILE") return;
  l.CurrentLine = TrimBlanks(l.CurrentLine) + " ";
  const std::string line = l.CurrentLine;
  std::string pending;
  ScanReportLine(
      line, l, pending,
      [&](bool) {
        // Field codes show their values, as on the page.
        if (pending.find("@@") != std::string::npos)
          ReplaceFieldCodes(pending, w.Ctx.Pages, *w.Ctx.Time, CodePageOfCharset(w.Charset));
        if (w.PositionFields) {
          // Runs between two field ends make one field, blanks between them kept.
          if (!TrimBlanks(pending).empty()) w.Field += pending;
        } else {
          const std::string number = NormalizeNumber(pending, w.Rule);
          if (number != kNoNumber) pending = number;
          const std::string field = TrimBlanks(pending);
          if (!field.empty()) JoinColumnField(w, field);
        }
        pending.clear();
      },
      [&] {
        SplitCommandBlock(l.CommandBlockText, l);
        l.CommandBlockText.clear();
        // The commands are copied: a command may run a pass that splits again.
        const CommandSlots commands = l.CommandArgs;
        const int count = l.CommandCount;
        for (int c = 1; c <= count; ++c) ApplyCsvCommand(w, commands[static_cast<size_t>(c)]);
      });
}

void TakeCharsetCommand(std::string_view command, int& charset) {
  const size_t eq = command.find('=');
  if (eq == std::string_view::npos) return;
  const std::string key = Upper(std::string(command.substr(0, eq)));
  if (key != "CHARSET" && key != "CS") return;
  if (std::optional<int> chosen = CharsetFromValue(command.substr(eq + 1))) charset = *chosen;
}

std::string OldMethodCsvLine(std::string_view line, char open, char close, const std::string& delimiter,
                             int& charset) {
  std::string out = "\"";
  size_t fieldStart = out.size();  // where the open field's text begins
  ScanExportLine(
      line, open, close, true, charset,
      [&](char ch) {
        if (ch == '"') out += '"';
        out += ch;
      },
      [] {},
      [&] {
        out += "\"" + delimiter + "\"";
        fieldStart = out.size();
      });
  // An empty last field loses its opening quote; any other is closed.
  if (out.size() == fieldStart) out.pop_back();
  else out += '"';
  return out;
}

OutputStatus ExportToCsv(OutputContext& ctx, OutputState& state, char method, const std::string& target,
                         const std::string& delimiter) {
  // Fields a reader can tell apart, also when no delimiter is set.
  const std::string csvDelimiter = delimiter.empty() ? kDefaultCsvDelimiter : delimiter;
  if (!ctx.ReportLoaded()) return OutputStatus::NothingLoaded;
  if (!PermissionGranted(ctx, Permission::Export)) return OutputStatus::NotAllowed;
  if (method != 'C' && method != 'O') return OutputStatus::Declined;
  state.ExportFileName = target;
  InterpreterContext& ic = ctx.Session.Interp;
  ExportLayoutGuard guard(ic);
  LayoutState& l = ic.Layout;

  AtomicOutputFile file(target, ctx.Sources());
  if (!ExportFileOpened(ctx, file)) return OutputStatus::Failed;
  ProgressScope progress(ctx.Ui, ctx.Text(outtext::kExporting), CountFileLines(ctx.Loader.CurrentReportFile));
  std::string out;

  if (method == 'C') {
    CsvLineWriter w{ic, csvDelimiter, NumberRule{ExportDecimalSeparator(ctx.Report().DecimalPoint),
                                                 IsSpreadsheetName(target)},
                    out};
    const LineStore& store = ctx.Session.Store;
    w.PositionFields = !ReportUsesColumns(store, ic.CommonLine, l.OpenDelimiter, l.CloseDelimiter);
    l.CurrentLine = ic.CommonLine;
    WriteCsvLine(w);
    auto flush = [&] {
      if (out.size() < kFlushBytes) return;
      file.Write(out);
      out.clear();
    };
    if (!w.PositionFields) {
      const auto& index = ctx.Session.Pages.PageStartIndex;
      int32_t r = index.size() > 1 ? index[1] : 0;
      while (r < store.RecordCount()) {
        ++r;
        progress.Step();
        l.CurrentLine = store.ReadLine(r);
        const bool end = l.CurrentLine == "END_OF_FILE";
        WriteCsvLine(w);
        flush();
        if (end) break;
      }
      EndCsvRow(w);
    } else {
      // Every section the pages show: headers where they stand, the data,
      // and the footers after it.
      std::vector<std::string> footers;
      bool inFooter = false;
      for (int32_t r = 1; r <= store.RecordCount(); ++r) {
        progress.Step();
        std::string line = store.ReadLine(r);
        const std::string upper = Upper(line);
        if (upper == "END_OF_FILE") break;
        if (upper == "[HEADER]" || upper == "[DATA]" || upper == "[FOOTER]") {
          inFooter = upper == "[FOOTER]";
          continue;
        }
        if (inFooter) {
          footers.push_back(std::move(line));
          continue;
        }
        l.CurrentLine = std::move(line);
        WriteCsvLine(w);
        flush();
      }
      // The footers are rows of their own.
      EndCsvRow(w);
      for (std::string& line : footers) {
        l.CurrentLine = std::move(line);
        WriteCsvLine(w);
        flush();
      }
      EndCsvRow(w);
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
    int charset = 0;
    while (in.Next(line)) {
      progress.Step();
      line = TrimBlanks(line);
      if (Upper(line.substr(0, 2)) != head) continue;
      out += OldMethodCsvLine(line, l.OpenDelimiter, l.CloseDelimiter, csvDelimiter, charset);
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
  return CommitExportFile(ctx, file);
}

}  // namespace kex
