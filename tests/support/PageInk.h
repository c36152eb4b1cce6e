#pragma once
// Pictures of one page made by two painters, compared as ink: where the
// page is not blank paper. The window paints with Qt's raster engine, a PDF
// is drawn by poppler: the edges of what they draw differ by a pixel or so
// (anti-aliasing, font hinting, a hairline's width), while a mark missing,
// moved, cut or added differs over a whole patch of the page.
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kextest {

// A dot is ink where some channel is below this: anything not blank paper,
// the faint grey a PDF renderer gives a hairline thinner than a dot too.
constexpr int kInkLevel = 235;
// How far (in pixels) ink of one picture may lie from the other's, across
// and up or down: the edges of letters each renderer smooths its own way.
constexpr int kInkReachAcross = 3;
constexpr int kInkReachDown = 2;
// The page is looked at in square patches of this side (pixels); a patch
// differs when more of its dots than kInkTolerance have no ink near them
// on the other side.
constexpr int kInkPatch = 12;
constexpr int kInkTolerance = 3;

struct Ink {
  int width = 0, height = 0;
  std::vector<uint8_t> dots;

  Ink() = default;
  Ink(int w, int h) : width(w), height(h), dots(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0)) {}
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && dots[static_cast<size_t>(y) * width + x] != 0;
  }
  void Set(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) dots[static_cast<size_t>(y) * width + x] = 1;
  }
  void Clear(int x, int y) {
    if (x >= 0 && y >= 0 && x < width && y < height) dots[static_cast<size_t>(y) * width + x] = 0;
  }
  int Count() const { return static_cast<int>(std::count(dots.begin(), dots.end(), 1)); }
};

inline bool IsInk(QRgb c) { return std::min({qRed(c), qGreen(c), qBlue(c)}) < kInkLevel; }

inline Ink InkOf(const QImage& picture) {
  const QImage p = picture.convertToFormat(QImage::Format_RGB32);
  Ink ink(p.width(), p.height());
  for (int y = 0; y < p.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(p.constScanLine(y));
    for (int x = 0; x < p.width(); ++x)
      if (IsInk(row[x])) ink.Set(x, y);
  }
  return ink;
}

// Every dot within `across` and `down` of ink: the distance to the nearest
// ink each way along a row, then along a column, in two sweeps.
inline Ink Spread(const Ink& ink, int across, int down) {
  const int w = ink.width, h = ink.height;
  Ink wide(w, h), out(w, h);
  auto sweep = [](const uint8_t* in, uint8_t* out, int n, ptrdiff_t step, int reach) {
    int since = reach + 1;  // dots since the last ink
    for (int i = 0; i < n; ++i) {
      since = in[i * step] ? 0 : since + 1;
      if (since <= reach) out[i * step] = 1;
    }
    since = reach + 1;
    for (int i = n - 1; i >= 0; --i) {
      since = in[i * step] ? 0 : since + 1;
      if (since <= reach) out[i * step] = 1;
    }
  };
  for (int y = 0; y < h; ++y) sweep(&ink.dots[static_cast<size_t>(y) * w], &wide.dots[static_cast<size_t>(y) * w], w, 1, across);
  for (int x = 0; x < w; ++x) sweep(&wide.dots[static_cast<size_t>(x)], &out.dots[static_cast<size_t>(x)], h, w, down);
  return out;
}

// "" when the two pictures of a page show the same ink; otherwise the
// first patch (top to bottom) where one has ink the other has nowhere
// near, with how many dots each way. The pictures are read where both
// are: pages whose sides differ by a part of a point differ in a last dot.
inline std::string InkDifference(const Ink& window, const Ink& paper) {
  const int width = std::min(window.width, paper.width), height = std::min(window.height, paper.height);
  const Ink nearWindow = Spread(window, kInkReachAcross, kInkReachDown),
            nearPaper = Spread(paper, kInkReachAcross, kInkReachDown);
  for (int top = 0; top < height; top += kInkPatch)
    for (int left = 0; left < width; left += kInkPatch) {
      int windowOnly = 0, paperOnly = 0;
      for (int y = top; y < std::min(top + kInkPatch, height); ++y)
        for (int x = left; x < std::min(left + kInkPatch, width); ++x) {
          if (window.At(x, y) && !nearPaper.At(x, y)) ++windowOnly;
          if (paper.At(x, y) && !nearWindow.At(x, y)) ++paperOnly;
        }
      if (windowOnly > kInkTolerance || paperOnly > kInkTolerance) {
        std::ostringstream out;
        out << "at pixel " << left << "," << top << ": " << windowOnly << " dots of ink only in the window, "
            << paperOnly << " only on paper";
        return out.str();
      }
    }
  return {};
}

// `picture` placed with its top-left corner at `at` on a blank page of
// `width` x `height` pixels: what falls outside the page is not on it.
inline QImage Placed(const QImage& picture, QPoint at, int width, int height) {
  QImage page(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  page.fill(Qt::white);
  QPainter painter(&page);
  painter.drawImage(at, picture);
  painter.end();
  return page;
}

}  // namespace kextest
