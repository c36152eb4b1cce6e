/*
 * Decides from the bytes alone whether they are a picture in a fixed list of formats.
 */
#include "platform/qt/QtPictures.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QList>

namespace kex {

bool IsPictureFormat(const QByteArray& format) {
  static const QList<QByteArray> kFormats = {"bmp", "gif", "jpeg", "jpg", "png", "ico"};
  return kFormats.contains(format.toLower());
}

bool ReadsAsPicture(std::string_view bytes) {
  if (bytes.empty()) return false;
  // Wraps the caller's bytes without copying, so they must stay valid until the read below is
  // done.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // Checked before decoding, so other formats cost no full read.
  if (!IsPictureFormat(reader.format())) return false;
  return !reader.read().isNull();  // the reader's allocation limit guards huge pictures
}

}  // namespace kex
