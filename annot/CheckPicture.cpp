/*
 * Turns a bitmap file into a grid of colours and paints that grid dot by dot on a surface. The
 * parser checks sizes against the byte count before it reads palette or pixels, and the cache
 * keeps its result by path, failures included. Measuring and drawing both go through the cache and
 * skip row 0, column 0 and the background colour, so the two loops must change together for the
 * measured box to match the painted dots.
 */
#include "annot/CheckPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "annot/AnnotationTable.h"
#include "common/TextFile.h"
#include "platform/Surface.h"

namespace kex {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeaderBytes = 12;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr double kCheckSquare = 10;  // twips of one enlarged dot, times the zoom
constexpr size_t kCachedPictures = 16;
constexpr double kDefaultCheckTwips = 240;

// Little-endian, with no bounds check: the caller must know that the bytes exist. The cast through
// uint8_t keeps a byte such as 0xCD from being sign-extended where char is signed.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// Takes the bytes in the order the file stores them, blue first, and puts red lowest: 0, 0, 255
// gives 255, pure red.
int32_t Colour(uint8_t blue, uint8_t green, uint8_t red) { return red + 256 * green + 65536 * blue; }

}  // namespace

bool ReadBitmapBytes(const std::string& b, BitmapPixels& out) {
  if (b.size() < kFileHeaderBytes + kCoreHeaderBytes || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t pixelsAt = U32(b, 10);
  const uint32_t headerBytes = U32(b, 14);
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0, paletteCount = 0;
  size_t paletteEntryBytes = 4;
  if (headerBytes == kCoreHeaderBytes) {
    width = U16(b, 18);
    height = U16(b, 20);
    bits = U16(b, 24);
    paletteEntryBytes = 3;
  } else if (headerBytes >= kInfoHeaderBytes && b.size() >= kFileHeaderBytes + kInfoHeaderBytes) {
    // Read as signed, so a negative width fails the range check below, while a negative height
    // marks rows stored from the top.
    width = static_cast<int32_t>(U32(b, 18));
    height = static_cast<int32_t>(U32(b, 22));
    bits = U16(b, 28);
    compression = U32(b, 30);
    paletteCount = U32(b, 46);
  } else {
    return false;
  }
  const bool topDown = height < 0;
  // In 64 bits even the lowest 32-bit height can be negated without overflow; the size limit then
  // rejects it.
  height = std::llabs(height);
  if (compression != 0 || width < 1 || height < 1 || width > kMaxCheckPixels || height > kMaxCheckPixels) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;

  std::vector<int32_t> palette;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // A count of 0 means the full palette, 256 entries at 8 bits; a larger count than the depth
    // can index is cut to that.
    if (paletteCount == 0 || paletteCount > most) paletteCount = most;
    const size_t at = kFileHeaderBytes + headerBytes;
    if (at + paletteCount * paletteEntryBytes > b.size()) return false;
    for (uint32_t i = 0; i < paletteCount; ++i) {
      const size_t p = at + i * paletteEntryBytes;
      palette.push_back(Colour(static_cast<uint8_t>(b[p]), static_cast<uint8_t>(b[p + 1]), static_cast<uint8_t>(b[p + 2])));
    }
  }
  // Rows are padded to four bytes: 10 pixels of 24 bits fill 30 bytes and take up 32.
  const size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The first test must come first, or the unsigned subtraction would wrap.
  if (pixelsAt > b.size() || rowBytes * static_cast<size_t>(height) > b.size() - pixelsAt) return false;

  BitmapPixels px;
  px.width = static_cast<int>(width);
  px.height = static_cast<int>(height);
  px.colours.assign(static_cast<size_t>(width * height), 0);
  for (int64_t y = 0; y < height; ++y) {
    const size_t row = pixelsAt + static_cast<size_t>(topDown ? y : height - 1 - y) * rowBytes;
    for (int64_t x = 0; x < width; ++x) {
      int32_t c = 0;
      if (bits >= 24) {
        const size_t p = row + static_cast<size_t>(x) * (bits / 8);
        c = Colour(static_cast<uint8_t>(b[p]), static_cast<uint8_t>(b[p + 1]), static_cast<uint8_t>(b[p + 2]));
      } else {
        const size_t bit = static_cast<size_t>(x) * bits;
        const uint8_t byte = static_cast<uint8_t>(b[row + bit / 8]);
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 8 - 4 - 4 = 0, the low half.
        const uint32_t index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // A short palette can leave an index without a colour; the whole bitmap is then refused,
        // and `out` stays untouched.
        if (index >= palette.size()) return false;
        c = palette[index];
      }
      px.colours[static_cast<size_t>(y * width + x)] = c;
    }
  }
  out = std::move(px);
  return true;
}

bool ReadBitmapFile(const std::string& path, BitmapPixels& out) {
  std::string bytes;
  return ReadWholeFile(path, bytes) && ReadBitmapBytes(bytes, out);
}

const BitmapPixels* CheckPictureCache::Get(const std::string& path) {
  auto it = cache_.find(path);
  if (it == cache_.end()) {
    // Emptying the map ends the life of every pointer handed out before, so a result holds only
    // until a call with a path not yet cached.
    if (cache_.size() >= kCachedPictures) cache_.clear();
    BitmapPixels px;
    std::optional<BitmapPixels> read;
    if (ReadBitmapFile(path, px)) read = std::move(px);
    it = cache_.emplace(path, std::move(read)).first;
  }
  return it->second ? &*it->second : nullptr;
}

std::pair<double, double> CheckPictureCache::SizeTwips(const std::string& path) {
  const BitmapPixels* px = Get(path);
  if (!px) return {kDefaultCheckTwips, kDefaultCheckTwips};
  return {px->width * kTwipsPerScreenPixel, px->height * kTwipsPerScreenPixel};
}

std::array<double, 4> CheckPictureCache::PaintedTwips(const std::string& path) {
  const auto [width, height] = SizeTwips(path);
  const BitmapPixels* px = Get(path);
  if (!px) return {0, 0, width, height};
  // As DrawCheckPicture paints: its first row and column and its
  // background are left out.
  int left = px->width, top = px->height, right = 0, bottom = 0;
  // A single painted dot at (3, 4) gives 45, 60, 60, 75: right and bottom lie one past the dot.
  for (int i = 1; i < px->width; ++i)
    for (int j = 1; j < px->height; ++j)
      if (px->At(i, j) != kCheckBackground) {
        left = std::min(left, i), top = std::min(top, j);
        right = std::max(right, i + 1), bottom = std::max(bottom, j + 1);
      }
  // Painted dots start at column 1, so 0 here means that none was found.
  if (right == 0) return {0, 0, width, height};
  const double t = kTwipsPerScreenPixel;
  return {left * t, top * t, right * t, bottom * t};
}

void DrawCheckPicture(Surface& surface, CheckPictureCache& cache, const std::string& path, double x, double y,
                      double zoom, CheckDots dots) {
  // Pen colour and width are changed below and put back at the end; an early return would leave
  // them altered.
  const int32_t pen = surface.ForeColor;
  const int drawWidth = surface.DrawWidth;
  surface.DrawWidth = 1;
  auto px = [&](double v) { return zoom * v; };
  if (const BitmapPixels* bitmap = cache.Get(path)) {
    const double t = kTwipsPerScreenPixel;
    for (int i = 1; i < bitmap->width; ++i) {
      for (int j = 1; j < bitmap->height; ++j) {
        const int32_t c = bitmap->At(i, j);
        if (c == kCheckBackground) continue;
        const double x0 = px(x + t * i), y0 = zoom * (y + t * j);
        if (dots == CheckDots::Printer) {
          // The screen pixel the dot stands for, which a printer's own dot
          // would leave too small to see.
          surface.ForeColor = c;
          surface.Bar(x0, y0, px(x + t * (i + 1)), zoom * (y + t * (j + 1)));
        } else if (zoom > 1) {
          // At zoom 2 the dots start 30 twips apart and each square spans 20.
          surface.FilledBox(x0, y0, x0 + kCheckSquare * zoom, y0 + kCheckSquare * zoom, c);
        } else {
          surface.FilledBox(x0, y0, x0, y0, c);
        }
      }
    }
  } else {
    const double size = kDefaultCheckTwips;
    if (!surface.PaintPicture(path, px(x), zoom * y, px(x + size) - px(x), zoom * size)) {
      // No picture at all: a tick, so the mark does not vanish.
      const int32_t c = PaletteColour(CheckPictureNumber(path) == 0 ? 3 : CheckPictureNumber(path));
      // Grows with the zoom but never falls below 1: zoom 0.2 rounds to 0 and is raised.
      surface.DrawWidth = std::max(1, static_cast<int>(std::lround(2 * zoom)));
      surface.Line(px(x + 40), zoom * (y + 130), px(x + 100), zoom * (y + 200), c);
      surface.Line(px(x + 100), zoom * (y + 200), px(x + 210), zoom * (y + 40), c);
    }
  }
  surface.ForeColor = pen;
  surface.DrawWidth = drawWidth;
}

}  // namespace kex
