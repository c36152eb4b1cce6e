#include "common/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileLookup.h"

namespace kex {
namespace {
constexpr size_t kBuf = 1 << 16;

FILE* OpenRegularForReading(const std::string& path, long long* size) {
  std::string p = FindFileAnyCase(path);
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return nullptr;
  struct stat st;
  if (::fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(f);
    return nullptr;
  }
  if (size) *size = st.st_size;
  return f;
}
}  // namespace

LineReader::LineReader(const std::string& path) {
  file_ = OpenRegularForReading(path, &size_);
  if (file_) buf_.reset(new char[kBuf]);
}

LineReader::~LineReader() {
  if (file_) std::fclose(file_);
}

bool LineReader::Fill() {
  if (eof_) return false;
  len_ = std::fread(buf_.get(), 1, kBuf, file_);
  pos_ = 0;
  if (len_ == 0) {
    if (std::ferror(file_)) failed_ = true;
    eof_ = true;
    return false;
  }
  return true;
}

bool LineReader::Next(std::string& line) {
  line.clear();
  if (!file_ || failed_) return false;
  bool any = false;
  while (true) {
    if (pos_ >= len_ && !Fill()) return any && !failed_;
    any = true;
    const char* start = buf_.get() + pos_;
    size_t avail = len_ - pos_;
    const char* end = start;
    const char* stop = start + avail;
    while (end < stop && *end != '\r' && *end != '\n') ++end;
    line.append(start, static_cast<size_t>(end - start));
    pos_ += static_cast<size_t>(end - start);
    if (end == stop) continue;
    char c = *end;
    ++pos_;
    if (c == '\r') {
      if (pos_ >= len_) Fill();
      if (pos_ < len_ && buf_[pos_] == '\n') ++pos_;
    }
    return true;
  }
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  long long size = 0;
  FILE* f = OpenRegularForReading(path, &size);
  if (!f) return false;
  out.clear();
  if (size > 0) out.reserve(static_cast<size_t>(size));
  char buf[kBuf];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
  std::string tmp = path + ".XXXXXX";
  std::string tmpl = tmp;
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(w);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  int savedErrno = errno;
  ::fchmod(fd, 0644);
  ::close(fd);
  if (ok && ::rename(tmpl.c_str(), path.c_str()) == 0) return true;
  if (ok) savedErrno = errno;
  ::unlink(tmpl.c_str());
  if (error) *error = path + ": " + std::strerror(savedErrno);
  return false;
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

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace kex
