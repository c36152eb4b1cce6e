#include "document/LineStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/TextFile.h"
#include "document/StoreRecords.h"
#include "document/StoreText.h"
#include "document/TextWindows.h"
#include "interp/MeasureReportLine.h"
#include "platform/FileLookup.h"
#include "platform/FileWrites.h"
#include "platform/InputFile.h"
#include "platform/ProcessFiles.h"

namespace kex {
namespace {

void PutNumber(char* out, int32_t value) {
  std::memset(out, ' ', 9);
  std::string s = std::to_string(value);
  std::memcpy(out, s.data(), s.size() < 9 ? s.size() : 9);
}

// Where the text ends once its trailing blanks are gone. Records are mostly
// padding, so the blanks are skipped eight at a time.
size_t TrimmedEnd(std::string_view text) {
  size_t e = text.size();
  // A record read from the text has no padding.
  if (e == 0 || text[e - 1] != ' ') return e;
  static const std::string kBlankRun(64, ' ');
  while (e >= kBlankRun.size() && std::memcmp(text.data() + e - kBlankRun.size(), kBlankRun.data(), kBlankRun.size()) == 0)
    e -= kBlankRun.size();
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  while (e >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + e - 8, 8);
    if (word != kBlanks) break;
    e -= 8;
  }
  while (e > 0 && text[e - 1] == ' ') --e;
  return e;
}

int32_t GetNumber(const char* p) {
  int32_t v = 0;
  for (int i = 0; i < 9 && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// Buffered writer of records to a file descriptor.
class RecordWriter {
 public:
  // fd -1 counts the records without writing them.
  explicit RecordWriter(int fd) : fd_(fd) {
    if (fd_ >= 0) buf_.reserve(kBufRecords * kRecordLength);
  }
  void Put(std::string_view text, int32_t header, int32_t footer, bool continues) {
    if (fd_ < 0) {
      ++written_;
      return;
    }
    // The numbers change only at markers: their text is made once for each.
    if (header != tailHeader_ || footer != tailFooter_ || continues != tailContinues_) {
      FormatWorkRecord(tail_, "", header, footer, continues);
      tailHeader_ = header, tailFooter_ = footer, tailContinues_ = continues;
    }
    const size_t n = text.size() < kRecordTextLength ? text.size() : kRecordTextLength;
    buf_.insert(buf_.end(), text.data(), text.data() + n);
    buf_.insert(buf_.end(), tail_ + n, tail_ + kRecordLength);
    ++written_;
    if (buf_.size() >= kBufRecords * kRecordLength) Flush();
  }
  bool Flush() {
    if (ok_ && !buf_.empty()) {
      ok_ = WriteAllAt(fd_, buf_.data(), buf_.size(), at_);
      if (ok_) at_ += static_cast<off_t>(buf_.size());
    }
    buf_.clear();
    return ok_;
  }
  int32_t Written() const { return written_; }
  bool Ok() const { return ok_; }

 private:
  // About 128 KiB, taken whole at once: it stays in the processor's cache,
  // which the kernel copies out of fastest, and each of its memory pages
  // faults in once (a buffer grown by doubling, to a megabyte, took faults
  // for twice that, a good part of opening a short report).
  static constexpr size_t kBufRecords = 256;
  int fd_;
  off_t at_ = 0;
  std::vector<char> buf_;
  char tail_[kRecordLength];  // a blank record with the numbers last written
  int32_t tailHeader_ = -1, tailFooter_ = -1;
  bool tailContinues_ = false;
  int32_t written_ = 0;
  bool ok_ = true;
};

}  // namespace

SectionMarker SectionMarkerOf(std::string_view line) {
  size_t b = 0, e = line.size();
  while (b < e && line[b] == ' ') ++b;
  while (e > b && line[e - 1] == ' ') --e;
  size_t n = e - b;
  if (n != 6 && n != 8) return SectionMarker::None;
  char up[8];
  for (size_t i = 0; i < n; ++i) {
    char c = line[b + i];
    up[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  std::string_view u(up, n);
  if (u == "[HEADER]") return SectionMarker::Header;
  if (u == "[DATA]") return SectionMarker::Data;
  if (u == "[FOOTER]") return SectionMarker::Footer;
  return SectionMarker::None;
}

void FormatWorkRecord(char* out, std::string_view text, int32_t headerStart, int32_t footerStart,
                      bool continues) {
  size_t n = text.size() < kRecordTextLength ? text.size() : kRecordTextLength;
  if (n) std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', kRecordTextLength - n);
  PutNumber(out + 500, headerStart);
  PutNumber(out + 509, footerStart);
  out[518] = out[519] = continues ? '\xFF' : '\0';
}

namespace {

// The lines of a report file.
class FileLines {
 public:
  explicit FileLines(const std::string& path) : reader_(path, kMaxReportLineLength, kLineReaderBlock, kAnySize) {}
  bool IsOpen() const { return reader_.IsOpen(); }
  int64_t Size() const { return reader_.Size(); }
  bool Next(std::string_view& line, bool& tooLong) {
    if (!reader_.Next(line_)) return false;
    line = line_;
    tooLong = reader_.TooLong();
    return true;
  }
  size_t LineStart() const { return 0; }  // not known of a stream
  bool Failed() const { return reader_.Failed(); }
  const std::string& Error() const { return reader_.Error(); }

 private:
  LineReader reader_;
  std::string line_;
};

// The new store file, named from the time of day; a name already taken gets
// a suffix instead of being overwritten.
int CreateStoreFile(const std::string& workFolder, int hour, int minute, int second,
                    StoreWriteResult& result) {
  const std::string stem = WorkFileStem(workFolder, "", hour, minute, second);
  const int fd = CreateWorkFile(stem, ".$$$", result.path, O_RDWR);
  if (fd < 0) {
    result.status = StoreWriteStatus::CannotWriteStore;
    result.error = stem + ".$$$: " + std::strerror(errno);
  }
  return fd;
}

// Makes the records of `lines`, writing them to the store file `fd` (-1:
// counting them only). `keep(lineAt, sub, header, footer)` hears of every
// record: where the line that makes it begins (past the last line: the
// text's size), its place among that line's records, and the header and
// footer in force before it.
template <class Lines, class Keep>
StoreWriteResult WriteRecords(Lines& lines, int fd, ProgressSink* progress, StoreEnd end, Keep keep) {
  StoreWriteResult result;
  if (progress) progress->Start("", lines.Size() > 0 ? lines.Size() : 1);
  RecordWriter out(fd);
  int32_t header = 0, footer = 0;
  bool markerSeen = false;
  PlannedRecord records[3];
  auto put = [&](size_t lineAt, int n, int32_t headerBefore, int32_t footerBefore) {
    for (int i = 0; i < n; ++i) {
      keep(lineAt, i, headerBefore, footerBefore);
      out.Put(records[i].text, header, footer, records[i].continues);
    }
  };
  std::string_view line;
  bool tooLong = false;
  int64_t lineNumber = 0, bytesRead = 0;
  while (lines.Next(line, tooLong)) {
    ++lineNumber;
    bytesRead += static_cast<int64_t>(line.size()) + 1;
    if (tooLong) {
      result.status = StoreWriteStatus::LineTooLong;
      result.lineNumber = lineNumber;
      if (progress) progress->Finish();
      return result;
    }
    if (progress && lineNumber % 10 == 0) progress->Advance(bytesRead);
    const int32_t headerBefore = header, footerBefore = footer;
    put(lines.LineStart(), RecordsOfLine(line, out.Written() + 1, header, footer, markerSeen, records),
        headerBefore, footerBefore);
  }
  const int32_t headerBefore = header, footerBefore = footer;
  put(static_cast<size_t>(lines.Size()), EndRecords(end, header, footer, records), headerBefore, footerBefore);
  const bool written = out.Flush();
  if (progress) progress->Finish();
  if (lines.Failed()) {
    result.status = StoreWriteStatus::CannotReadReport;
    result.error = lines.Error();
  } else if (!written) {
    result.status = StoreWriteStatus::CannotWriteStore;
  }
  return result;
}

// The lines of a file read through its windows.
class WindowLines {
 public:
  explicit WindowLines(TextWindows& text) : text_(text) {}
  bool IsOpen() const { return true; }
  int64_t Size() const { return static_cast<int64_t>(text_.Size()); }
  bool Next(std::string_view& line, bool& tooLong) {
    if (at_ >= text_.Size() || text_.Failed()) return false;
    lineAt_ = at_;
    line = text_.LineAt(at_, at_);
    tooLong = line.size() > kMaxReportLineLength;
    return !text_.Failed();
  }
  size_t LineStart() const { return lineAt_; }
  bool Failed() const { return text_.Failed(); }
  const std::string& Error() const { return error_; }

 private:
  TextWindows& text_;
  size_t at_ = 0, lineAt_ = 0;
  std::string error_ = "cannot be read";
};

}  // namespace

StoreWriteResult LineStore::WriteLineStore(const std::string& reportFile,
                                           const std::string& workFolder, int hour, int minute,
                                           int second, ProgressSink* progress, StoreEnd end) {
  FileLines lines(reportFile);
  if (!lines.IsOpen()) {
    StoreWriteResult result;
    result.status = StoreWriteStatus::CannotReadReport;
    result.error = lines.Error();
    return result;
  }
  StoreWriteResult made;
  const int fd = CreateStoreFile(workFolder, hour, minute, second, made);
  if (fd < 0) return made;
  StoreWriteResult result = WriteRecords(lines, fd, progress, end, [](size_t, int, int32_t, int32_t) {});
  result.path = made.path;
  if (::close(fd) != 0 && result.status == StoreWriteStatus::Ok) result.status = StoreWriteStatus::CannotWriteStore;
  if (result.status == StoreWriteStatus::CannotWriteStore) result.error = result.path + ": cannot be written";
  if (result.status != StoreWriteStatus::Ok) ::unlink(result.path.c_str());
  return result;
}

StoreWriteResult LineStore::Write(const std::string& reportFile, ProgressSink* progress, StoreEnd end,
                                  StorePlan* plan) {
  Close();
  StoreWriteResult result;
  int64_t size = 0;
  const int fd = OpenInputFileAnyCase(reportFile, &size, &result.error, kAnySize);
  if (fd < 0) {
    result.status = StoreWriteStatus::CannotReadReport;
    return result;
  }
  auto held = std::make_unique<HeldText>(fd, static_cast<size_t>(size));
  held->end = end;
  HeldText& h = *held;
  int32_t written = 0;
  StorePlan::State* planned = plan ? plan->state_.get() : nullptr;
  if (planned && planned->finished && !planned->tooLong && planned->size == static_cast<size_t>(size)) {
    // The records are known.
    PlannedRecord records[3];
    const int32_t header = planned->header, footer = planned->footer;
    plan->Take(planned->size, EndRecords(end, planned->header, planned->footer, records), header, footer);
    written = plan->records_;
    h.marks = std::move(planned->marks);
    // Stops noted before the first marker name no record of the store.
    if (planned->stops.known) h.stops = std::move(planned->stops);
    if (planned->measureStops.known) h.measureStops = std::move(planned->measureStops);
    h.commands = planned->commands;
    h.text.Hold(std::move(planned->measured));
    // Spent.
    plan->state_ = std::make_unique<StorePlan::State>();
    plan->records_ = 0;
    plan->markerSeen_ = false;
  } else {
    WindowLines lines(h.text);
    result = WriteRecords(lines, -1, progress, end, [&](size_t lineAt, int sub, int32_t header, int32_t footer) {
      if (written++ % HeldText::kStep == 0) h.marks.push_back({lineAt, sub, header, footer});
    });
    if (result.status == StoreWriteStatus::CannotReadReport) result.error = reportFile + ": " + lines.Error();
    if (result.status != StoreWriteStatus::Ok) return result;
  }
  count_ = written;
  held_ = std::move(held);
  return result;
}

LineStore::LineStore() = default;
LineStore::~LineStore() { Close(); }

bool LineStore::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kRecordLength)) {
    ::close(fd);
    return false;
  }
  size_ = static_cast<size_t>(st.st_size);
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    size_ = 0;
    return false;
  }
  fd_ = fd;
  data_ = static_cast<char*>(p);
  count_ = static_cast<int32_t>(size_ / kRecordLength);
  path_ = path;
  return true;
}

void LineStore::Close() {
  held_.reset();
  if (data_) ::munmap(data_, size_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
  count_ = 0;
  walkedTo_ = 0;
  path_.clear();
}

WorkRecord LineStore::Record(int32_t r) const {
  WorkRecord rec;
  if (r < 1 || r > count_) return rec;
  if (held_) {
    const PlannedRecord& p = held_->At(r);
    // A copy that cannot be read any more reads as blank records.
    if (held_->text.Failed()) return rec;
    rec.registro = p.text;
    rec.HeaderStart = held_->header;
    rec.FooterStart = held_->footer;
    rec.Continue = p.continues;
    if (held_->changes.Any()) held_->changes.Apply(r, rec);
    return rec;
  }
  if (!data_) return rec;
  const char* p = data_ + static_cast<size_t>(r - 1) * kRecordLength;
  rec.registro = std::string_view(p, kRecordTextLength);
  rec.HeaderStart = GetNumber(p + 500);
  rec.FooterStart = GetNumber(p + 509);
  rec.Continue = p[518] != 0 || p[519] != 0;
  return rec;
}

void LineStore::ReadLine(int32_t& r, std::string& line) const {
  WorkRecord rec = Record(r);
  std::string_view text = rec.registro;
  line.clear();
  if (rec.Continue && r < count_) {
    line.reserve(kMaxReportLineLength);
    line.append(text);
    ++r;
    line.append(Record(r).registro);
    text = line;
  }
  size_t b = 0, e = TrimmedEnd(text);
  while (b < e && text[b] == ' ') ++b;
  if (line.empty()) {
    line.assign(text.substr(b, e - b));
  } else {
    line = std::string(text.substr(b, e - b));
  }
}

std::string LineStore::ReadLine(int32_t& r) const {
  std::string line;
  ReadLine(r, line);
  return line;
}

void LineStore::BlankRecord(int32_t r) { SetRecordText(r, ""); }

void LineStore::SetRecordText(int32_t r, std::string_view text) {
  if (r < 1 || r > count_) return;
  if (held_) {
    std::string& changed = held_->changes.text[r];
    changed.assign(text.substr(0, std::min(text.size(), kRecordTextLength)));
    changed.resize(kRecordTextLength, ' ');
    return;
  }
  if (!data_) return;
  char* p = data_ + static_cast<size_t>(r - 1) * kRecordLength;
  size_t n = text.size() < kRecordTextLength ? text.size() : kRecordTextLength;
  // An empty view may hold no pointer at all, which memcpy must never get.
  if (n) std::memcpy(p, text.data(), n);
  std::memset(p + n, ' ', kRecordTextLength - n);
}

void LineStore::SetLineText(int32_t r, std::string_view text) {
  if (Record(r).Continue && r < count_) {
    SetRecordText(r, text.substr(0, text.size() < kRecordTextLength ? text.size() : kRecordTextLength));
    SetRecordText(r + 1, text.size() > kRecordTextLength ? text.substr(kRecordTextLength) : std::string_view());
  } else {
    SetRecordText(r, text);
  }
}

void LineStore::SetFooterStart(int32_t r, int32_t footerStart) {
  if (r < 1 || r > count_) return;
  if (held_) {
    held_->changes.SetFooter(r, footerStart);
    return;
  }
  if (!data_) return;
  PutNumber(data_ + static_cast<size_t>(r - 1) * kRecordLength + 509, footerStart);
}

void LineStore::ReleaseWalked(int32_t r) {
  constexpr int32_t kReleaseRecords = 8192;  // about 4 MiB
  if (!data_ || (r >= walkedTo_ && r - walkedTo_ < kReleaseRecords)) return;
  walkedTo_ = r;
  // A shared mapping of the file: dropping its pages loses nothing.
  ::madvise(data_, size_, MADV_DONTNEED);
}

StoreScan::StoreScan(const LineStore& store) : store_(store) {
  if (store.data_) fd_ = ::open(store.path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

StoreScan::~StoreScan() {
  if (fd_ >= 0) ::close(fd_);
}

bool StoreScan::Read(int32_t r, WorkRecord& rec) {
  if (r < 1 || r > store_.RecordCount()) return false;
  const bool fromText = store_.HoldsText();
  if (!fromText && (r < first_ || r >= first_ + held_)) {
    constexpr int32_t kRecords = 120;  // a piece that stays below malloc's own mappings
    buffer_.resize(static_cast<size_t>(kRecords) * kRecordLength);
    const ssize_t n = fd_ < 0 ? -1 : ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(r - 1) * kRecordLength);
    first_ = r;
    held_ = n > 0 ? static_cast<int32_t>(static_cast<size_t>(n) / kRecordLength) : 0;
  }
  if (fromText || held_ == 0) {
    // A store made from its text, or a file unreadable here: the store
    // answers as it does every other reader.
    rec = store_.Record(r);
  } else {
    const char* p = buffer_.data() + static_cast<size_t>(r - first_) * kRecordLength;
    rec.registro = std::string_view(p, kRecordTextLength);
    rec.HeaderStart = GetNumber(p + 500);
    rec.FooterStart = GetNumber(p + 509);
    rec.Continue = p[518] != 0 || p[519] != 0;
  }
  rec.registro = rec.registro.substr(0, TrimmedEnd(rec.registro));
  return true;
}

}  // namespace kex
