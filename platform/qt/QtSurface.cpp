#include "platform/qt/QtSurface.h"
#include "platform/qt/MeasuringSurface.h"

#include <QGlyphRun>
#include <QImageReader>
#include <QPagedPaintDevice>
#include <QPainterPath>
#include <QPaintEngine>
#include <QPdfWriter>
#include <QStringList>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>

#include "platform/SourceFiles.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/GlyphRuns.h"
#include "platform/qt/PageImage.h"
#include "platform/qt/QtFiles.h"
#include "platform/qt/QtPictures.h"

namespace kex {
namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kDefaultDpi = 96;
// Sides of the screen page image; beyond this the raster engine's integer
// coordinates are not safe and the memory is out of proportion anyway.
constexpr int kMaxImageSide = 32767;
// Device coordinates are clipped to this range before they reach the painter,
// so absurd positions from report text cannot overflow its fixed-point maths.
constexpr double kMaxDeviceCoordinate = 1 << 18;
// Font sizes honoured, in points; sizes beyond draw at the nearer end.
constexpr double kMinFontPoints = 0.05;
constexpr double kMaxFontPoints = 2160;
// Text is laid out in its font at this many pixels an em, without hinting,
// and scaled to the size asked for: its widths are the font's own design
// widths, the same at every size, zoom and resolution. Fonts come only in
// whole pixel sizes; one laid out at its size on a screen runs some per
// cent longer or shorter than on paper. Larger fonts lose the glyph cache.
constexpr int kShapingPixels = 64;
// Widest pen honoured, in device pixels.
constexpr int kMaxDrawWidth = 1000;
// A screen dot at 100 per cent, and the quarter of it paper counts pens in.
constexpr double kTwipsPerScreenDot = 15;
constexpr double kTwipsPerPrinterDot = kTwipsPerScreenDot / 4;
// Paper places glyphs on a grid this fine: a 1200th of an inch.
constexpr double kTwipsPerGlyphStep = 1.2;
// Decoded pictures kept for redrawing pages; the whole cache is dropped when full.
constexpr size_t kPictureCacheEntries = 16;
// What a drawing call adds to a PDF page, about: a text its letters, each
// placed on its own; a shape or a picture's placement a few dozen bytes.
constexpr int64_t kShapeCost = 64;
// The most pixels a page's picture takes: an A3 sheet at 150 dots an inch.
constexpr double kMaxPagePicturePixels = 4.5e6;
int64_t TextCost(std::string_view text) { return kShapeCost + 24 * static_cast<int64_t>(text.size()); }

double DrawnSize(double points) {
  return std::isfinite(points) ? std::clamp(points, kMinFontPoints, kMaxFontPoints) : kMinFontPoints;
}

// Text is laid out alike at every size: the font is rebuilt only when
// something other than its size changed, never under a text being printed
// in it.
bool LaidOutAlike(const SurfaceFont& a, const SurfaceFont& b) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
         a.strikethrough == b.strikethrough && a.charset == b.charset && a.name == b.name;
}

QColor ToQColor(int32_t color) {
  auto c = static_cast<uint32_t>(color);
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

QRgb ToQRgb(int32_t color) { return ToQColor(color).rgb(); }

bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

double Clip(double v) { return std::clamp(v, -kMaxDeviceCoordinate, kMaxDeviceCoordinate); }

// Cuts the segment to the safe coordinate square (Cohen-Sutherland: each cut
// puts the end point exactly on the border, which stays precise for huge
// values); false when nothing of it is left.
bool ClipSegment(QPointF& a, QPointF& b) {
  const double lo = -kMaxDeviceCoordinate, hi = kMaxDeviceCoordinate;
  auto code = [&](const QPointF& p) {
    return (p.x() < lo ? 1 : 0) | (p.x() > hi ? 2 : 0) | (p.y() < lo ? 4 : 0) | (p.y() > hi ? 8 : 0);
  };
  for (int round = 0; round < 8; ++round) {
    const int ca = code(a), cb = code(b);
    if ((ca | cb) == 0) return true;
    if ((ca & cb) != 0) return false;
    QPointF& p = ca != 0 ? a : b;
    const QPointF& q = ca != 0 ? b : a;
    const int c = ca != 0 ? ca : cb;
    if (c & (1 | 2)) {
      const double x = (c & 1) ? lo : hi;
      p = QPointF(x, p.y() + (q.y() - p.y()) * ((x - p.x()) / (q.x() - p.x())));
    } else {
      const double y = (c & 4) ? lo : hi;
      p = QPointF(p.x() + (q.x() - p.x()) * ((y - p.y()) / (q.y() - p.y())), y);
    }
  }
  return code(a) == 0 && code(b) == 0;
}

QRectF ClippedRect(double x1, double y1, double x2, double y2) {
  return QRectF(QPointF(Clip(std::min(x1, x2)), Clip(std::min(y1, y2))),
                QPointF(Clip(std::max(x1, x2)), Clip(std::max(y1, y2))));
}

Qt::PenStyle ToQtStyle(DrawStyle style) {
  switch (style) {
    case DrawStyle::Solid: return Qt::SolidLine;
    case DrawStyle::Dash: return Qt::DashLine;
    case DrawStyle::Dot: return Qt::DotLine;
    case DrawStyle::DashDot: return Qt::DashDotLine;
    case DrawStyle::DashDotDot: return Qt::DashDotDotLine;
    case DrawStyle::Transparent: return Qt::NoPen;
  }
  return Qt::SolidLine;
}

// Fontconfig reads its configuration and font lists in well under a MiB;
// room many times that leaves nothing of it to chance.
constexpr size_t kRoomToLoadFonts = size_t{16} << 20;

// Throws std::bad_alloc unless `bytes` of address room are free now.
void CheckAddressRoom(size_t bytes) {
  void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  ::munmap(room, bytes);
}

}  // namespace

namespace {
std::atomic<bool> fontsRead{false};
}  // namespace

void CheckRoomToReadFonts() {
  if (!fontsRead.load(std::memory_order_acquire)) CheckAddressRoom(kRoomToLoadFonts);
}

QFont PageWidgetFont(const SurfaceFont& f) {
  const double pixels = DrawnSize(f.size) * 20 * kDefaultDpi / kTwipsPerInch;
  QFont font(FromCp1252(f.name));
  font.setPixelSize(kShapingPixels);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikethrough);
  // Measured on letters of every width: small sizes keep their widths only
  // to a 64th of a pixel, which falls short over a run.
  static const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789.,-");
  const double wanted = QFontMetricsF(font).horizontalAdvance(sample) * pixels / kShapingPixels;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  const double drawn = QFontMetricsF(font).horizontalAdvance(sample);
  if (drawn > 0) font.setLetterSpacing(QFont::PercentageSpacing, 100 * wanted / drawn);
  return font;
}

QtSurface::QtSurface(double widthTwips, double heightTwips, double dpi, double devicePixelRatio, QImage reuse) {
  if (!(dpi > 0) || !std::isfinite(dpi)) dpi = kDefaultDpi;
  if (!(devicePixelRatio > 0) || !std::isfinite(devicePixelRatio)) devicePixelRatio = 1;
  dpiX_ = dpiY_ = dpi;
  pxPerTwipX_ = pxPerTwipY_ = dpi / kTwipsPerInch;
  scaleWidth_ = std::isfinite(widthTwips) ? std::max(0.0, widthTwips) : 0;
  scaleHeight_ = std::isfinite(heightTwips) ? std::max(0.0, heightTwips) : 0;
  auto side = [&](double twips) {
    double px = std::ceil(twips * dpi / kTwipsPerInch * devicePixelRatio);
    return static_cast<int>(std::clamp(px, 1.0, static_cast<double>(kMaxImageSide)));
  };
  const int width = side(scaleWidth_), height = side(scaleHeight_);
  if (reuse.width() == width && reuse.height() == height && reuse.format() == QImage::Format_RGB32) {
    image_ = std::move(reuse);
  } else {
    reuse = QImage();  // not kept beside the new one
    image_ = NewPageImage(width, height);
  }
  device_ = &image_;
  if (image_.isNull()) return;  // out of memory: a surface that draws nothing
  image_.setDevicePixelRatio(devicePixelRatio);
  image_.setDotsPerMeterX(qRound(dpi / 0.0254));
  image_.setDotsPerMeterY(qRound(dpi / 0.0254));
  // A page is mostly cleared before anything is drawn on it: the blank it
  // starts as is laid down only when it is looked at or drawn on first. A
  // picture still shown elsewhere is copied now, before it is painted on.
  if (image_.isDetached()) pendingFill_ = ToQColor(BackColor);
  else image_.fill(ToQColor(BackColor));
  if (painter_.begin(&image_)) ResetPainterState();
}

void QtSurface::FillPending() const {
  if (!pendingFill_) return;
  image_.fill(*pendingFill_);
  pendingFill_.reset();
}

std::unique_ptr<QtSurface> QtSurface::MeasuringOnly(double widthTwips, double heightTwips, double dpi) {
  auto surface = std::make_unique<QtSurface>(0, 0, dpi);
  surface->scaleWidth_ = std::isfinite(widthTwips) ? std::max(0.0, widthTwips) : 0;
  surface->scaleHeight_ = std::isfinite(heightTwips) ? std::max(0.0, heightTwips) : 0;
  return surface;
}

std::unique_ptr<Surface> NewMeasuringSurface() { return QtSurface::MeasuringOnly(15, 15); }

QImage QtSurface::TakeImage() {
  FillPending();
  if (device_ == &image_ && painter_.isActive()) painter_.end();
  ended_ = true;
  return std::move(image_);
}

QtSurface::QtSurface(QPaintDevice* device) : device_(device) {
  paged_ = dynamic_cast<QPagedPaintDevice*>(device) != nullptr;
  dpiX_ = device->logicalDpiX() > 0 ? device->logicalDpiX() : kDefaultDpi;
  dpiY_ = device->logicalDpiY() > 0 ? device->logicalDpiY() : kDefaultDpi;
  pxPerTwipX_ = dpiX_ / kTwipsPerInch;
  pxPerTwipY_ = dpiY_ / kTwipsPerInch;
  scaleWidth_ = device->width() / pxPerTwipX_;
  scaleHeight_ = device->height() / pxPerTwipY_;
}

void QtSurface::SetOutputScale(double x, double y) {
  if (!paged_) return;
  if (!(x > 0) || !std::isfinite(x)) x = 1;
  if (!(y > 0) || !std::isfinite(y)) y = 1;
  pxPerTwipX_ = dpiX_ / kTwipsPerInch * x;
  pxPerTwipY_ = dpiY_ / kTwipsPerInch * y;
  scaleWidth_ = device_->width() / pxPerTwipX_;
  scaleHeight_ = device_->height() / pxPerTwipY_;
  metrics_ = nullptr;
  metricsFont_.reset();
  painterFontValid_ = false;
  originValid_ = false;
}

QtSurface::~QtSurface() {
  picture_.reset();
  EndThrowingAway();
}

namespace {

// How many painters are on `device`, which only an engine's own end lowers.
ushort& PaintersOn(QPaintDevice& device) {
  struct Counted : QPaintDevice {
    static ushort QPaintDevice::*Member() { return &Counted::painters; }
  };
  return device.*Counted::Member();
}

// The address room a paged device's engine takes to write a page out or
// finish its document: it compresses a page in chunks of 16 MiB and embeds
// the fonts drawn, and some of its allocations are never checked. Without
// that room the job fails as memory running short, before the engine
// begins.
constexpr size_t kRoomToWritePages = size_t{48} << 20;

void CheckRoomToWritePages() { CheckAddressRoom(kRoomToWritePages); }

}  // namespace

void QtSurface::EndThrowingAway() noexcept {
  if (!painter_.isActive()) return;
  // A PDF document thrown away is never finished: its file goes anyway,
  // and its engine, short of memory, throws or worse while it writes the
  // rest. Others end as usual, while that succeeds.
  if (!dynamic_cast<QPdfWriter*>(device_)) {
    try {
      painter_.end();
      return;
    } catch (...) {
    }
  }
  // The engine is told it has ended, so neither this painter nor its own
  // end ask it to finish, and the device learns that nothing paints on it
  // any more.
  try {
    QPaintDevice* device = painter_.device();
    if (QPaintEngine* engine = painter_.paintEngine()) engine->setActive(false);
    painter_.end();
    if (device) PaintersOn(*device) = 0;
  } catch (...) {
  }
}

bool QtSurface::Active() {
  FillPending();
  if (!painter_.isActive()) {
    if (ended_ || device_ == nullptr || device_ == &image_) return false;
    // The print job starts with the first thing drawn; a device that refuses
    // is not asked again for every call.
    if (!painter_.begin(device_)) {
      ended_ = true;
      return false;
    }
    for (; blankPagesBefore_ > 0; --blankPagesBefore_) {
      CheckRoomToWritePages();
      static_cast<QPagedPaintDevice*>(device_)->newPage();
    }
    ResetPainterState();
  }
  if (!originValid_ || originX_ != ScaleLeft || originY_ != ScaleTop) {
    originX_ = ScaleLeft;
    originY_ = ScaleTop;
    originValid_ = true;
    const QTransform device = picture_ ? picture_->scale : QTransform();
    if (clip_) {
      // Set in device pixels, where the origin does not move it.
      Painter().setTransform(device);
      Painter().setClipRect(QRectF(Px(clip_->left()), Py(clip_->top()), Px(clip_->width()), Py(clip_->height())));
    } else {
      Painter().setClipping(false);
    }
    Painter().setTransform(QTransform::fromTranslate(-Px(ScaleLeft), -Py(ScaleTop)) * device);
  }
  return true;
}

void QtSurface::ClipTo(double left, double top, double right, double bottom) {
  if (!paged_) return;
  const QRectF clip = QRectF(QPointF(left, top), QPointF(right, bottom)).normalized();
  if (clip_ && *clip_ == clip) return;
  clip_ = clip;
  originValid_ = false;
}

void QtSurface::Unclip() {
  if (!clip_) return;
  clip_.reset();
  originValid_ = false;
}

bool QtSurface::Draw(int64_t cost) {
  if (!Active()) return false;
  if (pageBound_ <= 0 || picture_) return true;
  if (pageDrawing_ + cost > pageBound_) {
    StartPicture();
    if (picture_) return Active();
  }
  pageDrawing_ += cost;
  return true;
}

void QtSurface::SetPageDrawingBound(int64_t bytes, double dpi) {
  if (!paged_) return;
  pageBound_ = bytes;
  pictureDpi_ = dpi;
}

void QtSurface::StartPicture() {
  double sx = pictureDpi_ / dpiX_, sy = pictureDpi_ / dpiY_;
  // Paper far larger than a sheet is pictured coarser, in the same memory.
  const double pixels = device_->width() * sx * device_->height() * sy;
  if (pixels > kMaxPagePicturePixels) {
    const double shrink = std::sqrt(kMaxPagePicturePixels / pixels);
    sx *= shrink;
    sy *= shrink;
  }
  auto picture = std::make_unique<PagePicture>();
  // In the one format with transparency a PDF engine takes as it is: any
  // other it converts on threads of Qt's pool, and waits for ever where
  // the memory for a thread cannot be had.
  if (sx > 0 && sy > 0 && std::isfinite(sx) && std::isfinite(sy))
    picture->image = QImage(static_cast<int>(std::ceil(device_->width() * sx)),
                            static_cast<int>(std::ceil(device_->height() * sy)), QImage::Format_ARGB32);
  if (!picture->image.isNull()) picture->image.fill(Qt::transparent);
  if (picture->image.isNull() || !picture->painter.begin(&picture->image)) {
    // Without the memory for it the page goes on as it was drawn, asking
    // no more.
    pageBound_ = 0;
    return;
  }
  picture->scale = QTransform::fromScale(sx, sy);
  picture_ = std::move(picture);
  ResetPainterState();
}

void QtSurface::LayPicture() {
  if (!picture_) return;
  picture_->painter.end();
  // Over everything the page drew before it, as it was drawn after that.
  painter_.save();
  painter_.resetTransform();
  // Text in it stays sharp: no lossy picture format.
  painter_.setRenderHint(QPainter::LosslessImageRendering, true);
  try {
    painter_.drawImage(QRectF(0, 0, device_->width(), device_->height()), picture_->image);
  } catch (...) {
    // The job ends (memory short): the painter ends as it began.
    painter_.restore();
    throw;
  }
  painter_.restore();
  picture_.reset();
  ResetPainterState();
}

void QtSurface::ResetPainterState() {
  originValid_ = false;
  pen_.reset();
  brush_.reset();
  painterFontValid_ = false;
  // Geometry stays crisp, as on the classic picture objects; text is smoothed.
  Painter().setRenderHint(QPainter::Antialiasing, false);
  Painter().setRenderHint(QPainter::TextAntialiasing, true);
  Painter().setRenderHint(QPainter::SmoothPixmapTransform, true);
}

const QFontMetricsF& QtSurface::Metrics() {
  if (metrics_ && metricsFont_ && LaidOutAlike(*metricsFont_, Font)) return *metrics_;
  painterFontValid_ = false;
  measured_ = nullptr;
  metricsFont_ = Font;
  // A font met before is taken as it was made: finding a face for a new
  // one costs far more than laying out a run in it, and reports turn
  // through a few fonts on every line.
  for (FontFace& face : faces_) {
    if (!LaidOutAlike(face.state, Font)) continue;
    qfont_ = face.font;
    metrics_ = face.metrics.get();
    height_ = face.height;
    ascent_ = face.ascent;
    face_ = face.serial;
    return *metrics_;
  }
  CheckRoomToReadFonts();
  QFont font;
  font.setFamily(FromCp1252(Font.name));
  font.setPixelSize(kShapingPixels);
  // Hinted glyphs are as wide as the grid of one size and resolution makes them.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setBold(Font.bold);
  font.setItalic(Font.italic);
  // Rules under and through text are the surface's own (DrawRules).
  // Runs are drawn one after the other; without kerning the width of a text
  // is the sum of the widths of its pieces.
  font.setKerning(false);
  qfont_ = font;
  if (faces_.size() >= kFacesKept) faces_.erase(faces_.begin());
  auto metrics = std::make_unique<QFontMetricsF>(font);
  const double height = metrics->height(), ascent = metrics->ascent();
  fontsRead.store(true, std::memory_order_release);
  face_ = ++facesMade_;
  faces_.push_back({Font, font, std::move(metrics), height, ascent, face_});
  metrics_ = faces_.back().metrics.get();
  height_ = height;
  ascent_ = ascent;
  return *metrics_;
}

double QtSurface::TwipsPerLaidOutPixel() const { return DrawnSize(Font.size) * 20 / kShapingPixels; }

void QtSurface::UseFont() {
  Metrics();
  if (!painterFontValid_) {
    Painter().setFont(qfont_);
    painterFontValid_ = true;
  }
}

double QtSurface::PenPixels() const {
  // Paper counts pens in quarters of a screen dot at 100 per cent, as the
  // print commands do: a line on paper is as wide as the window shows it at
  // any zoom. Only the whole pen keeps one printer dot at the least; a
  // floor on each quarter would widen pens on coarse or shrunk paper.
  const int width = std::clamp(DrawWidth, 1, kMaxDrawWidth);
  return paged_ ? std::max(1.0, width * kTwipsPerPrinterDot * pxPerTwipX_) : width;
}

double QtSurface::WindowDotPixels() const { return paged_ ? kTwipsPerScreenDot * pxPerTwipX_ : 1; }

bool QtSurface::WidePen() const { return PenPixels() > WindowDotPixels() * 1.001; }

void QtSurface::UsePen(int32_t color, DrawStyle style) {
  PenKey key{ToQRgb(color), std::clamp(DrawWidth, 1, kMaxDrawWidth), style};
  if (pen_ && *pen_ == key) return;
  const double width = PenPixels();
  QPen pen(QColor::fromRgb(key.color), width, ToQtStyle(style));
  // A pen of the window's dot or less ends at its end point; wider pens get
  // round ends like the classic geometric pens. Dots and dashes are counted
  // in the window's dots at the least, which a thinner paper pen keeps.
  const double windowDot = WindowDotPixels();
  pen.setCapStyle(WidePen() ? Qt::RoundCap : Qt::FlatCap);
  if (style != DrawStyle::Solid && style != DrawStyle::Transparent && width < windowDot) {
    QList<qreal> pattern = pen.dashPattern();
    for (qreal& length : pattern) length *= windowDot / width;
    pen.setDashPattern(pattern);
  }
  pen.setJoinStyle(Qt::MiterJoin);
  Painter().setPen(pen);
  pen_ = key;
}

void QtSurface::UseBrush(bool solid, int32_t color) {
  BrushKey key{solid, solid ? ToQRgb(color) : 0};
  if (brush_ && *brush_ == key) return;
  if (solid) Painter().setBrush(QColor::fromRgb(key.color));
  else Painter().setBrush(Qt::NoBrush);
  brush_ = key;
}

QtSurface::MeasuredText& QtSurface::Measure(std::string_view text) {
  const QFontMetricsF& fm = Metrics();
  if (measured_ && measured_->first.face == face_ && measured_->first.text == text) return measured_->second;
  const ShapedKey key{face_, text};
  if (const auto known = shaped_.find(key); known != shaped_.end()) {
    measured_ = &*known;
    return known->second;
  }
  MeasuredText m;
  const QString s = FromCharset(text, Font.charset);
  // Underlined or struck-out text takes the drawing path that adds its
  // rules (DrawRules); so does text a layout would break or cut (control
  // characters, line separators).
  const bool plain = !Font.underline && !Font.strikethrough &&
                     std::none_of(s.begin(), s.end(), [](QChar c) {
                       const char16_t u = c.unicode();
                       return u < 0x20 || u == 0x9c || u == 0x2028 || u == 0x2029;
                     });
  if (plain) {
    m.layout = std::make_unique<QTextLayout>(s, qfont_);
    m.layout->setCacheEnabled(true);  // the glyphs shaped here are the ones drawn
    m.layout->beginLayout();
    const QTextLine line = m.layout->createLine();
    m.layout->endLayout();
    m.width = line.isValid() ? line.horizontalAdvance() : 0;
    m.ascent = line.isValid() ? line.ascent() : ascent_;
  } else {
    m.width = fm.horizontalAdvance(s);
  }
  size_t& seen = seen_[key.hash % kSeenSlots];
  if (seen != key.hash) {
    seen = key.hash;
    measured_ = &once_.emplace(Shaped{face_, std::string(text), key.hash}, std::move(m));
    return measured_->second;
  }
  if (shaped_.empty()) shaped_.reserve(kShapedKept);
  while (!shapedOrder_.empty() &&
         (shapedOrder_.size() == kShapedKept || shapedBytes_ + text.size() > kShapedKeptBytes)) {
    shapedBytes_ -= shapedOrder_.front()->text.size();
    shaped_.erase(shaped_.find(*shapedOrder_.front()));
    shapedOrder_.pop_front();
  }
  measured_ = &*shaped_.emplace(Shaped{face_, std::string(text), key.hash}, std::move(m)).first;
  shapedOrder_.push_back(&measured_->first);
  shapedBytes_ += text.size();
  return measured_->second;
}

double QtSurface::TextWidth(std::string_view text) { return Measure(text).width * TwipsPerLaidOutPixel(); }

double QtSurface::TextHeight(std::string_view) { return LaidOutHeight() * TwipsPerLaidOutPixel(); }

double QtSurface::LaidOutHeight() {
  Metrics();
  return height_;
}

void QtSurface::Print(std::string_view text) {
  MeasuredText& measured = Measure(text);
  const double scale = TwipsPerLaidOutPixel();
  const double width = measured.width * scale;
  const double x = Px(CurrentX), y = Py(CurrentY);
  if (Finite({x, y, FontAngle}) && std::abs(x) < kMaxDeviceCoordinate &&
      std::abs(y) < kMaxDeviceCoordinate && Draw(TextCost(text))) {
    UseFont();
    UsePen(ForeColor, DrawStyle::Solid);
    QPainter& p = Painter();
    const bool turned = std::fmod(FontAngle, 360.0) != 0;
    if (paged_ && !turned && measured.layout && pxPerTwipX_ == pxPerTwipY_) {
      // Paper keeps the page's transform: a PDF writes every change of it,
      // with the pen and brush again, around each run.
      const double k = scale * pxPerTwipX_;
      if (!FontTransparent) p.fillRect(QRectF(x, y, Px(width), Py(height_ * scale)), ToQColor(BackColor));
      DrawLaidOut(measured, QPointF(x, y + (ascent_ - measured.ascent) * k), k);
      CurrentX += width;
      return;
    }
    const QTransform page = p.transform();
    // Twips from the start of the text, turned about it; then the pixels
    // the text was laid out in.
    QTransform twips = QTransform::fromScale(pxPerTwipX_, pxPerTwipY_) * QTransform::fromTranslate(x, y);
    if (turned) twips = QTransform().rotate(-FontAngle) * twips;
    p.setTransform(twips * page);
    if (!FontTransparent) p.fillRect(QRectF(0, 0, width, height_ * scale), ToQColor(BackColor));
    p.setTransform(QTransform::fromScale(scale, scale) * twips * page);
    // The baseline stands the font's ascent below the top, as the painter's
    // own text call puts it, whatever taller fallback face the line holds.
    if (measured.layout) measured.layout->draw(&p, QPointF(0, ascent_ - measured.ascent));
    else p.drawText(QPointF(0, ascent_), FromCharset(text, Font.charset));
    p.setTransform(page);
    DrawRules(Metrics(), measured.width, turned ? QTransform::fromScale(scale, scale) * twips : QTransform());
  }
  CurrentX += width;
}

void QtSurface::DrawLaidOut(MeasuredText& text, QPointF origin, double scale) {
  if (text.drawnScale != scale) {
    text.drawn = ScaledGlyphRuns(*text.layout, scale, kTwipsPerGlyphStep * pxPerTwipX_, scaledFonts_);
    text.drawnScale = scale;
  }
  // The window stands each glyph on its nearest whole dot down the page,
  // a mark below its letter too; paper stands it on the same dot, an
  // eighth of a dot in, where a reader that cuts to whole dots and one
  // that rounds find it alike.
  const double dot = WindowDotPixels();
  for (QGlyphRun run : text.drawn) {
    QList<QPointF> positions = run.positions();
    for (QPointF& at : positions) at.setY((std::round((origin.y() + at.y()) / dot) + 0.125) * dot - origin.y());
    run.setPositions(positions);
    Painter().drawGlyphRun(origin, run);
  }
}

void QtSurface::Line(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  QPointF a(Px(x1), Py(y1)), b(Px(x2), Py(y2));
  if (Finite({a.x(), a.y(), b.x(), b.y()}) && ClipSegment(a, b) && Draw(kShapeCost)) {
    UsePen(color.value_or(ForeColor), Style);
    // A line of no length with a pen wider than a dot is the pen's round
    // dot, which a PDF shows and the screen's painter would leave out.
    if (a == b && pen_->width > 1) Painter().drawPoint(a);
    else Painter().drawLine(a, b);
  }
  CurrentX = x2;
  CurrentY = y2;
}

void QtSurface::Box(double x1, double y1, double x2, double y2, std::optional<int32_t> color) {
  const double l = Px(x1), t = Py(y1), r = Px(x2), b = Py(y2);
  if (Finite({l, t, r, b}) && Draw(kShapeCost)) {
    const int32_t c = color.value_or(ForeColor);
    const QRectF box = ClippedRect(l, t, r, b);
    if (!WidePen()) {
      UsePen(c, Style);
      UseBrush(FillSolid, FillColor);
      Painter().drawRect(box);
    } else if (Style == DrawStyle::Solid) {
      // The pen's band along the sides, square at the corners, drawn as an
      // area: the renderers join the sides of a box lower or narrower than
      // its pen each their own way.
      const double half = PenPixels() / 2;
      if (FillSolid) Painter().fillRect(box, ToQColor(FillColor));
      QPainterPath frame;
      frame.setFillRule(Qt::OddEvenFill);
      frame.addRect(box.adjusted(-half, -half, half, half));
      const QRectF inner = box.adjusted(half, half, -half, -half);
      if (inner.width() > 0 && inner.height() > 0) frame.addRect(inner);
      Painter().fillPath(frame, ToQColor(c));
    } else {
      // Dotted: each side a line of its own, its dots counted from its
      // corner, where the renderers part over a box's closed outline.
      if (FillSolid) Painter().fillRect(box, ToQColor(FillColor));
      UsePen(c, Style);
      const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()};
      if (box.width() == 0 && box.height() == 0) Painter().drawPoint(box.topLeft());
      for (size_t i = 0; i < std::size(corners); ++i) {
        const QPointF& from = corners[i];
        const QPointF& to = corners[(i + 1) % std::size(corners)];
        if (from != to) Painter().drawLine(from, to);
      }
    }
  }
  CurrentX = x2;
  CurrentY = y2;
}

void QtSurface::FilledBox(double x1, double y1, double x2, double y2,
                          std::optional<int32_t> color) {
  const double l = Px(x1), t = Py(y1), r = Px(x2), b = Py(y2);
  if (Finite({l, t, r, b}) && Draw(kShapeCost)) {
    // Outline and fill in one colour, the outline drawn with the pen width in
    // force: both corners belong to the box.
    const int32_t c = color.value_or(ForeColor);
    const QRectF box = ClippedRect(l, t, r, b);
    if (WidePen()) {
      // The box grown by half the pen all round, drawn as an area, square
      // at its corners however thin the box.
      const double half = PenPixels() / 2;
      Painter().fillRect(box.adjusted(-half, -half, half, half), ToQColor(c));
    } else {
      UsePen(c, DrawStyle::Solid);
      UseBrush(true, c);
      // A box of no size is one point, which a rectangle of no size would not paint.
      if (box.width() == 0 && box.height() == 0) Painter().drawPoint(box.topLeft());
      else Painter().drawRect(box);
    }
  }
  CurrentX = x2;
  CurrentY = y2;
}

void QtSurface::Bar(double x1, double y1, double x2, double y2) {
  if (Finite({Px(x1), Py(y1), Px(x2), Py(y2)}) && Draw(kShapeCost)) {
    const double dot = 1 / DevicePixelRatio();
    const double l = SnapX(Px(std::min(x1, x2))), t = SnapY(Py(std::min(y1, y2)));
    // A bar narrower than a pixel still takes one: it is never lost.
    const double r = x1 == x2 ? l : std::max(SnapX(Px(std::max(x1, x2))), l + dot);
    const double b = y1 == y2 ? t : std::max(SnapY(Py(std::max(y1, y2))), t + dot);
    if (r > l && b > t) Painter().fillRect(QRectF(QPointF(l, t), QPointF(r, b)), ToQColor(ForeColor));
  }
  CurrentX = x2;
  CurrentY = y2;
}

// Snapped where the painter's origin leaves them, in device pixels: an
// edge at a stands at round(a).
double QtSurface::SnapX(double px) const {
  const double ratio = DevicePixelRatio(), ox = Px(ScaleLeft);
  return std::round(Clip(px - ox) * ratio) / ratio + ox;
}

double QtSurface::SnapY(double py) const {
  const double ratio = DevicePixelRatio(), oy = Py(ScaleTop);
  return std::round(Clip(py - oy) * ratio) / ratio + oy;
}

void QtSurface::DrawRules(const QFontMetricsF& fm, double width, const QTransform& turned) {
  if (!Font.underline && !Font.strikethrough) return;
  QPainter& p = Painter();
  const double scale = TwipsPerLaidOutPixel();
  const double x = Px(CurrentX), y = Py(CurrentY);
  const QColor colour = ToQColor(ForeColor);
  // Each rule's middle, in the pixels the text was laid out in, from the
  // top of its cell.
  std::vector<double> middles;
  if (Font.underline) middles.push_back(fm.ascent() + fm.underlinePos() + fm.lineWidth() / 2);
  if (Font.strikethrough) middles.push_back(fm.ascent() - fm.strikeOutPos());
  for (const double middle : middles) {
    if (!turned.isIdentity()) {
      // Turned with its text; a dot thick at the least.
      const QTransform page = p.transform();
      p.setTransform(turned * page);
      const double dots = std::sqrt(std::abs(p.deviceTransform().determinant()));
      const double thick = std::max(fm.lineWidth(), dots > 0 ? 1 / dots : 0);
      p.fillRect(QRectF(0, middle - thick / 2, width, thick), colour);
      p.setTransform(page);
      continue;
    }
    // As a barcode's bar: edges on device pixels, and a rule thinner than
    // one keeps one, as PDF viewers and printers draw a hairline.
    const double k = scale * pxPerTwipY_, dot = 1 / DevicePixelRatio();
    const double half = fm.lineWidth() * k / 2;
    const double l = SnapX(x), r = std::max(SnapX(x + Px(width * scale)), l + dot);
    double t = SnapY(y + middle * k - half), b = SnapY(y + middle * k + half);
    if (b <= t) {
      t = std::floor((y + middle * k - Py(ScaleTop)) * DevicePixelRatio()) * dot + Py(ScaleTop);
      b = t + dot;
    }
    p.fillRect(QRectF(QPointF(l, t), QPointF(r, b)), colour);
  }
}

void QtSurface::Circle(double x, double y, double radius, std::optional<int32_t> color,
                       double aspect, std::optional<double> startAngle,
                       std::optional<double> endAngle) {
  CurrentX = x;
  CurrentY = y;
  const double start = startAngle.value_or(0);
  const double end = endAngle.value_or(2 * std::numbers::pi);
  if (!Finite({x, y, radius, aspect, start, end})) return;
  // The radius is the longer semi-axis; aspect is height over width.
  radius = std::abs(radius);
  aspect = std::abs(aspect);
  double rx = Px(radius), ry = Py(radius);
  if (aspect <= 1) ry *= aspect;
  else rx /= aspect;
  const QPointF centre(Px(x), Py(y));
  if (std::max(rx, ry) > kMaxDeviceCoordinate || std::abs(centre.x()) > kMaxDeviceCoordinate ||
      std::abs(centre.y()) > kMaxDeviceCoordinate || !Draw(kShapeCost))
    return;
  const int32_t c = color.value_or(ForeColor);
  if (!startAngle && !endAngle) {
    DrawRing(centre, rx, ry, c);
    return;
  }
  UsePen(c, Style);
  // Arcs: radians counter-clockwise from three o'clock; a negative angle also
  // draws the radius to that end, and with both negative the pie is closed.
  const double twoPi = 2 * std::numbers::pi;
  const bool pieStart = start < 0, pieEnd = end < 0;
  const double s = std::fmod(std::abs(start), twoPi);
  const double e = std::fmod(std::abs(end), twoPi);
  double span = e - s;
  if (span <= 0) span += twoPi;
  const QRectF bounds(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry);
  const int start16 = static_cast<int>(std::lround(s * 180 / std::numbers::pi * 16));
  const int span16 = static_cast<int>(std::lround(span * 180 / std::numbers::pi * 16));
  if (pieStart && pieEnd) {
    UseBrush(FillSolid, FillColor);
    Painter().drawPie(bounds, start16, span16);
    return;
  }
  Painter().drawArc(bounds, start16, span16);
  auto spoke = [&](double angle) {
    Painter().drawLine(centre,
                      QPointF(centre.x() + rx * std::cos(angle), centre.y() - ry * std::sin(angle)));
  };
  if (pieStart) spoke(s);
  if (pieEnd) spoke(e);
}

// A circle's pen is centred on its radius: the window and paper draw the
// area between the pen's two edges alike, where each renderer's own
// stroke of a circle about as wide as its pen parts (a ring of dots, a
// diamond, an octagon). A pen as wide as the circle or wider gives a disc.
void QtSurface::DrawRing(QPointF centre, double rx, double ry, int32_t colour) {
  const double pen = PenPixels(), half = pen / 2;
  const bool disc = rx <= half || ry <= half;
  // A pen of a dot or less strokes a ring the renderers draw alike, which
  // a band a dot wide filled dot by dot would break.
  if ((Style != DrawStyle::Solid || !WidePen()) && !disc) {
    UsePen(colour, Style);
    UseBrush(FillSolid, FillColor);
    Painter().drawEllipse(centre, rx, ry);
    return;
  }
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addEllipse(centre, rx + half, ry + half);
  if (!disc) ring.addEllipse(centre, rx - half, ry - half);
  if (FillSolid && !disc) {
    QPainterPath inside;
    inside.addEllipse(centre, rx - half, ry - half);
    Painter().fillPath(inside, ToQColor(FillColor));
  }
  Painter().fillPath(ring, ToQColor(colour));
}

const QImage* QtSurface::LoadPicture(const std::string& file) {
  // By the bytes of its name, which Qt's own names for files may not hold.
  const std::unique_ptr<QFile> in = OpenFileForQt(file);
  struct stat st;
  if (!in || ::fstat(in->handle(), &st) != 0) return nullptr;
  // Read now or before, a picture drawn is a source of the work drawing it.
  NoteFileRead(file);
  const qint64 modified = static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  const qint64 size = st.st_size;
  auto it = pictures_.find(file);
  if (it != pictures_.end() && it->second.modified == modified && it->second.size == size)
    return &it->second.image;
  // The content decides, not the name: pictures are often misnamed.
  QImageReader reader(in.get());
  if (!IsPictureFormat(reader.format())) return nullptr;
  QImage image = reader.read();  // the reader's allocation limit guards huge files
  if (image.isNull()) return nullptr;
  if (pictures_.size() >= kPictureCacheEntries) pictures_.clear();
  CachedPicture& slot = pictures_[file];
  slot.modified = modified;
  slot.size = size;
  slot.image = std::move(image);
  return &slot.image;
}

bool QtSurface::PaintPicture(const std::string& file, double x, double y, double width,
                             double height) {
  const QImage* picture = LoadPicture(file);
  if (!picture) return false;
  const double l = Px(x), t = Py(y), w = Px(width), h = Py(height);
  if (!Finite({l, t, w, h}) || w == 0 || h == 0 || !Draw(kShapeCost)) return true;
  const QRectF target = ClippedRect(l, t, l + w, t + h);
  if (target.isEmpty()) return true;
  // A negative width or height mirrors the picture.
  if (w < 0 || h < 0) Painter().drawImage(target, picture->mirrored(w < 0, h < 0));
  else Painter().drawImage(target, *picture);
  return true;
}

std::optional<std::pair<double, double>> QtSurface::PictureSize(const std::string& file) {
  const QImage* picture = LoadPicture(file);
  if (!picture) return std::nullopt;
  // Pixels at the resolution the file states, in whole dots an inch; 96 when
  // it states none, which the reader shows as the default of a new image.
  auto dpi = [](int dotsPerMeter) {
    static const int kUnstated = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
    const double stated = std::round(dotsPerMeter * 0.0254);
    return dotsPerMeter == kUnstated || stated < 1 ? kDefaultDpi : stated;
  };
  return std::make_pair(picture->width() * kTwipsPerInch / dpi(picture->dotsPerMeterX()),
                        picture->height() * kTwipsPerInch / dpi(picture->dotsPerMeterY()));
}

int32_t QtSurface::Point(double x, double y) {
  if (device_ != &image_ || image_.isNull()) return -1;
  const double ratio = image_.devicePixelRatio();
  x -= ScaleLeft;
  y -= ScaleTop;
  const double px = std::floor(Px(x) * ratio), py = std::floor(Py(y) * ratio);
  if (!Finite({px, py}) || x < 0 || y < 0 || x > scaleWidth_ || y > scaleHeight_ || px < 0 ||
      py < 0 || px >= image_.width() || py >= image_.height())
    return -1;
  FillPending();
  const QRgb c = image_.pixel(static_cast<int>(px), static_cast<int>(py));
  return qRed(c) + 256 * qGreen(c) + 65536 * qBlue(c);
}

void QtSurface::Cls() {
  if (device_ == &image_ && painter_.isActive()) {
    // The rectangle covers every pixel unless a pixel is less than one unit.
    if (image_.devicePixelRatio() >= 1) pendingFill_.reset();
    FillPending();
    painter_.save();
    painter_.resetTransform();
    painter_.fillRect(QRectF(0, 0, image_.width(), image_.height()), ToQColor(BackColor));
    painter_.restore();
  }
  CurrentX = 0;
  CurrentY = 0;
}

void QtSurface::NewPage() {
  if (!paged_) return;
  if (painter_.isActive()) {
    LayPicture();
    CheckRoomToWritePages();
    static_cast<QPagedPaintDevice*>(device_)->newPage();
    ResetPainterState();
  } else if (!ended_) {
    ++blankPagesBefore_;
  }
  pageDrawing_ = 0;
  CurrentX = 0;
  CurrentY = 0;
}

void QtSurface::EndDoc() {
  if (!paged_) return;
  if (painter_.isActive()) LayPicture();
  if (painter_.isActive()) {
    CheckRoomToWritePages();
    painter_.end();
  }
  ended_ = true;
}

void QtSurface::KillDoc() noexcept {
  if (!paged_) return;
  picture_.reset();
  EndThrowingAway();
  ended_ = true;
}

}  // namespace kex
