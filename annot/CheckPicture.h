#pragma once
// Check marks are small bitmaps copied dot by dot onto the page, leaving out
// their grey background and their first row and column.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kex {

class Surface;

// The background of the check-mark bitmaps, RGB(205, 205, 205): never drawn.
constexpr int32_t kCheckBackground = 0xCDCDCD;
// Twips one screen pixel covers at 96 dots an inch.
constexpr double kTwipsPerScreenPixel = 15;
// Bitmaps larger than this are no check marks and are not read dot by dot.
constexpr int kMaxCheckPixels = 256;

struct BitmapPixels {
  int width = 0;
  int height = 0;
  std::vector<int32_t> colours;  // row by row from the top, r + 256 g + 65536 b
  int32_t At(int x, int y) const { return colours[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

// Reads an uncompressed Windows bitmap of 1, 4, 8, 24 or 32 bits a pixel, at
// most kMaxCheckPixels square; false for anything else.
bool ReadBitmapFile(const std::string& path, BitmapPixels& out);
bool ReadBitmapBytes(const std::string& bytes, BitmapPixels& out);

// Bitmaps read once for the run.
class CheckPictureCache {
 public:
  // The pixels of `path`, or nullptr when it cannot be read as a bitmap.
  const BitmapPixels* Get(const std::string& path);
  // Size in twips as the page shows it; 240 x 240 when the file cannot be read.
  std::pair<double, double> SizeTwips(const std::string& path);
  // Where the dots the page paints of it stand, in twips from its corner
  // (left, top, right, bottom): the whole picture when the file cannot be
  // read dot by dot.
  std::array<double, 4> PaintedTwips(const std::string& path);

 private:
  std::map<std::string, std::optional<BitmapPixels>> cache_;
};

enum class CheckDots {
  Screen,   // zoomed; above 100 per cent each dot a square of 10 x zoom twips
  Printer,  // each dot the screen pixel it stands for at 100 per cent
};

// Draws the check picture `path` with its top-left corner at (x, y) in page
// twips, each bitmap pixel `kTwipsPerScreenPixel` apart, multiplied by `zoom`.
// A file that is no readable bitmap is painted whole as a picture; when even
// that fails a plain tick in the colour its name stands for is drawn.
void DrawCheckPicture(Surface& surface, CheckPictureCache& cache, const std::string& path, double x,
                      double y, double zoom, CheckDots dots);

}  // namespace kex
