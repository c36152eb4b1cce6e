/*
 * Opens files for Qt by descriptor, and reads and writes pictures. A picture is encoded in memory
 * first and only the finished bytes go to FileReplacement, so a failed encoding leaves the target
 * alone.
 */
#include "platform/qt/QtFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>

#include "platform/FileReplacement.h"

namespace kex {

std::unique_ptr<QFile> OpenFileForQt(const std::string& path) {
  // O_NONBLOCK lets the open of a pipe without a writer return at once; the check below then turns
  // it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto file = std::make_unique<QFile>();
  // Once open, the QFile closes the descriptor; until then it must be closed here.
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
  return file;
}

QImage ReadImageFile(const std::string& path, const char* format) {
  const std::unique_ptr<QFile> file = OpenFileForQt(path);
  if (!file) return {};
  QImageReader reader(file.get(), format ? QByteArray(format) : QByteArray());
  // With detection off, a file in another format fails instead of being read as what it is.
  if (format) reader.setAutoDetectImageFormat(false);
  return reader.read();  // the reader's allocation limit guards huge files
}

bool WriteImageFile(const QImage& image, const std::string& path, const char* format, std::string* error,
                    ImageFileUse use) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
    if (error) *error = path + ": the picture cannot be written.";
    return false;
  }
  FileReplacement out(path);
  if (use == ImageFileUse::WorkFile) out.GoesWithProcess();
  if (out.Write(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))) && out.Commit()) return true;
  if (error) *error = out.Error();
  return false;
}

}  // namespace kex
