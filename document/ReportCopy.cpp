#include "document/ReportCopy.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "common/Fields.h"
#include "common/Paths.h"
#include "common/Settings.h"
#include "common/TextFile.h"
#include "document/Find.h"
#include "document/Includes.h"
#include "document/ReportSettings.h"
#include "interp/MaskedLines.h"
#include "platform/FileWrites.h"
#include "platform/InputFile.h"
#include "platform/ProcessFiles.h"

namespace kex {

namespace {
// Blocks the report is read in for its copy: the fewest reads for which
// what was read is still in the cache when it is written out.
constexpr size_t kCopyReadBlock = size_t(256) << 10;

// The work copy as the include pass writes it: each line ended by CR LF.
// Where the report's own lines end so, they go out from where the report
// was read, a stretch of them at a time; the others are gathered in a
// buffer of the copy's own. Flush before the bytes read are read over.
class CopyWriter {
 public:
  CopyWriter(int fd, size_t buffer) : fd_(fd), cap_(buffer) { own_.reset(new char[cap_]); }
  // `raw`: the line as the report holds it with its end, when that is held
  // until the next Flush; else empty.
  void Line(std::string_view line, std::string_view raw) {
    if (pieces_.size() == kPieces) Flush();
    if (raw.size() == line.size() + 2 && raw.data() == line.data() && raw[line.size()] == '\r') {
      Put(raw.data(), raw.size());
      return;
    }
    if (used_ + line.size() + 2 > cap_) Flush();
    char* at = own_.get() + used_;
    if (!line.empty()) std::memcpy(at, line.data(), line.size());
    std::memcpy(at + line.size(), "\r\n", 2);
    used_ += line.size() + 2;
    Put(at, line.size() + 2);
  }
  // Whole lines, each ended by CR LF, held where they lie until the next Flush.
  void Lines(std::string_view raw) {
    if (pieces_.size() == kPieces) Flush();
    Put(raw.data(), raw.size());
  }
  // Writes what was gathered; false once a write has failed.
  bool Flush() {
    FileSizeSignalHeld held;
    for (size_t i = 0; i < pieces_.size() && ok_;) {
      const ssize_t n = ::writev(fd_, pieces_.data() + i, static_cast<int>(std::min<size_t>(pieces_.size() - i, IOV_MAX)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok_ = false;
        error_ = n < 0 ? errno : EIO;
        break;
      }
      // A short write goes on from the first byte not written.
      for (size_t done = static_cast<size_t>(n); done > 0;) {
        iovec& piece = pieces_[i];
        const size_t step = std::min(done, piece.iov_len);
        piece.iov_base = static_cast<char*>(piece.iov_base) + step;
        piece.iov_len -= step;
        done -= step;
        if (piece.iov_len == 0) ++i;
      }
    }
    pieces_.clear();
    used_ = 0;
    return ok_;
  }
  // The cause of the first failed write; 0 when none failed.
  int Error() const { return error_; }

 private:
  void Put(const char* bytes, size_t n) {
    // Bytes that follow the last piece where they lie join it.
    if (!pieces_.empty() && static_cast<const char*>(pieces_.back().iov_base) + pieces_.back().iov_len == bytes) {
      pieces_.back().iov_len += n;
      return;
    }
    pieces_.push_back({const_cast<char*>(bytes), n});
  }
  static constexpr size_t kPieces = 4 * IOV_MAX;
  int fd_;
  size_t cap_, used_ = 0;
  std::unique_ptr<char[]> own_;
  std::vector<iovec> pieces_;
  int error_ = 0;
  bool ok_ = true;
};

}  // namespace

using loading::Delimiter;
using loading::LookUp;
using loading::SettingsWindow;

ReportCopyFailure WriteReportCopy(const std::string& file, const ReportCopyRules& rules, ReportWorkCopy& c,
                                  std::string& error) {
  // The report's own delimiters, from its settings block: those of the
  // report shown before have nothing to say about this one.
  const std::vector<std::string> settings = SettingsWindow(file);
  const std::string open(1, Delimiter(LookUp(settings, "OPEN"), '{'));
  const std::string close(1, Delimiter(LookUp(settings, "CLOSE"), '}'));
  const std::string errorLine = open + "100" + close + rules.IncludeErrorText + open + "\\n" + close;
  LineReader report(file, kMaxReportLineLength, kCopyReadBlock, kAnySize);
  if (!report.IsOpen()) {
    error = report.Error();
    return ReportCopyFailure::CannotRead;
  }
  const int out = CreateWorkFile(rules.WorkBase, ".$$1", c.expanded);
  if (out < 0) {
    error = FolderPart(rules.WorkBase) + ": the work folder cannot be written.";
    return ReportCopyFailure::CannotWrite;
  }
  // Room for a copy of the report's size taken at once: each block written
  // then costs the file system less. A hint only: a copy that grows takes
  // more as it goes, and a file system that cannot do it is written as ever.
  if (report.Size() > 0) {
    FileSizeSignalHeld held;
    (void)::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(report.Size()));
  }
  c.plan.Expect(static_cast<size_t>(std::max<long long>(report.Size(), 0)));
  c.plan.NoteFindStops(open[0], close[0]);
  c.plan.NoteMeasureLines(open[0], close[0]);
  // The copy ends every line in CR LF.
  c.plan.HoldMeasuredLines();
  bool settingsBlock = true;  // before the first "[HEADER]"
  // What the commands of the data lines may set: a walk for the state a
  // page leaves reads the lines that set it. Header and footer blocks,
  // walked on their pages, are not told of.
  CommandTally tally(open[0], close[0]);
  bool dataLines = false;  // after a "[DATA]", before the next marker
  // A small report's buffer is its own size, not the block.
  CopyWriter copy(out, std::min<size_t>(kWriteChunk, static_cast<size_t>(std::max<long long>(report.Size(), 0))) +
                           kMaxReportLineLength + 8);
  report.BeforeReadingOn([&copy] { copy.Flush(); });
  size_t copied = 0;  // bytes of the copy before the line emitted
  // The cap holds while the copy is written: a report that includes much,
  // or itself many times, is refused at the cap, not once it has filled the
  // disk. The report's own bytes count beside it, whatever their number.
  const int64_t own = std::max<long long>(report.Size(), 0), added = std::max<int64_t>(rules.MaxBytes, 0);
  const size_t cap = static_cast<size_t>(own > INT64_MAX - added ? INT64_MAX : own + added);
  bool tooLarge = false, tooMany = false;
  auto fits = [&](size_t bytes) {
    tooMany = tooMany || c.lines >= rules.MaxLines;
    tooLarge = tooLarge || tooMany || bytes > cap - copied;
    return !tooLarge;
  };
  // `raw`: the line as the report holds it, when it stays held until the
  // report is read on; else empty.
  // A line too long is named by the file it stands in and its line there;
  // it refuses the report, so nothing after it is read.
  int64_t ownLine = 0;  // of the report itself
  auto tooLongAt = [&](bool tooLong, int64_t at, const std::string& file) {
    if (!tooLong || c.longLine != 0) return;
    c.longLine = at;
    c.longLineFile = file;
  };
  auto emit = [&](std::string_view line, std::string_view raw) {
    if (!fits(line.size() + 2)) return;
    ++c.lines;
    if (!FindMayPassLine(line, open[0], close[0])) c.plan.FindStop(copied);
    c.plan.MeasureLine(copied, line);
    const SectionMarker marker = c.plan.Line(copied, line);
    if (dataLines && marker == SectionMarker::None) tally.Line(line);
    if (marker != SectionMarker::None) dataLines = marker == SectionMarker::Data;
    if (marker == SectionMarker::Header) c.hasHeader = true;
    if (marker == SectionMarker::Data) c.hasData = true;
    if (settingsBlock) {
      if (c.conversion.empty()) {
        size_t eq = line.find('=');
        if (eq != std::string_view::npos && Upper(std::string(line.substr(0, eq))) == "CONVERSION")
          c.conversion = TrimBlanks(NthField(line, 2, "="));
      }
      if (marker == SectionMarker::Header) settingsBlock = false;
    }
    if (c.firstLines.size() < static_cast<size_t>(kSettingsWindowLines)) c.firstLines.emplace_back(line);
    copied += line.size() + 2;
    copy.Line(line, raw);
  };
  // Progress now and then: every run of plain lines, every few thousand others.
  if (rules.Progress) rules.Progress->Start(rules.ProgressCaption, std::max<long long>(report.Size(), 1));
  size_t sinceTold = 0;
  auto tell = [&] {
    if (rules.Progress) rules.Progress->Advance(static_cast<int64_t>(copied));
  };
  // Most lines are plain: ended by CR LF, no marker, no include, one record
  // each. Runs of them are copied as they were read.
  auto up = [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch; };
  const char up0 = up(open[0]), up1 = 'C';
  auto plainRun = [&] {
    size_t ahead = c.plan.PlainLinesAhead();
    // Before the first "[HEADER]" a line may still name the conversion: a
    // run there takes no line that could (a report may hold no header).
    const bool conversionLooked = settingsBlock && c.conversion.empty();
    if ((conversionLooked && up(open[0]) == 'C') || tooLarge || c.longLine != 0 || ahead == 0 ||
        c.firstLines.size() < static_cast<size_t>(kSettingsWindowLines))
      return;
    size_t n = 0;        // lines taken since the plan last counted
    size_t counted = 0;  // lines of the run the plan has counted
    // Whole lines only: those past the cap are left to the line by line walk.
    const std::string_view held = report.Held().substr(0, cap - copied);
    // Read once for every line: the walk's callees may not be seen to leave them be.
    const char openByte = open[0], closeByte = close[0];
    StorePlan& plan = c.plan;
    const char* const heldAt = held.data();
    const size_t heldCopied = copied;
    // Only an "=" after two letters may end a command a find walk stops at.
    const size_t taken = TakeMaskedLfLines<'=', true>(
        held, openByte, closeByte,
        [&](const char* b, const char* e, const MaskedText& masked) {
          const std::string_view l(b, static_cast<size_t>(e - b));
          const size_t at = heldCopied + static_cast<size_t>(b - heldAt);
          // Most lines: a plain new line (so no marker, include or line a
          // find walk stops at) begun and ended with a delimiter.
          if (*e == '\r' && *b == openByte && e[-1] == closeByte && masked.PlainNewLine(l)) {
            plan.PlainNewLine(at, l);
            if (n < ahead) {
              ++n;
              return true;
            }
            // The line whose record takes the next mark.
            plan.PlainLines(n);
            plan.Line(at, l);
            counted += n + 1;
            n = 0;
            ahead = plan.PlainLinesAhead();
            return true;
          }
          if (n == ahead || *e != '\r' || l.size() > kRecordTextLength || MayBeMarker(l) ||
              (conversionLooked && up(*b) == 'C') ||
              (up(*b) == up0 && l.size() >= 6 && up(b[1]) == up1 && IsIncludeLine(l, openByte)))
            return false;
          // A line a find walk may not pass is noted on the way line by line.
          if (!(l.empty() || (*b != ':' && *b != ' ' && *b != '[' && e[-1] == closeByte)) &&
              !FindMayPassLine(l, openByte, closeByte))
            return false;
          plan.MeasureLine(at, l, n, &masked);
          ++n;
          return true;
        },
        [&](const char* eq) { return FindMayPassEquals(held, static_cast<size_t>(eq - held.data()), openByte, closeByte); },
        dataLines ? &tally : nullptr);
    if (taken == 0) return;
    c.plan.PlainLines(n);
    c.lines += static_cast<int64_t>(counted + n);
    ownLine += static_cast<int64_t>(counted + n);
    copied += taken;
    copy.Lines(held.substr(0, taken));
    report.Skip(taken);
    tell();
  };
  std::string_view line, included;
  while (plainRun(), !tooLarge && c.longLine == 0 && report.Next(line)) {
    if (++sinceTold % 4096 == 0) tell();
    ++ownLine;
    if (!IsIncludeLine(line, open[0])) {
      tooLongAt(report.TooLong(), ownLine, std::string());
      emit(line, report.Raw());
      continue;
    }
    const std::string trimmed = TrimBlanks(line);
    std::string name = NthField(trimmed, 2, "=");
    if (!name.empty()) name.pop_back();  // the close delimiter
    const std::string path = name.empty() ? std::string() : rules.IncludedFile(name);
    // Only a regular file of bounded size is read: a device or FIFO named
    // here gives the error line instead of an endless or stalled read.
    LineReader inc(path.empty() ? std::string("/nonexistent/") : path, kMaxReportLineLength);
    const bool text = inc.IsOpen() && HoldsReportText(inc);
    // A file too large for the room left is not read: each of its lines
    // takes at least its bytes in the copy (or the report is refused for a
    // line too long all the same).
    if (text && !fits(static_cast<size_t>(std::max<long long>(inc.Size(), 0)))) break;
    bool any = false;
    // The included lines are copied: their reader goes before the copy is written.
    if (inc.IsOpen()) c.included.push_back(path);
    std::string inert;
    for (int64_t at = 1; text && !tooLarge && c.longLine == 0 && inc.Next(included); ++at) {
      tooLongAt(inc.TooLong(), at, path);
      if (rules.NestedIncludesAsText && IsIncludeLine(included, open[0])) {
        inert = AsIncludedText(included, open[0]);
        included = inert;
      }
      emit(included, {});
      any = true;
    }
    if (!any || inc.Failed()) {
      emit(errorLine, {});
      if (name.empty()) c.unreadIncludes.push_back(trimmed + ": names no file");
      else if (path.empty()) c.unreadIncludes.push_back(name + ": no such file, or none this report may include");
      else if (!inc.IsOpen() || inc.Failed())
        c.unreadIncludes.push_back(inc.Error().empty() ? path + ": cannot be read" : SaidMissing(inc.Error(), name));
      else if (!text) c.unreadIncludes.push_back(path + ": is not text");
      else c.unreadIncludes.push_back(path + ": is empty");
    }
  }
  if (rules.Progress) rules.Progress->Finish();
  const bool readOk = !report.Failed();
  bool writeOk = tooLarge || copy.Flush();
  int writeError = copy.Error();
  if (::close(out) != 0 && writeOk) {
    writeOk = false;
    writeError = errno;
  }
  if (!readOk || !writeOk || tooLarge) {
    if (tooMany) error = file + ": holds more than " + std::to_string(rules.MaxLines) + " lines, more than a report may hold.";
    else if (tooLarge) error = ExpandedTooLargeError(file, added);
    else if (!readOk) error = report.Error();
    else error = c.expanded + ": cannot be written (" + std::strerror(writeError ? writeError : EIO) + ").";
    ::unlink(c.expanded.c_str());
    c.expanded.clear();
    return readOk && !tooLarge ? ReportCopyFailure::CannotWrite : ReportCopyFailure::CannotRead;
  }
  c.plan.NoteCommands(tally, open[0], close[0]);
  c.plan.Finish(copied);
  return ReportCopyFailure::None;
}

CopyConversion ConvertReportCopy(
    ReportWorkCopy& c, const std::function<std::string(const std::string& value, std::string& error)>& tableOf,
    const std::function<bool(const std::string& copy, const std::string& table, std::string& error)>& apply,
    std::string& error) {
  if (c.conversion.empty() || c.expanded.empty()) return CopyConversion::None;
  const std::string table = tableOf(c.conversion, error);
  if (table.empty()) return CopyConversion::NoTable;
  // A failed conversion leaves the copy as it was, or half written: its
  // plan is not trusted either way.
  c.converted = true;
  if (!apply(c.expanded, table, error)) return CopyConversion::Failed;
  // The table changed the text: what the settings come from is read again.
  c.firstLines.clear();
  LineReader reader(c.expanded, kMaxReportLineLength, kLineReaderBlock, kAnySize);
  std::string line;
  while (c.firstLines.size() < static_cast<size_t>(kSettingsWindowLines) && reader.Next(line))
    c.firstLines.push_back(line);
  return CopyConversion::Converted;
}

int NotAReportEntry(const ReportWorkCopy& c) {
  if (!c.hasHeader && !c.hasData) return 141;
  if (!c.hasHeader) return 142;
  if (!c.hasData) return 143;
  return 0;
}

std::string LongLinePlace(const ReportWorkCopy& c, const std::string& shown, bool derived) {
  if (!c.longLineFile.empty()) return c.longLineFile + ": line " + std::to_string(c.longLine);
  return derived ? shown : shown + ": line " + std::to_string(c.longLine);
}

}  // namespace kex
