#include "platform/qt/GlyphRuns.h"

#include <algorithm>
#include <cmath>

namespace kex {

QList<QGlyphRun> ScaledGlyphRuns(const QTextLayout& layout, double scale, double grid,
                                 std::vector<ScaledRawFont>& fonts) {
  QList<QGlyphRun> drawn;
  if (layout.lineCount() == 0) return drawn;
  // The runs of one font merged, as the layout's own call gives them, but
  // without the hash it builds for every text.
  const QList<QGlyphRun> line = layout.lineAt(0).glyphRuns(0, int(layout.text().size()));
  QList<QGlyphRun> merged;
  if (line.size() > 1) {
    for (const QGlyphRun& run : line) {
      auto same = std::find_if(merged.begin(), merged.end(), [&](const QGlyphRun& r) {
        return r.rawFont() == run.rawFont() && r.flags() == run.flags();
      });
      if (same == merged.end()) {
        merged.append(run);
        continue;
      }
      same->setGlyphIndexes(same->glyphIndexes() + run.glyphIndexes());
      same->setPositions(same->positions() + run.positions());
      same->setBoundingRect(same->boundingRect().united(run.boundingRect()));
    }
  }
  const QList<QGlyphRun>& runs = line.size() > 1 ? merged : line;
  drawn.reserve(runs.size());
  for (QGlyphRun run : runs) {
    const QRawFont laidOut = run.rawFont();
    const double pixels = laidOut.pixelSize() * scale;
    auto known = std::find_if(fonts.begin(), fonts.end(), [&](const ScaledRawFont& f) {
      return f.pixels == pixels && f.laidOut == laidOut;
    });
    if (known == fonts.end()) {
      // Sizes come and go with the report's fonts; a few are in use at once.
      if (fonts.size() >= 32) fonts.clear();
      QRawFont scaled = laidOut;
      scaled.setPixelSize(pixels);
      known = fonts.insert(fonts.end(), {laidOut, pixels, scaled});
    }
    QList<QPointF> positions = run.positions();
    // A PDF writes each glyph's step from the one before: scaled exactly,
    // a glyph's step differs by rounding from place to place, and the
    // page's text packs a third worse than on the grid.
    for (QPointF& at : positions) at = QPointF(std::round(at.x() * scale / grid) * grid, at.y() * scale);
    run.setPositions(positions);
    run.setRawFont(known->drawn);
    drawn.append(run);
  }
  return drawn;
}

}  // namespace kex
