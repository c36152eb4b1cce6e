#pragma once
// A PDF file drawn page by page that takes the place of the user's file
// only when it is whole: every byte the PDF engine wrote reached the disk
// (the engine itself does not say when a write fails), the document was
// finished, it holds at least one page, and read back it holds every page
// drawn. Anything else leaves the file as it was and says why.
#include <cstdint>
#include <QPdfWriter>
#include <memory>
#include <string>

#include "platform/FileReplacement.h"

namespace kex {

class ReplacementDevice;

class PdfOutputFile {
 public:
  // `sources`: the files the job reads, which the PDF may not replace;
  // asked again when the pages are put in place, as a job reads pictures
  // and includes while it draws.
  PdfOutputFile(const std::string& path, const SourceFiles* sources);
  ~PdfOutputFile();
  PdfOutputFile(const PdfOutputFile&) = delete;
  PdfOutputFile& operator=(const PdfOutputFile&) = delete;

  bool IsOpen() const { return writer_ != nullptr; }
  // Why it could not be opened, written or put in place, naming the file.
  const std::string& Error() const { return error_; }
  // True when it failed because no page was drawn.
  bool NothingPrinted() const { return nothingPrinted_; }

  // The device the pages are drawn on; a painter on it must have ended
  // before Commit.
  QPdfWriter& Writer() { return *writer_; }

  // Makes the finished PDF of `pages` pages ready to take the file's
  // place; false with Error set (the file untouched) when anything failed
  // on the way, no page was drawn, or the file read back is no whole PDF of
  // that many pages. Place then puts it there.
  bool Prepare(int64_t pages);
  bool Place();

 private:
  FileReplacement file_;
  std::unique_ptr<ReplacementDevice> device_;
  std::unique_ptr<QPdfWriter> writer_;
  std::string error_;
  bool nothingPrinted_ = false;
};

}  // namespace kex
