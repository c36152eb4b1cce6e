#pragma once
// A file written beside its target and renamed over it only when complete:
// a failed or cancelled export leaves the file that was there untouched.
#include <cstdio>
#include <string>
#include <string_view>

namespace kex {

class AtomicOutputFile {
 public:
  explicit AtomicOutputFile(const std::string& target);
  ~AtomicOutputFile();  // drops the temporary file unless committed
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // Why it could not be opened or written.
  const std::string& Error() const { return error_; }

  void Write(std::string_view bytes);
  // The line and CR LF.
  void WriteLine(std::string_view line);

  // Writes everything out and renames it over the target.
  bool Commit();
  // Drops what was written.
  void Discard();

 private:
  std::string target_;
  std::string temp_;
  std::string error_;
  FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace kex
