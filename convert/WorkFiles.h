#pragma once
// Output files of the converters: lines are written beside the target and
// put in its place only when the whole output is there, so a failed
// conversion leaves the old file as it was.
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileReplacement.h"

namespace kex {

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
  // `sources`: the files the lines are made from, which the target may not be.
  explicit AtomicLineWriter(const std::string& target, const SourceFiles* sources = nullptr)
      : file_(target, sources) {}
  AtomicLineWriter(const AtomicLineWriter&) = delete;
  AtomicLineWriter& operator=(const AtomicLineWriter&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // Every line ends in CR LF.
  void Line(std::string_view line) override;
  // Bytes as they stand, no line end added.
  void Bytes(std::string_view bytes);
  // Puts the written file in the target's place; false with `error` set
  // when anything failed on the way (the target is then untouched).
  bool Commit(std::string& error);
  const std::string& Error() const { return file_.Error(); }

 private:
  FileReplacement file_;
};

// Bytes written straight into a file this process has just made for itself
// (a work copy), where a replacement would guard nothing; owns `fd`.
class WorkFileWriter {
 public:
  WorkFileWriter(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~WorkFileWriter();
  WorkFileWriter(const WorkFileWriter&) = delete;
  WorkFileWriter& operator=(const WorkFileWriter&) = delete;

  bool Write(std::string_view bytes);
  // Writes what is held and closes the file; false when anything failed.
  bool Finish();
  // Why the file could not be written, naming it.
  const std::string& Error() const { return error_; }

 private:
  bool Flush();
  int fd_;
  std::string path_, buffer_, error_;
};

// The extension of a path's file name with its dot ("" when none).
std::string ExtensionOf(const std::string& path);

}  // namespace kex
