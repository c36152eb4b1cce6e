#pragma once
// Reading 8-bit text files line by line. A line ends at CR, CR LF or LF.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/InputFile.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kex {

class ContentHash;

// The longest report line: a longer one refuses the report.
constexpr size_t kMaxReportLineLength = 1000;
// The longest line kept of any other text file (settings, tables, data
// records); a longer one is cut.
constexpr size_t kMaxTextLineBytes = 64 * 1024;

// The first byte of [begin, end) that is `a` or `b`; `end` when none. Lines
// and command blocks are a few dozen bytes: sixteen are compared at once,
// with no call, and both bytes in one pass.
inline const char* FindEitherByte(const char* begin, const char* end, char a, char b) {
#ifdef __SSE2__
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  for (; end - begin >= 16; begin += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
    if (hits) return begin + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; begin != end; ++begin)
    if (*begin == a || *begin == b) return begin;
  return end;
}

// The whole lines at the start of `text` ended by LF or CR LF, told apart
// 64 bytes at a time rather than a line at a time: `line(begin, end)`
// hears of each in order, `end` at its CR or LF, and `mark(at)` of each
// byte `Mark` among them, before the line holding it. Stops before the
// line a callee refuses (answering false), the line ended by a CR alone,
// or the text ended without a line end. Returns where the lines taken end.
template <char Mark, class Line, class OnMark>
size_t TakeLfLines(std::string_view text, Line&& line, OnMark&& mark);

// TakeLfLines with the bits of each whole 64 bytes from another source:
// `block(i, lf, cr, mk)` gives those of bytes i..i+63, bit b for byte i+b
// (`mk` unread when Mark is LF), asked in order.
template <char Mark, class Block, class Line, class OnMark>
size_t TakeLfLinesOfBlocks(std::string_view text, Block&& block, Line&& line, OnMark&& mark) {
  const char* const t = text.data();
  const size_t n = text.size();
  size_t start = 0;  // of the line being read
  size_t i = 0;
  uint64_t lastCr = 0;  // a CR ends the block before
  for (; i + 64 <= n; i += 64) {
    uint64_t lf = 0, cr = 0, mk = 0;
    block(i, lf, cr, mk);
    // Bit b: a CR stands before byte b; each must stand before an LF.
    const uint64_t crBefore = cr << 1 | lastCr;
    lastCr = cr >> 63;
    const uint64_t lone = crBefore & ~lf;
    uint64_t events = Mark != '\n' ? lf | mk : lf;
    if (lone) events &= (lone & (0 - lone)) - 1;
    for (; events; events &= events - 1) {
      const int b = __builtin_ctzll(events);
      const char* const at = t + i + b;
      if (Mark != '\n' && !(lf >> b & 1)) {
        if (!mark(at)) return start;
        continue;
      }
      if (!line(t + start, at - (crBefore >> b & 1))) return start;
      start = i + static_cast<size_t>(b) + 1;
    }
    if (lone) return start;
  }
  for (; i < n; ++i) {
    const char c = t[i];
    if (i > 0 && t[i - 1] == '\r' && c != '\n') return start;
    if (Mark != '\n' && c == Mark) {
      if (!mark(t + i)) return start;
    } else if (c == '\n') {
      if (!line(t + start, t + (i > start && t[i - 1] == '\r' ? i - 1 : i))) return start;
      start = i + 1;
    }
  }
  return start;
}

template <char Mark, class Line, class OnMark>
size_t TakeLfLines(std::string_view text, Line&& line, OnMark&& mark) {
  const char* const t = text.data();
#ifdef __SSE2__
  const __m128i lfs = _mm_set1_epi8('\n'), crs = _mm_set1_epi8('\r'), marks = _mm_set1_epi8(Mark);
  auto block = [&](size_t i, uint64_t& lf, uint64_t& cr, uint64_t& mk) {
    for (int k = 0; k < 4; ++k) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 16 * k));
      lf |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lfs)))) << (16 * k);
      cr |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, crs)))) << (16 * k);
      if (Mark != '\n')
        mk |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, marks)))) << (16 * k);
    }
  };
#else
  auto block = [&](size_t i, uint64_t& lf, uint64_t& cr, uint64_t& mk) {
    for (int b = 0; b < 64; ++b) {
      lf |= uint64_t{t[i + b] == '\n'} << b;
      cr |= uint64_t{t[i + b] == '\r'} << b;
      mk |= uint64_t{t[i + b] == Mark} << b;
    }
  };
#endif
  return TakeLfLinesOfBlocks<Mark>(text, block, std::forward<Line>(line), std::forward<OnMark>(mark));
}

template <class Line>
size_t TakeLfLines(std::string_view text, Line&& line) {
  return TakeLfLines<'\n'>(text, std::forward<Line>(line), [](const char*) { return true; });
}

// Bytes a LineReader reads at once unless told otherwise.
constexpr size_t kLineReaderBlock = size_t(64) << 10;

// Reads a regular file (never a FIFO or device, see OpenInputFile) up to
// the input size cap. A line is kept only up to `maxLine` + 1 bytes, so the
// memory a line takes is bounded whatever the file holds, and a line over
// the limit still shows as one; the rest of it is passed over only when
// the line after it is asked for, so a caller that stops at such a line
// reads no further. The file is read `block` bytes at a time (a small
// file at once); a line longer than that is read in more.
class LineReader {
 public:
  // A file larger than `maxBytes` is refused, also one that grows past it
  // as it is read.
  explicit LineReader(const std::string& path, size_t maxLine = kMaxTextLineBytes,
                      size_t block = kLineReaderBlock, int64_t maxBytes = kMaxInputFileBytes);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The next line without its end; false at the end of the file or on a read error.
  bool Next(std::string& line);
  // The same, the line seen where it was read: good until the next call.
  bool Next(std::string_view& line) {
    tooLong_ = false;
    // Mostly the line and its end are among the bytes held.
    if (fd_ >= 0 && !failed_ && !passing_) {
      const char* const start = buf_.get() + pos_;
      const char* const stop = buf_.get() + len_;
      const char* const end = FindEitherByte(start, stop, '\r', '\n');
      if (end != stop && static_cast<size_t>(end - start) <= maxLine_ && (end + 1 != stop || *end == '\n' || eof_)) {
        const char* after = end + 1;
        if (*end == '\r' && after != stop && *after == '\n') ++after;
        line = std::string_view(start, static_cast<size_t>(end - start));
        raw_ = std::string_view(start, static_cast<size_t>(after - start));
        pos_ += raw_.size();
        return true;
      }
    }
    return NextRead(line);
  }
  // The bytes held after the last line given, good until the next call
  // to Next: the caller may take lines from them itself (Skip).
  std::string_view Held() const {
    return fd_ >= 0 && !failed_ && !passing_ ? std::string_view(buf_.get() + pos_, len_ - pos_) : std::string_view();
  }
  // The first `n` bytes of Held were read as lines by the caller.
  void Skip(size_t n) {
    pos_ += n;
    raw_ = {};
    tooLong_ = false;
  }
  // The bytes the line last read took in the file, its end with them (CR
  // LF, CR, LF, or none at the end of the file), held as long as the line;
  // empty for a line over the limit.
  std::string_view Raw() const { return raw_; }
  // `spend` is called just before the reader reads over the lines it gave
  // out: a caller holding on to them (and to Raw) lets them go there.
  void BeforeReadingOn(std::function<void()> spend) { spend_ = std::move(spend); }
  // The line last read was longer than the limit; only its beginning was kept.
  bool TooLong() const { return tooLong_; }
  bool Failed() const { return failed_; }
  // Why the file cannot be opened or was not read to its end, naming the file.
  const std::string& Error() const { return error_; }
  // Size in bytes when opened, else -1.
  long long Size() const { return size_; }
  // The file's first bytes, up to `n`, read apart from its lines; empty
  // when it cannot be read.
  std::string Head(size_t n) const;
  // Reads the file once more from its start, from what is held when that is
  // all of it; false (and Failed) when it cannot be read again.
  bool Rewind();

 private:
  // Next when the line is not whole among the bytes held.
  bool NextRead(std::string_view& line);
  // Reads more after what is held, letting go of the lines given out; false
  // on a read error. At the end of the file nothing more comes (eof_).
  bool ReadOn();
  // The line at pos_, with no end among the bytes held and longer than the
  // limit: its beginning is kept, the rest left to PassLongLine.
  bool SkipLongLine(std::string_view& line);
  // Passes over the rest of the line over the limit given last, up to and
  // with its end; false on a read error.
  bool PassLongLine();
  int fd_ = -1;
  std::unique_ptr<char[]> buf_;
  size_t cap_ = 0, pos_ = 0, len_ = 0;
  size_t maxLine_;
  int64_t maxBytes_;
  bool eof_ = false, failed_ = false, tooLong_ = false;
  bool passing_ = false;  // the rest of a line over the limit lies ahead
  long long size_ = -1;
  long long read_ = 0;
  // Bytes the buffer holds from the file's start, -1 once it holds a later part.
  long long fromStart_ = 0;
  std::string_view raw_;
  std::string long_;  // the kept beginning of a line over the limit
  std::function<void()> spend_;
  std::string path_, error_;
  // Of a file watched for its identity (ReadIdentity): the bytes read from
  // its first on, hashed as they come; null for any other.
  std::unique_ptr<ContentHash> hash_;
};

// Whole file as bytes; false when it cannot be opened or read, is no regular
// file or is larger than `maxBytes`.
bool ReadWholeFile(const std::string& path, std::string& out, int64_t maxBytes = kMaxInputFileBytes);

// Replaces the file's content as a whole (FileReplacement): a failure leaves
// the old file as it was; a link, the mode, owner and group are kept.
bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         std::string* error = nullptr);

// Why `path` cannot be written as a new or replaced file, in the system's
// words ("No such file or directory" for a missing folder); empty when it can.
std::string WhyNotWritable(const std::string& path);

// Upper-cases ASCII letters (comparisons without regard to case).
std::string Upper(std::string s);
std::string Lower(std::string s);
// Removes blanks (spaces only) from both ends.
std::string TrimBlanks(std::string_view s);

// Bytes from a file shown in a message: printable ASCII as it is, any other
// byte as \xNN, cut after `maxShown` characters of the text with "...".
std::string ShownBytes(std::string_view bytes, size_t maxShown = 40);

// The lines of a text held in memory, ended as in a file; the text after
// the last line end is the last line, empty when the text ends with one.
std::vector<std::string> TextLines(std::string_view text);

}  // namespace kex
