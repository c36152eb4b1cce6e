#include "viewer/ToolCursors.h"

#include <QPixmap>

#include "common/Fields.h"
#include "common/TextFile.h"
#include "platform/FileLookup.h"
#include "platform/qt/QtFiles.h"

namespace kex {
namespace {

// Where the tools' icons act, in pixels of their 32 x 32 pictures (as
// data/pictures/make_cursors.py draws them).
struct IconSpot {
  const char* prefix;
  int x, y;
};
constexpr IconSpot kIconSpots[] = {{"MARKER", 2, 29}, {"TILDE", 0, 7}, {"YNOTE", 1, 1}, {"BORRADOR", 4, 27}};
constexpr int kIconSide = 32;

// A cursor file's first picture: the hot spot stands where an icon keeps
// its planes and bit count.
std::optional<QPoint> CursorFileHotSpot(const std::string& file) {
  const std::unique_ptr<QFile> f = OpenFileForQt(file);
  if (!f) return std::nullopt;
  const QByteArray head = f->read(22);
  if (head.size() < 22) return std::nullopt;
  auto word = [&](int at) {
    return static_cast<int>(static_cast<unsigned char>(head[at])) |
           static_cast<int>(static_cast<unsigned char>(head[at + 1])) << 8;
  };
  if (word(0) != 0 || word(2) != 2 || word(4) < 1) return std::nullopt;
  return QPoint(word(10), word(12));
}

}  // namespace

QPoint PointerHotSpot(const std::string& file, int width, int height) {
  if (auto spot = CursorFileHotSpot(file)) return *spot;
  const std::string name = Upper(LastField(file, "/"));
  for (const IconSpot& s : kIconSpots) {
    if (name.rfind(s.prefix, 0) == 0)
      return QPoint(s.x * width / kIconSide, s.y * height / kIconSide);
  }
  return QPoint(width / 2, height / 2);
}

QCursor ToolCursors::Get(const std::string& file) {
  auto it = cache_.find(file);
  if (it != cache_.end()) return it->second;
  QCursor cursor(Qt::CrossCursor);
  const std::string found = FindFileAnyCase(file);
  // Cursor files are icons in all but their type: the icon reader takes both.
  // Only the icon reader is asked, not every image plugin loaded to be asked.
  QImage picture = ReadImageFile(found, "ico");
  if (picture.isNull()) picture = ReadImageFile(found);
  if (!picture.isNull()) {
    const QPoint spot = PointerHotSpot(found, picture.width(), picture.height());
    cursor = QCursor(QPixmap::fromImage(picture), spot.x(), spot.y());
  }
  cache_.emplace(file, cursor);
  return cursor;
}

}  // namespace kex
