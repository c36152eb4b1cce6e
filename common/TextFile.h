#pragma once
// Reading 8-bit text files line by line. A line ends at CR, CR LF or LF.
#include <cstdio>
#include <memory>
#include <string>

namespace kex {

class LineReader {
 public:
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // The next line without its end; false at the end of the file or on a read error.
  bool Next(std::string& line);
  bool Failed() const { return failed_; }
  // Size in bytes when opened, else -1.
  long long Size() const { return size_; }

 private:
  bool Fill();
  FILE* file_ = nullptr;
  std::unique_ptr<char[]> buf_;
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false, failed_ = false;
  long long size_ = -1;
};

// Whole file as bytes; false when it cannot be opened or read (folders too).
bool ReadWholeFile(const std::string& path, std::string& out);

// Writes through a temporary file in the same folder renamed over the target,
// so a failure leaves the old file as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes,
                         std::string* error = nullptr);

// Upper-cases ASCII letters (comparisons without regard to case).
std::string Upper(std::string s);
std::string Lower(std::string s);
// Removes blanks (spaces only) from both ends.
std::string TrimBlanks(std::string_view s);

}  // namespace kex
