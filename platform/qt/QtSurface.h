#pragma once
// The drawing surface over a QPainter: a QImage for the screen page, or an
// existing QPrinter / QPdfWriter for printed pages.
//
// Surface units (twips) become device pixels by the device's resolution,
// 1440 twips an inch: on the screen page 15 twips a pixel at 96 dpi.
// Fonts: the face name goes to fontconfig as written ("arial" finds Liberation
// Sans); the character set chooses the code page the bytes of text are read
// in, and fontconfig finds a face with those letters when the named one lacks them.
// Text measures and stands alike on every device: laid out with the font's
// own widths, unhinted, and scaled to its size in twips, so a run ends on
// the screen page at any zoom where it ends on paper.
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Surface.h"
#include "platform/qt/GlyphRuns.h"

class QPaintDevice;

namespace kex {

// Fontconfig reads its configuration when a face is first looked up, and
// where memory runs short meanwhile it keeps the part it read: lookups in
// that measure wrongly or crash. So until a face was looked up, this throws
// std::bad_alloc unless there is room to spare, and nothing is read; a
// later call may try again. Surfaces and charts come here before they look
// a face up.
void CheckRoomToReadFonts();

// A font for a widget laid over the screen page (96 logical pixels an
// inch), in which text runs as long as the page runs it at `font.size`
// points. A widget's font comes in whole pixel sizes only: its letters are
// drawn at the nearest one and spaced by the size asked for.
QFont PageWidgetFont(const SurfaceFont& font);

class QtSurface : public Surface {
 public:
  // The screen page: an image of widthTwips x heightTwips at `dpi` logical
  // pixels an inch, stored with `devicePixelRatio` device pixels per logical
  // pixel (high-DPI screens). Starts filled with BackColor. `reuse`, an image
  // of the same size taken from an earlier surface, is drawn on in place of a
  // new one: its memory is already the process's, so no page of it faults in.
  QtSurface(double widthTwips, double heightTwips, double dpi = 96, double devicePixelRatio = 1,
            QImage reuse = {});
  // A surface that only measures text: widthTwips x heightTwips at `dpi`,
  // with a picture of one pixel, as nothing drawn on it is ever seen.
  static std::unique_ptr<QtSurface> MeasuringOnly(double widthTwips, double heightTwips, double dpi = 96);
  // A printer or PDF writer, drawn at its own resolution. The device must
  // outlive the surface. Painting (the print job) starts with the first
  // drawing call and ends with EndDoc, KillDoc or the surface's end.
  explicit QtSurface(QPaintDevice* device);
  ~QtSurface() override;
  QtSurface(const QtSurface&) = delete;
  QtSurface& operator=(const QtSurface&) = delete;

  // The screen page; a null image for printers.
  const QImage& Image() const {
    FillPending();
    return image_;
  }
  // Whether there is a screen page (none for printers, nor when its memory
  // could not be had); looks at no pixel.
  bool HasImage() const { return !image_.isNull(); }
  // Ends painting and hands the screen page on (to a later surface); the
  // surface draws nothing afterwards.
  QImage TakeImage();
  // A printer or PDF page drawn `x` and `y` times its size (the printer's
  // zoom; a report page squeezed onto smaller paper); text scales along.
  // Surface units keep their meaning, so ScaleWidth and ScaleHeight grow as
  // the output shrinks. Other surfaces ignore it.
  void SetOutputScale(double x, double y);
  // A printed page draws at most about `bytes` on the page itself (a text
  // its letters, a shape a few dozen bytes); what it draws past that goes
  // into a picture of the page at `dpi`, laid over the page when it ends. A
  // PDF writer holds a page whole in memory until it ends: bounded so, the
  // page's memory is, whatever the page draws. 0: no bound. Paged devices only.
  void SetPageDrawingBound(int64_t bytes, double dpi);
  // What the current page drew on itself, in the bound's bytes, and whether
  // the rest goes into its picture.
  int64_t PageDrawing() const { return pageDrawing_; }
  bool PageHasPicture() const { return picture_ != nullptr; }
  // Device pixels an inch in x and y (logical pixels on the screen page).
  double DpiX() const { return dpiX_; }
  double DpiY() const { return dpiY_; }

  double ScaleWidth() const override { return scaleWidth_; }
  double ScaleHeight() const override { return scaleHeight_; }
  double TextWidth(std::string_view text) override;
  double TextHeight(std::string_view text) override;
  void Print(std::string_view text) override;
  void Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color = {}) override;
  void FilledBox(double x1, double y1, double x2, double y2,
                 std::optional<int32_t> color = {}) override;
  void Bar(double x1, double y1, double x2, double y2) override;
  void Circle(double x, double y, double radius, std::optional<int32_t> color = {},
              double aspect = 1.0, std::optional<double> startAngle = {},
              std::optional<double> endAngle = {}) override;
  bool PaintPicture(const std::string& file, double x, double y, double width,
                    double height) override;
  std::optional<std::pair<double, double>> PictureSize(const std::string& file) override;
  int32_t Point(double x, double y) override;
  void Cls() override;
  void ClipTo(double left, double top, double right, double bottom) override;
  void Unclip() override;
  void NewPage() override;
  void EndDoc() override;
  // Ends painting; the device's own job (a printer's spooling) is the
  // owner's to abort first, while Painting() still tells it began. Never
  // throws: what the device made of the job is thrown away, also when the
  // device fails to finish it (a PDF writer short of memory).
  void KillDoc() noexcept override;
  bool Painting() const { return painter_.isActive(); }

 private:
  // Ends the painter on a document thrown away, whatever ending it throws.
  void EndThrowingAway() noexcept;

  struct PenKey {
    QRgb color = 0;
    int width = 0;
    DrawStyle style = DrawStyle::Solid;
    bool operator==(const PenKey&) const = default;
  };
  struct BrushKey {
    bool solid = false;
    QRgb color = 0;
    bool operator==(const BrushKey&) const = default;
  };
  struct ShapedKey {
    uint64_t face = 0;  // FontFace::serial
    std::string_view text;
    size_t hash = std::hash<std::string_view>()(text) ^ (face * 0x9E3779B97F4A7C15ull);
  };
  struct Shaped {
    uint64_t face = 0;
    std::string text;
    size_t hash = 0;  // of its ShapedKey, worked out once
  };
  // A text shaped in a face. A run is measured to be placed and then
  // printed, and reports repeat their texts (headings, names, labels) on
  // every page: one shaping serves them all.
  struct MeasuredText {
    double width = 0;   // in the pixels text is laid out in
    double ascent = 0;
    std::unique_ptr<QTextLayout> layout;  // null: drawn by the painter's text call
    // Its glyph runs as paper draws them, at drawnScale times the size
    // they were laid out in; taking them from the layout costs more than
    // drawing them.
    QList<QGlyphRun> drawn;
    double drawnScale = 0;
  };
  struct ShapedHash {
    using is_transparent = void;
    template <typename K>
    size_t operator()(const K& k) const { return k.hash; }
  };
  struct ShapedEqual {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return a.hash == b.hash && a.face == b.face && std::string_view(a.text) == std::string_view(b.text);
    }
  };
  struct CachedPicture {
    qint64 modified = 0;
    qint64 size = 0;
    QImage image;
  };

  bool Active();  // begins painting on a paged device when needed
  // Active, with `cost` counted against the page's bound; past it, what
  // follows is drawn into the page's picture.
  bool Draw(int64_t cost);
  void StartPicture();
  void LayPicture();  // onto the page, and gone
  // The page's painter, or its picture's.
  QPainter& Painter() { return picture_ ? picture_->painter : painter_; }
  void ResetPainterState();
  // Of the current Font at the size text is laid out in, rebuilt when it changed.
  const QFontMetricsF& Metrics();
  // The height of a line of the font, in the pixels text is laid out in.
  double LaidOutHeight();
  double TwipsPerLaidOutPixel() const;  // at the current Font's size
  MeasuredText& Measure(std::string_view text);
  // Its glyphs at `scale` times the size they were laid out in, from
  // `origin`, under the painter's own transform.
  void DrawLaidOut(MeasuredText& text, QPointF origin, double scale);
  // The rules of underlined and struck-out text `width` laid-out pixels
  // long, the text printed at CurrentX/CurrentY; `turned` (laid-out pixels
  // to the page's) for text at an angle, else identity.
  void DrawRules(const QFontMetricsF& fm, double width, const QTransform& turned);
  double DevicePixelRatio() const { return device_->devicePixelRatioF() > 0 ? device_->devicePixelRatioF() : 1; }
  double SnapX(double px) const;
  double SnapY(double py) const;
  void UsePen(int32_t color, DrawStyle style);
  void UseBrush(bool solid, int32_t color);
  // The pen's width in device pixels, and one dot of the window at 100 per
  // cent.
  double PenPixels() const;
  double WindowDotPixels() const;
  // Wider than the window's dot: drawn with round ends, or as areas.
  bool WidePen() const;
  // A full circle or ellipse in `colour` with the pen in force, its semi-axes
  // in device pixels.
  void DrawRing(QPointF centre, double rx, double ry, int32_t colour);
  void UseFont();
  double Px(double twips) const { return twips * pxPerTwipX_; }
  bool originValid_ = false;
  double originX_ = 0, originY_ = 0;
  std::optional<QRectF> clip_;  // twips from the device's corner
  double Py(double twips) const { return twips * pxPerTwipY_; }
  const QImage* LoadPicture(const std::string& file);
  void FillPending() const;  // lays down the blank a new screen page starts as

  // The screen page and the blank it starts as, until a clear or the first
  // look at it lays that down.
  mutable QImage image_;
  mutable std::optional<QColor> pendingFill_;
  QPaintDevice* device_ = nullptr;
  bool paged_ = false;
  std::vector<ScaledRawFont> scaledFonts_;
  bool ended_ = false;  // a paged device whose document was ended
  // Pages ended before anything was drawn: they go on paper only once
  // something is, so a job of pages that draw nothing prints nothing.
  int64_t blankPagesBefore_ = 0;
  QPainter painter_;
  struct PagePicture {
    QImage image;
    QPainter painter;
    QTransform scale;  // device pixels to the picture's
  };
  std::unique_ptr<PagePicture> picture_;
  int64_t pageBound_ = 0, pageDrawing_ = 0;
  double pictureDpi_ = 0;
  double dpiX_ = 96, dpiY_ = 96;
  double pxPerTwipX_ = 96.0 / 1440, pxPerTwipY_ = 96.0 / 1440;
  double scaleWidth_ = 0, scaleHeight_ = 0;

  std::optional<SurfaceFont> metricsFont_;
  QFont qfont_;
  const QFontMetricsF* metrics_ = nullptr;  // of faces_
  double height_ = 0, ascent_ = 0;          // of metrics_
  // The fonts met, by their state (the size aside: text is laid out at one
  // size and scaled), the oldest first.
  struct FontFace {
    SurfaceFont state;
    QFont font;
    std::unique_ptr<QFontMetricsF> metrics;
    // Asked for every text: the metrics look them up each time.
    double height = 0, ascent = 0;
    uint64_t serial = 0;  // never reused, unlike a place in faces_
  };
  static constexpr size_t kFacesKept = 64;
  std::vector<FontFace> faces_;
  uint64_t face_ = 0, facesMade_ = 0;  // the serial of metrics_'s face
  // Texts shaped, in every face met; the oldest go when full. A text laid
  // out holds some fifty bytes a letter: long lines, which seldom come
  // again, are kept by their letters, so memory stays flat with them.
  static constexpr size_t kShapedKept = 1024, kShapedKeptBytes = 64 * 1024;
  std::unordered_map<Shaped, MeasuredText, ShapedHash, ShapedEqual> shaped_;
  std::deque<const Shaped*> shapedOrder_;  // oldest first
  size_t shapedBytes_ = 0;  // of the texts in shaped_
  // Most texts of a page come once (figures, names): kept, they pushed the
  // texts that do come again out of the processor's caches, and each was
  // cold again when it went. A text is kept when it comes a second time;
  // seen_ holds the hashes of the texts met lately, by a slot of the hash.
  static constexpr size_t kSeenSlots = 4096;
  std::vector<size_t> seen_ = std::vector<size_t>(kSeenSlots);
  std::optional<std::pair<const Shaped, MeasuredText>> once_;  // the last text met once
  std::pair<const Shaped, MeasuredText>* measured_ = nullptr;  // the last of shaped_ or once_ asked for
  bool painterFontValid_ = false;
  std::optional<PenKey> pen_;
  std::optional<BrushKey> brush_;

  std::map<std::string, CachedPicture> pictures_;
};

}  // namespace kex
