#include "document/LineStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/TextFile.h"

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
  // The buffer grows to its flush size only for reports that long: a small
  // report costs no megabytes.
  explicit RecordWriter(int fd) : fd_(fd) { buf_.reserve(kFirstRecords * kRecordLength); }
  void Put(std::string_view text, int32_t header, int32_t footer, bool continues) {
    size_t at = buf_.size();
    buf_.resize(at + kRecordLength);
    FormatWorkRecord(buf_.data() + at, text, header, footer, continues);
    ++written_;
    if (buf_.size() >= kBufRecords * kRecordLength) Flush();
  }
  bool Flush() {
    size_t done = 0;
    while (done < buf_.size() && ok_) {
      ssize_t w = ::write(fd_, buf_.data() + done, buf_.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok_ = false;
      else done += static_cast<size_t>(w);
    }
    buf_.clear();
    return ok_;
  }
  int32_t Written() const { return written_; }
  bool Ok() const { return ok_; }

 private:
  static constexpr size_t kBufRecords = 8192;
  static constexpr size_t kFirstRecords = 64;
  int fd_;
  std::vector<char> buf_;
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
  std::memcpy(out, text.data(), n);
  std::memset(out + n, ' ', kRecordTextLength - n);
  PutNumber(out + 500, headerStart);
  PutNumber(out + 509, footerStart);
  out[518] = out[519] = continues ? '\xFF' : '\0';
}

StoreWriteResult LineStore::WriteLineStore(const std::string& reportFile,
                                           const std::string& workFolder, int hour, int minute,
                                           int second, ProgressSink* progress, StoreEnd end) {
  StoreWriteResult result;
  LineReader reader(reportFile, kMaxReportLineLength);
  if (!reader.IsOpen()) {
    result.status = StoreWriteStatus::CannotReadReport;
    result.error = reader.Error();
    return result;
  }
  // Named from the time of day; a name already taken gets a suffix instead
  // of being overwritten.
  std::string base = workFolder + "/" + std::to_string(hour) + std::to_string(minute) +
                     std::to_string(second);
  int fd = -1;
  for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
    result.path = base + (attempt ? "_" + std::to_string(attempt) : std::string()) + ".$$$";
    fd = ::open(result.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    result.status = StoreWriteStatus::CannotWriteStore;
    result.error = result.path + ": " + std::strerror(errno);
    return result;
  }
  if (progress) progress->Start("", reader.Size() > 0 ? reader.Size() : 1);
  RecordWriter out(fd);
  int32_t headerInForce = 0, footerInForce = 0;
  bool markerSeen = false;
  std::string line;
  int64_t lineNumber = 0, bytesRead = 0;
  while (reader.Next(line)) {
    ++lineNumber;
    bytesRead += static_cast<int64_t>(line.size()) + 1;
    if (reader.TooLong()) {
      result.status = StoreWriteStatus::LineTooLong;
      result.lineNumber = lineNumber;
      ::close(fd);
      ::unlink(result.path.c_str());
      if (progress) progress->Finish();
      return result;
    }
    if (progress && lineNumber % 10 == 0) progress->Advance(bytesRead);
    switch (SectionMarkerOf(line)) {
      case SectionMarker::Data:
        out.Put("", headerInForce, footerInForce, false);
        out.Put("[DATA]", headerInForce, footerInForce, false);
        out.Put("", headerInForce, footerInForce, false);
        markerSeen = true;
        break;
      case SectionMarker::Header:
        headerInForce = out.Written() + 1;
        out.Put("[HEADER]", headerInForce, footerInForce, false);
        markerSeen = true;
        break;
      case SectionMarker::Footer:
        footerInForce = out.Written() + 1;
        out.Put("[FOOTER]", headerInForce, footerInForce, false);
        markerSeen = true;
        break;
      case SectionMarker::None:
        if (!markerSeen) break;
        if (line.size() <= kRecordTextLength) {
          out.Put(line, headerInForce, footerInForce, false);
        } else {
          out.Put(std::string_view(line).substr(0, kRecordTextLength), headerInForce, footerInForce, true);
          out.Put(std::string_view(line).substr(kRecordTextLength), headerInForce, footerInForce, false);
        }
        break;
    }
  }
  if (end == StoreEnd::BlanksThenEnd) {
    out.Put("", headerInForce, footerInForce, false);
    out.Put("", headerInForce, footerInForce, false);
    out.Put("END_OF_FILE", headerInForce, footerInForce, false);
  } else {
    out.Put("END_OF_FILE", 0, 0, false);
  }
  bool ok = out.Flush() && !reader.Failed();
  ::close(fd);
  if (progress) progress->Finish();
  if (!ok) {
    result.status = reader.Failed() ? StoreWriteStatus::CannotReadReport : StoreWriteStatus::CannotWriteStore;
    result.error = reader.Failed() ? reader.Error() : result.path + ": cannot be written";
    ::unlink(result.path.c_str());
  }
  return result;
}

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
  ::close(fd);
  if (p == MAP_FAILED) {
    size_ = 0;
    return false;
  }
  data_ = static_cast<char*>(p);
  count_ = static_cast<int32_t>(size_ / kRecordLength);
  path_ = path;
  return true;
}

void LineStore::Close() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  count_ = 0;
  walkedTo_ = 0;
  path_.clear();
}

WorkRecord LineStore::Record(int32_t r) const {
  WorkRecord rec;
  if (!data_ || r < 1 || r > count_) return rec;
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
  if (!data_ || r < 1 || r > count_) return;
  char* p = data_ + static_cast<size_t>(r - 1) * kRecordLength;
  size_t n = text.size() < kRecordTextLength ? text.size() : kRecordTextLength;
  std::memcpy(p, text.data(), n);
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
  if (!data_ || r < 1 || r > count_) return;
  PutNumber(data_ + static_cast<size_t>(r - 1) * kRecordLength + 509, footerStart);
}

void LineStore::ReleaseWalked(int32_t r) {
  constexpr int32_t kReleaseRecords = 8192;  // about 4 MiB
  if (!data_ || (r >= walkedTo_ && r - walkedTo_ < kReleaseRecords)) return;
  walkedTo_ = r;
  // A shared mapping of the file: dropping its pages loses nothing.
  ::madvise(data_, size_, MADV_DONTNEED);
}

}  // namespace kex
