#include "viewer/ApplicationIcon.h"

#include "platform/qt/Encoding.h"

namespace kex {

QIcon ApplicationIcon(const std::string& programFolder) {
  QIcon own;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    own.addFile(PathToQt(programFolder + "/icons/kex-" + std::to_string(size) + ".png"), QSize(size, size));
  return QIcon::fromTheme(QStringLiteral("kex"), own);
}

}  // namespace kex
