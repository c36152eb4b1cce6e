#include "platform/qt/PdfOutputFile.h"

#include <QIODevice>

#include "platform/PdfReadBack.h"

namespace kex {

// The bytes a Qt writer gives go through the replacement's own checked
// writes: a failure there is kept, whatever the writer makes of it.
class ReplacementDevice : public QIODevice {
 public:
  explicit ReplacementDevice(FileReplacement& file) : file_(file) {}
  bool isSequential() const override { return true; }
  qint64 Written() const { return written_; }
  // The last bytes written, to tell a finished document.
  const std::string& Tail() const { return tail_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (!file_.Write(std::string_view(data, static_cast<size_t>(size)))) {
      setErrorString(QString::fromStdString(file_.Error()));
      return -1;
    }
    written_ += size;
    tail_.append(data, static_cast<size_t>(size));
    if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
    return size;
  }

 private:
  static constexpr size_t kTailBytes = 16;
  FileReplacement& file_;
  qint64 written_ = 0;
  std::string tail_;
};

PdfOutputFile::PdfOutputFile(const std::string& path, const SourceFiles* sources) : file_(path, sources) {
  if (!file_.IsOpen()) {
    error_ = file_.Error();
    return;
  }
  device_ = std::make_unique<ReplacementDevice>(file_);
  device_->open(QIODevice::WriteOnly);
  writer_ = std::make_unique<QPdfWriter>(device_.get());
}

PdfOutputFile::~PdfOutputFile() {
  writer_.reset();
  device_.reset();
}

bool PdfOutputFile::Prepare(int64_t pages) {
  if (!writer_) return false;
  // A painter never begun wrote nothing; one begun ends on a page.
  if (device_->Written() == 0 && !file_.Failed()) {
    nothingPrinted_ = true;
    error_ = file_.Target() + ": nothing was printed; it was left as it is";
    file_.Discard();
    return false;
  }
  // The engine ends every document it finishes with this line.
  if (!file_.Failed() && device_->Tail().find("%%EOF") == std::string::npos) {
    error_ = file_.Target() + ": the PDF was not finished; it was left as it is";
    file_.Discard();
    return false;
  }
  file_.CheckContent([pages](int fd, int64_t size) { return PdfPagesProblem(fd, size, pages); });
  if (file_.Prepare()) return true;
  error_ = file_.Error();
  return false;
}

bool PdfOutputFile::Place() {
  if (file_.Place()) return true;
  error_ = file_.Error();
  return false;
}

}  // namespace kex
