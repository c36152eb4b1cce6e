#pragma once
// Pictures of one page made by two painters, compared as ink: where the
// page is not blank paper. The window paints with Qt's raster engine, a PDF
// is drawn by poppler: the edges of what they draw differ by a pixel or so
// (anti-aliasing, font hinting, a hairline's width), while a mark missing,
// moved, cut or added differs over a whole patch of the page.
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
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

// Where two pictures of a page part: the patches where one has ink the
// other has nowhere near, the dots of each side alone in them, and the box
// (pixels) those patches cover.
struct InkParting {
  int patches = 0, windowOnly = 0, paperOnly = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string first;  // the first patch, top to bottom, in words
  std::vector<QPoint> corners;  // of each patch that differs
};

// The patches of a width x height page where more than `tolerance` dots
// part either way; `count(left, top)` gives the dots of a patch the window
// has alone and the paper has alone, `what` names what parts.
template <typename Count>
InkParting PatchPartings(int width, int height, int tolerance, const char* what, Count count) {
  InkParting parting;
  for (int top = 0; top < height; top += kInkPatch)
    for (int left = 0; left < width; left += kInkPatch) {
      const auto [windowOnly, paperOnly] = count(left, top);
      if (windowOnly <= tolerance && paperOnly <= tolerance) continue;
      parting.corners.emplace_back(left, top);
      if (parting.patches++ == 0) {
        std::ostringstream out;
        out << "at pixel " << left << "," << top << ": " << windowOnly << " dots of " << what << " only in the window, "
            << paperOnly << " only on paper";
        parting.first = out.str();
        parting.left = left, parting.top = top;
      }
      parting.windowOnly += windowOnly, parting.paperOnly += paperOnly;
      parting.left = std::min(parting.left, left), parting.top = std::min(parting.top, top);
      parting.right = std::max(parting.right, std::min(left + kInkPatch, width));
      parting.bottom = std::max(parting.bottom, std::min(top + kInkPatch, height));
    }
  return parting;
}

// Dots outside `counted` (when given) are looked for, not counted; a patch
// differs with more than `tolerance` dots either way.
inline InkParting InkPartings(const Ink& window, const Ink& paper, const QRect& counted = {},
                              int tolerance = kInkTolerance) {
  const int width = std::min(window.width, paper.width), height = std::min(window.height, paper.height);
  const Ink nearWindow = Spread(window, kInkReachAcross, kInkReachDown),
            nearPaper = Spread(paper, kInkReachAcross, kInkReachDown);
  return PatchPartings(width, height, tolerance, "ink", [&](int left, int top) {
    int windowOnly = 0, paperOnly = 0;
    for (int y = top; y < std::min(top + kInkPatch, height); ++y)
      for (int x = left; x < std::min(left + kInkPatch, width); ++x) {
        if (!counted.isNull() && !counted.contains(x, y)) continue;
        if (window.At(x, y) && !nearPaper.At(x, y)) ++windowOnly;
        if (paper.At(x, y) && !nearWindow.At(x, y)) ++paperOnly;
      }
    return std::pair{windowOnly, paperOnly};
  });
}

// "" when the two pictures of a page show the same ink; otherwise the
// first patch (top to bottom) where one has ink the other has nowhere
// near, with how many dots each way. The pictures are read where both
// are: pages whose sides differ by a part of a point differ in a last dot.
inline std::string InkDifference(const Ink& window, const Ink& paper) { return InkPartings(window, paper).first; }

// Colour: where both pictures are seen a little out of focus (each dot
// the mean of its 3 x 3 neighbours, so a picture smoothed by one renderer
// and not by the other, or an edge a dot aside, reads alike), a dot whose
// colour no dot near it on the other side has, within kColourTolerance on
// every channel. What lies on top shows here where ink alone cannot tell:
// words under a box or over it, a picture under a marker or over it, a
// wide pen's stroke across a picture.
constexpr int kColourTolerance = 60;

inline QImage OutOfFocus(const QImage& picture) {
  const QImage p = picture.convertToFormat(QImage::Format_RGB32);
  QImage out(p.size(), QImage::Format_RGB32);
  const int w = p.width(), h = p.height();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0, n = 0;
      for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, h - 1); ++yy) {
        const auto* in = reinterpret_cast<const QRgb*>(p.constScanLine(yy));
        for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, w - 1); ++xx, ++n)
          r += qRed(in[xx]), g += qGreen(in[xx]), b += qBlue(in[xx]);
      }
      row[x] = qRgb(r / n, g / n, b / n);
    }
  }
  return out;
}

inline bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= kColourTolerance && std::abs(qGreen(a) - qGreen(b)) <= kColourTolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= kColourTolerance;
}

// Whether `c` is within kColourTolerance of some mix of `a` and `b`.
inline bool NearMix(QRgb c, QRgb a, QRgb b) {
  const double d[3] = {double(qRed(b) - qRed(a)), double(qGreen(b) - qGreen(a)), double(qBlue(b) - qBlue(a))};
  const double e[3] = {double(qRed(c) - qRed(a)), double(qGreen(c) - qGreen(a)), double(qBlue(c) - qBlue(a))};
  const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double t = length > 0 ? std::clamp((d[0] * e[0] + d[1] * e[1] + d[2] * e[2]) / length, 0.0, 1.0) : 0;
  auto part = [&](int i, int from) { return static_cast<int>(std::lround(from + t * d[i])); };
  return Near(c, qRgb(part(0, qRed(a)), part(1, qGreen(a)), part(2, qBlue(a))));
}

inline InkParting ColourPartings(const QImage& windowPicture, const QImage& paperPicture, const QRect& counted = {},
                                 int tolerance = kInkTolerance) {
  const QImage windowDots = windowPicture.convertToFormat(QImage::Format_RGB32),
               paperDots = paperPicture.convertToFormat(QImage::Format_RGB32);
  const QImage window = OutOfFocus(windowDots), paper = OutOfFocus(paperDots);
  const int width = std::min(window.width(), paper.width()), height = std::min(window.height(), paper.height());
  auto dot = [](const QImage& picture, int x, int y) { return reinterpret_cast<const QRgb*>(picture.constScanLine(y))[x]; };
  // Whether `in` has a dot of colour `c` within the reach, and `more`
  // dots beyond it, of x,y.
  auto near = [&](const QImage& in, QRgb c, int x, int y, int more) {
    for (int yy = std::max(y - kInkReachDown - more, 0); yy <= std::min(y + kInkReachDown + more, height - 1); ++yy)
      for (int xx = std::max(x - kInkReachAcross - more, 0); xx <= std::min(x + kInkReachAcross + more, width - 1); ++xx)
        if (Near(c, dot(in, xx, yy))) return true;
    return false;
  };
  // Whether `from`'s dot at x,y has its colour near it in `in`; or is no
  // more than two colours both pictures show there, mixed in another
  // measure: the edge between them a dot aside, as each renderer rounds
  // an edge that falls between its dots. A space or bar of a barcode a dot
  // or two wide closes so, its colour a dot further off on the other side.
  auto matched = [&](const QImage& from, const QImage& fromDots, const QImage& in, const QImage& inDots, int x, int y) {
    const QRgb c = dot(from, x, y);
    if (near(in, c, x, y, 0)) return true;
    std::vector<QRgb> shared;
    for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, height - 1); ++yy)
      for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, width - 1); ++xx) {
        const QRgb p = dot(fromDots, xx, yy);
        if (std::find(shared.begin(), shared.end(), p) == shared.end() && near(inDots, p, x, y, 1)) shared.push_back(p);
      }
    for (size_t i = 0; i < shared.size(); ++i)
      for (size_t j = i; j < shared.size(); ++j)
        if (NearMix(c, shared[i], shared[j])) return true;
    return false;
  };
  // A sliver: a dot of `from` in a run of its colour at most two dots
  // across or down, between darker colours, where `in` shows a colour
  // between the run's and a side's (the gap shut, or half shut), and shows
  // the run's colour somewhere within a patch. Each renderer rounds an edge
  // that falls between its dots its own way: where a box's edge crosses a
  // word, or a line runs under one, one leaves paper a dot wide that the
  // other fills.
  auto sliver = [&](const QImage& fromDots, const QImage& inDots, int x, int y) {
    const QRgb c = dot(fromDots, x, y), there = dot(inDots, x, y);
    if (Near(c, there)) return false;
    auto across = [&](int dx, int dy) {
      int from = 0, to = 0;
      auto inside = [&](int i) {
        const int xx = x + i * dx, yy = y + i * dy;
        return xx >= 0 && yy >= 0 && xx < width && yy < height;
      };
      while (from > -3 && inside(from - 1) && Near(c, dot(fromDots, x + (from - 1) * dx, y + (from - 1) * dy))) --from;
      while (to < 3 && inside(to + 1) && Near(c, dot(fromDots, x + (to + 1) * dx, y + (to + 1) * dy))) ++to;
      if (to - from + 1 > 2 || !inside(from - 1) || !inside(to + 1)) return false;
      const QRgb a = dot(fromDots, x + (from - 1) * dx, y + (from - 1) * dy),
                 b = dot(fromDots, x + (to + 1) * dx, y + (to + 1) * dy);
      // Paper between inks, not a line of ink one side lacks.
      if (qGray(a) >= qGray(c) || qGray(b) >= qGray(c)) return false;
      return NearMix(there, c, a) || NearMix(there, c, b) || NearMix(there, a, b);
    };
    if (!across(1, 0) && !across(0, 1)) return false;
    for (int yy = std::max(y - kInkPatch, 0); yy <= std::min(y + kInkPatch, height - 1); ++yy)
      for (int xx = std::max(x - kInkPatch, 0); xx <= std::min(x + kInkPatch, width - 1); ++xx)
        if (Near(c, dot(inDots, xx, yy))) return true;
    return false;
  };
  // The dots of one side of a patch no colour near matches count, unless
  // every one lies by a sliver and all the slivers lie along one line, two
  // dots thick at most: an edge rounded aside. A white halo round marked
  // letters, bars moved, a box over words part on many lines; a dot-wide
  // line of a colour the other side lacks has no sliver. Given up: a line
  // a dot wide, alone in its patch, of a colour both sides show near.
  auto unexplained = [&](const std::vector<QPoint>& unmatched, const QImage& fromDots, const QImage& inDots) {
    int left = width, right = -1, top = height, bottom = -1;
    for (const QPoint& d : unmatched) {
      bool found = false;
      for (int yy = std::max(d.y() - 1, 0); yy <= std::min(d.y() + 1, height - 1); ++yy)
        for (int xx = std::max(d.x() - 1, 0); xx <= std::min(d.x() + 1, width - 1); ++xx)
          if (sliver(fromDots, inDots, xx, yy)) {
            found = true;
            left = std::min(left, xx), right = std::max(right, xx), top = std::min(top, yy), bottom = std::max(bottom, yy);
          }
      if (!found) return static_cast<int>(unmatched.size());
    }
    return right - left <= 1 || bottom - top <= 1 ? 0 : static_cast<int>(unmatched.size());
  };
  return PatchPartings(width, height, tolerance, "a colour", [&](int left, int top) {
    std::vector<QPoint> windowOnly, paperOnly;
    for (int y = top; y < std::min(top + kInkPatch, height); ++y) {
      const auto* a = reinterpret_cast<const QRgb*>(window.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(paper.constScanLine(y));
      for (int x = left; x < std::min(left + kInkPatch, width); ++x) {
        if ((!counted.isNull() && !counted.contains(x, y)) || Near(a[x], b[x])) continue;
        if (!matched(window, windowDots, paper, paperDots, x, y)) windowOnly.emplace_back(x, y);
        if (!matched(paper, paperDots, window, windowDots, x, y)) paperOnly.emplace_back(x, y);
      }
    }
    if (static_cast<int>(windowOnly.size()) <= tolerance && static_cast<int>(paperOnly.size()) <= tolerance)
      return std::pair{static_cast<int>(windowOnly.size()), static_cast<int>(paperOnly.size())};
    return std::pair{unexplained(windowOnly, windowDots, paperDots), unexplained(paperOnly, paperDots, windowDots)};
  });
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
