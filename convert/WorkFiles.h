#pragma once
// Output files of the converters: lines are written to a temporary file
// beside the target and renamed over it only when the whole output is there,
// so a failed conversion leaves the old file as it was.
#include <cstdio>
#include <string>
#include <string_view>

namespace kex {

class Clock;

// Where converted lines go, one line at a time (without its line end).
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Line(std::string_view line) = 0;
  // No more lines: whatever is held back goes on.
  virtual void Finish() {}
};

class AtomicLineWriter : public LineSink {
 public:
  explicit AtomicLineWriter(std::string target);
  ~AtomicLineWriter() override;  // an uncommitted output is removed
  AtomicLineWriter(const AtomicLineWriter&) = delete;
  AtomicLineWriter& operator=(const AtomicLineWriter&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  // Every line ends in CR LF.
  void Line(std::string_view line) override;
  // Bytes as they stand, no line end added.
  void Bytes(std::string_view bytes);
  // Renames the written file over the target; false with `error` set when
  // anything failed on the way (the target is then untouched).
  bool Commit(std::string& error);
  const std::string& Error() const { return error_; }

 private:
  std::string target_, temp_, error_;
  FILE* file_ = nullptr;
  bool failed_ = false;
};

// A new file in `folder` named from the time of day (hour, minute and second
// without leading zeros) and `extension`; a name taken already gets a suffix.
// The name is returned in `path`; false when no file could be made.
bool CreateTimeNamedFile(const std::string& folder, Clock& clock, const std::string& extension,
                         std::string& path);

// The extension of a path's file name with its dot ("" when none).
std::string ExtensionOf(const std::string& path);

}  // namespace kex
