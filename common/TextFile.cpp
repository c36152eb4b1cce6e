#include "common/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileLookup.h"
#include "platform/FileReplacement.h"

namespace kex {
namespace {
constexpr size_t kBuf = 1 << 16;
}  // namespace

LineReader::LineReader(const std::string& path, size_t maxLine) : maxLine_(maxLine), path_(path) {
  int64_t bytes = 0;
  fd_ = OpenInputFileAnyCase(path, &bytes, &error_);
  if (fd_ < 0) return;
  size_ = bytes;
  // A small file, as most settings are, takes a buffer of its size; one more
  // byte sees the end at the first read.
  cap_ = static_cast<size_t>(std::min<int64_t>(bytes + 1, static_cast<int64_t>(kBuf)));
  buf_.reset(new char[cap_]);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineReader::Fill() {
  if (eof_) return false;
  ssize_t n;
  do n = ::read(fd_, buf_.get(), cap_);
  while (n < 0 && errno == EINTR);
  len_ = n > 0 ? static_cast<size_t>(n) : 0;
  pos_ = 0;
  if (n > 0) fromStart_ = read_ == 0 ? n : -1;
  read_ += static_cast<long long>(len_);
  // A file that grows while it is read is held to the cap all the same.
  if (read_ > kMaxInputFileBytes) {
    failed_ = true;
    error_ = path_ + ": is larger than " + std::to_string(kMaxInputFileBytes) + " bytes";
  }
  if (n <= 0 || failed_) {
    if (n < 0) {
      failed_ = true;
      error_ = path_ + ": read error";
    }
    eof_ = true;
    len_ = 0;
    return false;
  }
  return true;
}

bool LineReader::Rewind() {
  if (fd_ < 0 || failed_) return false;
  tooLong_ = false;
  // The buffer holds the file from its first byte: a small file is read once.
  if (fromStart_ >= 0 && fromStart_ == read_) {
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
  read_ = fromStart_ = 0;
  eof_ = false;
  return true;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  tooLong_ = false;
  if (fd_ < 0 || failed_) return false;
  bool any = false;
  while (true) {
    if (pos_ >= len_ && !Fill()) return any && !failed_;
    any = true;
    const char* start = buf_.get() + pos_;
    const char* stop = start + (len_ - pos_);
    // Lines are short: the scan for their end is most of the read.
    const char* end = FindEitherByte(start, stop, '\r', '\n');
    const size_t n = static_cast<size_t>(end - start);
    // Past the limit the rest of the line is passed over, not kept.
    const size_t room = maxLine_ + 1 > line.size() ? maxLine_ + 1 - line.size() : 0;
    line.append(start, n < room ? n : room);
    if (n > room || line.size() > maxLine_) tooLong_ = true;
    pos_ += n;
    if (end == stop) continue;
    char c = *end;
    ++pos_;
    if (c == '\r') {
      if (pos_ >= len_) Fill();
      if (pos_ < len_ && buf_[pos_] == '\n') ++pos_;
    }
    return !failed_;
  }
}

bool ReadWholeFile(const std::string& path, std::string& out, int64_t maxBytes) {
  int64_t size = 0;
  const int fd = OpenInputFileAnyCase(path, &size, nullptr, maxBytes);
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
  if (errno != ENOENT) return std::strerror(errno);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
}

std::string Upper(std::string s) {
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

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace kex
