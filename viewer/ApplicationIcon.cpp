/*
 * Finds the window icon and loads single PNG pictures, with both icon functions reading their
 * files through OwnPicture.
 */
#include "viewer/ApplicationIcon.h"

#include "platform/qt/QtFiles.h"

namespace kex {

QIcon ApplicationIcon(const std::string& programFolder) {
  if (QIcon::hasThemeIcon(QStringLiteral("kex"))) return QIcon::fromTheme(QStringLiteral("kex"));
  QIcon own;
  // addPixmap ignores a null picture, so a size without one is simply left out.
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    own.addPixmap(OwnPicture(programFolder + "/icons/kex-" + std::to_string(size) + ".png"));
  return own;
}

QPixmap OwnPicture(const std::string& pngFile) {
  return QPixmap::fromImage(ReadImageFile(pngFile, "png"));
}

QIcon OwnIcon(const std::string& pngFile) {
  const QPixmap picture = OwnPicture(pngFile);
  return picture.isNull() ? QIcon() : QIcon(picture);
}

}  // namespace kex
