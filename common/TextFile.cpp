/*
 * Reads text files line by line through one buffer, and holds helpers for whole files, write
 * checks and ASCII text. pos_ marks the next unread byte and len_ the end of the bytes held; a
 * line is normally a view between them, valid only until ReadOn moves or replaces the buffer. Next
 * answers from the held bytes when it can and otherwise calls NextRead, which reads on until a
 * line end, the limit or the end of the file shows. A line over the limit takes two calls:
 * SkipLongLine gives its beginning, and PassLongLine later drops the rest.
 */
#include "common/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileIdentity.h"
#include "platform/FileLookup.h"
#include "platform/FileReplacement.h"

namespace kex {
namespace {
constexpr size_t kBuf = 1 << 16;
}  // namespace

LineReader::LineReader(const std::string& path, size_t maxLine, size_t block, int64_t maxBytes)
    : maxLine_(maxLine), maxBytes_(maxBytes), path_(path) {
  int64_t bytes = 0;
  fd_ = OpenInputFileAnyCase(path, &bytes, &error_, maxBytes);
  // A failed open leaves fd_ at -1 and buf_ null, which is why the reading methods test fd_ before
  // they touch the buffer.
  if (fd_ < 0) return;
  size_ = bytes;
  struct stat st;
  // Only a watched file pays for hashing. The identity comes from the open descriptor, so it is
  // that of the file being read even if the path changes.
  if (ReadIdentity::Watching() && ::fstat(fd_, &st) == 0 &&
      ReadIdentity::Watched(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)))
    hash_ = std::make_unique<ContentHash>();
  // A small file, as most settings are, takes a buffer of its size; one more
  // byte sees the end at the first read.
  cap_ = static_cast<size_t>(std::min<int64_t>(bytes + 1, static_cast<int64_t>(std::max<size_t>(block, 2))));
  // A file of 100 bytes gets 101: the read that reports the end still finds room, so nothing is
  // moved and Rewind can serve the file from memory.
  buf_.reset(new char[cap_]);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::ReadOn() {
  if (eof_) return !failed_;
  // Must run before any byte is moved or overwritten, while the lines given out can still be read.
  if (spend_) spend_();
  if (len_ == cap_) {
    if (pos_ > 0) {
      // The line begun is kept, what was taken before it let go.
      std::memmove(buf_.get(), buf_.get() + pos_, len_ - pos_);
      len_ -= pos_;
      pos_ = 0;
      fromStart_ = -1;
    } else {
      // A line longer than the buffer and within the limit: more room.
      const size_t cap = std::max(cap_ + 1, std::min(cap_ * 2, maxLine_ + 2));
      // With the default block and limit, both 65536, the buffer grows to 65538: the longest line
      // plus two bytes for its end. Pointers into the old buffer are dead afterwards, so the loops
      // that call ReadOn fetch buf_ again on each round.
      std::unique_ptr<char[]> bigger(new char[cap]);
      std::memcpy(bigger.get(), buf_.get(), len_);
      buf_ = std::move(bigger);
      cap_ = cap;
    }
  }
  ssize_t n;
  do n = ::read(fd_, buf_.get() + len_, cap_ - len_);
  while (n < 0 && errno == EINTR);
  if (n > 0) {
    if (hash_) hash_->Add(std::string_view(buf_.get() + len_, static_cast<size_t>(n)));
    // Needs the old len_, so it comes before the addition. The two are equal while the buffer
    // starts at the file's first byte; after a move fromStart_ is -1 and matches no length until
    // Rewind resets it.
    fromStart_ = fromStart_ == static_cast<long long>(len_) ? fromStart_ + n : -1;
    len_ += static_cast<size_t>(n);
    read_ += n;
    // A file that grows while it is read is held to the cap all the same.
    if (read_ > maxBytes_) {
      failed_ = true;
      error_ = path_ + ": is larger than " + std::to_string(maxBytes_) + " bytes";
    }
  } else if (n < 0) {
    failed_ = true;
    error_ = path_ + ": read error";
  }
  // A failure also counts as the end, so nothing more is read after it.
  if (n <= 0 || failed_) eof_ = true;
  // Read whole from its first byte: the file held what was hashed.
  if (n == 0 && !failed_ && hash_) {
    struct stat st;
    if (::fstat(fd_, &st) == 0)
      ReadIdentity::Read({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                          static_cast<int64_t>(st.st_size), hash_->Value()});
  }
  return !failed_;
}

std::string LineReader::Head(size_t n) const {
  if (fd_ < 0) return {};
  std::string head(n, '\0');
  ssize_t got;
  // pread leaves the file position alone, so the next ReadOn carries on where the last one
  // stopped.
  do got = ::pread(fd_, head.data(), n, 0);
  while (got < 0 && errno == EINTR);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

bool LineReader::Rewind() {
  if (fd_ < 0 || failed_) return false;
  tooLong_ = passing_ = false;
  raw_ = {};
  // The buffer holds the file from its first byte: a small file is read once.
  if (fromStart_ >= 0 && fromStart_ == read_) {
    // eof_ is left as it is: if the end was not seen yet, the file position still stands right
    // behind the held bytes and ReadOn continues from there.
    pos_ = 0;
    len_ = static_cast<size_t>(fromStart_);
    return true;
  }
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    failed_ = true;
    error_ = path_ + ": read error";
    return false;
  }
  pos_ = len_ = 0;
  // Without a fresh count the second pass would add to the first and could wrongly exceed
  // maxBytes_.
  read_ = fromStart_ = 0;
  eof_ = false;
  if (hash_) *hash_ = ContentHash();
  return true;
}

bool LineReader::Next(std::string& line) {
  std::string_view view;
  const bool got = Next(view);
  line.assign(view.data(), view.size());
  return got;
}

bool LineReader::NextRead(std::string_view& line) {
  line = {};
  raw_ = {};
  tooLong_ = false;
  if (fd_ < 0 || failed_ || (passing_ && !PassLongLine())) return false;
  size_t from = pos_;  // no line end among the bytes before
  while (true) {
    const char* base = buf_.get();
    // Lines are short: the scan for their end is most of the read.
    const char* end = FindEitherByte(base + from, base + len_, '\r', '\n');
    const size_t at = static_cast<size_t>(end - base);
    // Tested before looking for a line end: exactly maxLine_ bytes pass, one more does not.
    // SkipLongLine can thus rely on maxLine_ + 1 bytes being in the buffer.
    if (at - pos_ > maxLine_) return SkipLongLine(line);
    if (at < len_) {
      size_t after = at + 1;
      if (*end == '\r') {
        // Whether a LF follows is seen once the next byte is read.
        if (after == len_ && !eof_) {
          // Kept relative to pos_, because ReadOn may move the line to the front. With pos_ 60000
          // and a CR at 65535 in a full buffer of 65536, from is 5535, pos_ becomes 0, and the CR
          // is found again at 5535.
          from = at - pos_;
          if (!ReadOn()) return false;
          from += pos_;
          continue;
        }
        if (after < len_ && base[after] == '\n') ++after;
      }
      line = std::string_view(base + pos_, at - pos_);
      raw_ = std::string_view(base + pos_, after - pos_);
      pos_ = after;
      return true;
    }
    if (eof_) {
      // Bytes left without a line end form a last line. A file that ends with a line end gives no
      // empty line after it, unlike TextLines.
      if (pos_ == len_ || failed_) return false;
      line = raw_ = std::string_view(base + pos_, len_ - pos_);
      pos_ = len_;
      return true;
    }
    from = len_ - pos_;
    if (!ReadOn()) return false;
    from += pos_;
  }
}

bool LineReader::SkipLongLine(std::string_view& line) {
  tooLong_ = true;
  long_.assign(buf_.get() + pos_, maxLine_ + 1);
  line = long_;
  // Past the limit the rest of the line is passed over, not kept.
  pos_ += maxLine_ + 1;
  passing_ = true;
  return true;
}

bool LineReader::PassLongLine() {
  passing_ = false;
  while (true) {
    const char* base = buf_.get();
    const char* end = FindEitherByte(base + pos_, base + len_, '\r', '\n');
    // With no end found, pos_ reaches len_, so a full buffer is emptied by ReadOn instead of
    // growing, however long the line is.
    pos_ = static_cast<size_t>(end - base);
    if (pos_ < len_) {
      // The LF of this CR may come with the next read. pos_ stays on the CR, so that both are
      // passed over as one end.
      if (*end == '\r' && pos_ + 1 == len_ && !eof_) {
        if (!ReadOn()) return false;
        continue;
      }
      ++pos_;
      if (*end == '\r' && pos_ < len_ && base[pos_] == '\n') ++pos_;
      return true;
    }
    if (eof_) return !failed_;
    if (!ReadOn()) return false;
  }
}

bool ReadWholeFile(const std::string& path, std::string& out, int64_t maxBytes) {
  int64_t size = 0;
  const int fd = OpenInputFileAnyCase(path, &size, nullptr, maxBytes);
  // A failed open leaves `out` untouched; a failure further down leaves the part read so far in
  // it.
  if (fd < 0) return false;
  out.clear();
  if (size > 0) out.reserve(static_cast<size_t>(size));
  char buf[kBuf];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (static_cast<int64_t>(out.size()) > maxBytes) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  return ReplaceFileContents(path, bytes, error);
}

std::string WhyNotWritable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return ::access(path.c_str(), W_OK) == 0 ? std::string() : std::strerror(errno);
  }
  // Only a missing file can still be created, so only then is the folder checked.
  if (errno != ENOENT) return std::strerror(errno);
  const size_t slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
}

std::string Upper(std::string s) {
  // Only a to z change, whatever the locale; bytes above 127 stay as they are.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::vector<std::string> TextLines(std::string_view text) {
  // Starting with one line makes an empty text one empty line; "a", CR LF, "b", CR gives "a", "b"
  // and "".
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

std::string ShownBytes(std::string_view bytes, size_t maxShown) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Counts bytes taken, not characters written: a line feed counts once though it shows as \x0A.
    // A text of exactly maxShown bytes gets no dots.
    if (i == maxShown) return out + "...";
    // Unsigned, so that a byte above 127 cannot give a negative index into digits.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
    else out += {'\\', 'x', digits[c >> 4], digits[c & 15]};
  }
  return out;
}

std::string TrimBlanks(std::string_view s) {
  // The range [b, e) shrinks from both ends; for a text of blanks only, b meets e and the result
  // is empty.
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace kex
