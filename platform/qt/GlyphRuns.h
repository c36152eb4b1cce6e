#pragma once
// The glyph runs of a laid-out text as paper draws them: in fonts scaled
// to the size drawn, since a PDF writes a run's font at its own size.
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QTextLayout>
#include <vector>

namespace kex {

struct ScaledRawFont {
  QRawFont laidOut;
  double pixels = 0;
  QRawFont drawn;  // laidOut at pixels
};

// The runs of `layout`'s first line, those of one font merged, at `scale`
// times the size they were laid out in, each glyph placed on the nearest
// step of `grid` from the text's start; `fonts` keeps the fonts scaled so
// far, for the next texts.
QList<QGlyphRun> ScaledGlyphRuns(const QTextLayout& layout, double scale, double grid,
                                 std::vector<ScaledRawFont>& fonts);

}  // namespace kex
