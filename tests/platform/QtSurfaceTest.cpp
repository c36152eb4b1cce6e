#include "platform/qt/QtSurface.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <tuple>

#include "support/GoldenImage.h"
#include "support/QtEnvironment.h"
#include "support/TestSupport.h"

namespace kex {
namespace {

KEX_QT_TEST_ENVIRONMENT(QGuiApplication);

constexpr int32_t kBlack = 0, kWhite = 0xFFFFFF, kRed = 0x0000FF, kGreen = 0x00FF00,
                  kBlue = 0xFF0000;

// Pixels of one image row (in device pixels) that are not white.
int InkInRow(const QImage& image, int row) {
  int n = 0;
  for (int x = 0; x < image.width(); ++x)
    if (image.pixel(x, row) != qRgb(255, 255, 255)) ++n;
  return n;
}

bool InkInRect(const QImage& image, QRect rect) {
  rect = rect.intersected(image.rect());
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

// Whether `color` is at (x,y) or one pixel (15 twips at 96 dpi) beside it:
// where a curve crosses a pixel is the rasteriser's choice.
bool ColourNear(QtSurface& s, double x, double y, int32_t color) {
  for (double dy : {0.0, -15.0, 15.0})
    for (double dx : {0.0, -15.0, 15.0})
      if (s.Point(x + dx, y + dy) == color) return true;
  return false;
}

TEST(QtSurface, LineLengthFollowsTheResolution) {
  struct Case {
    double dpi, ratio;
    int pixels;
  };
  for (const Case& c : {Case{96, 1, 96}, Case{96, 2, 192}, Case{192, 1, 192}, Case{72, 1, 72}}) {
    QtSurface s(3000, 600, c.dpi, c.ratio);
    s.Line(0, 300, 1440, 300);
    EXPECT_DOUBLE_EQ(s.CurrentX, 1440);
    EXPECT_DOUBLE_EQ(s.CurrentY, 300);
    const int row = static_cast<int>(300 * c.dpi / 1440 * c.ratio);
    EXPECT_EQ(InkInRow(s.Image(), row), c.pixels) << c.dpi << " dpi x" << c.ratio;
    EXPECT_EQ(s.Image().pixel(0, row), qRgb(0, 0, 0));
  }
}

TEST(QtSurface, ScreenPageSizeAndPoint) {
  QtSurface s(1440 * 2, 1440, 96);
  EXPECT_EQ(s.Image().width(), 192);
  EXPECT_EQ(s.Image().height(), 96);
  EXPECT_DOUBLE_EQ(s.ScaleWidth(), 2880);
  EXPECT_EQ(s.Point(100, 100), kWhite);
  EXPECT_EQ(s.Point(-1, 100), -1);
  EXPECT_EQ(s.Point(100, 1441), -1);
  EXPECT_EQ(s.Point(NAN, 100), -1);

  s.ForeColor = 0x123456;
  s.FilledBox(300, 300, 900, 600);
  EXPECT_DOUBLE_EQ(s.CurrentX, 900);
  EXPECT_DOUBLE_EQ(s.CurrentY, 600);
  EXPECT_EQ(s.Point(600, 450), 0x123456);
  EXPECT_EQ(s.Point(300, 300), 0x123456);  // both corners belong to the box
  EXPECT_EQ(s.Point(900, 600), 0x123456);
  EXPECT_EQ(s.Point(1000, 450), kWhite);
  EXPECT_EQ(s.Point(600, 250), kWhite);
  s.FilledBox(1200, 300, 1500, 600, kRed);  // the colour argument wins
  EXPECT_EQ(s.Point(1350, 450), kRed);
  s.FilledBox(1800, 300, 1800, 600, kBlue);  // no width: a line
  EXPECT_EQ(s.Point(1800, 450), kBlue);

  s.BackColor = kGreen;
  s.CurrentX = 77;
  s.CurrentY = 88;
  s.Cls();
  EXPECT_DOUBLE_EQ(s.CurrentX, 0);
  EXPECT_DOUBLE_EQ(s.CurrentY, 0);
  EXPECT_EQ(s.Point(600, 450), kGreen);
  EXPECT_EQ(s.Point(2879, 1439), kGreen);

  QtSurface hiDpi(1440, 1440, 96, 2);
  hiDpi.FilledBox(720, 720, 1440, 1440, kBlue);
  EXPECT_EQ(hiDpi.Point(700, 700), kWhite);
  EXPECT_EQ(hiDpi.Point(730, 730), kBlue);
}

TEST(QtSurface, MarginsMoveTheOrigin) {
  QtSurface s(1440, 1440, 96);
  s.ScaleLeft = -720;
  s.ScaleTop = -360;
  s.FilledBox(0, 0, 150, 150, kRed);
  EXPECT_EQ(s.Image().pixel(49, 25), qRgb(255, 0, 0));  // half an inch in, a quarter down
  EXPECT_EQ(s.Image().pixel(40, 25), qRgb(255, 255, 255));
  EXPECT_EQ(s.Point(75, 75), kRed);  // Point speaks the same coordinates
  s.BackColor = kGreen;
  s.Cls();  // clears the whole page, not a shifted part
  EXPECT_EQ(s.Image().pixel(95, 95), qRgb(0, 255, 0));
  EXPECT_EQ(s.Image().pixel(0, 0), qRgb(0, 255, 0));
}

TEST(QtSurface, BoxOutlineStylesAndWidths) {
  QtSurface s(3000, 3000, 96);
  s.Box(150, 150, 1500, 1500, kRed);
  EXPECT_EQ(s.Point(150, 800), kRed);
  EXPECT_EQ(s.Point(1500, 800), kRed);
  EXPECT_EQ(s.Point(800, 800), kWhite);  // an outline only
  s.FillSolid = true;
  s.FillColor = kBlue;
  s.Box(1600, 150, 2900, 1500);
  EXPECT_EQ(s.Point(1600, 800), kBlack);
  EXPECT_EQ(s.Point(2250, 800), kBlue);

  // Row 150 px: a solid line has no gaps, dots and dashes do, transparent draws nothing.
  QtSurface lines(3000, 3000, 96);
  const struct {
    DrawStyle style;
    int row;
  } rows[] = {{DrawStyle::Solid, 10}, {DrawStyle::Dot, 20}, {DrawStyle::Dash, 30},
              {DrawStyle::Transparent, 40}};
  for (const auto& r : rows) {
    lines.Style = r.style;
    lines.Line(0, r.row * 15, 1500, r.row * 15);
  }
  EXPECT_EQ(InkInRow(lines.Image(), 10), 100);
  EXPECT_GT(InkInRow(lines.Image(), 20), 20);
  EXPECT_LT(InkInRow(lines.Image(), 20), 80);
  EXPECT_GT(InkInRow(lines.Image(), 30), 20);
  EXPECT_LT(InkInRow(lines.Image(), 30), 90);
  EXPECT_EQ(InkInRow(lines.Image(), 40), 0);

  // A wider pen covers more rows.
  lines.Style = DrawStyle::Solid;
  lines.DrawWidth = 5;
  lines.Line(0, 100 * 15, 1500, 100 * 15);
  EXPECT_GT(InkInRow(lines.Image(), 98), 80);
  EXPECT_GT(InkInRow(lines.Image(), 102), 80);
  EXPECT_EQ(InkInRow(lines.Image(), 104), 0);
}

TEST(QtSurface, CirclesEllipsesAndArcs) {
  // Centre at pixel (100,100), radius 60 px.
  const double c = 1500, r = 900;
  QtSurface s(3000, 3000, 96);
  s.Circle(c, c, r, kRed);
  EXPECT_DOUBLE_EQ(s.CurrentX, c);
  EXPECT_TRUE(ColourNear(s, c + r, c, kRed));
  EXPECT_TRUE(ColourNear(s, c, c - r, kRed));
  EXPECT_EQ(s.Point(c, c), kWhite);

  // Aspect 0.5: the radius is the width, the height is half.
  QtSurface flat(3000, 3000, 96);
  flat.Circle(c, c, r, kRed, 0.5);
  EXPECT_TRUE(ColourNear(flat, c + r, c, kRed));
  EXPECT_TRUE(ColourNear(flat, c, c - r / 2, kRed));
  EXPECT_FALSE(InkInRect(flat.Image(), QRect(90, 35, 20, 30)));
  // Aspect 2: the radius is the height, the width is half.
  QtSurface tall(3000, 3000, 96);
  tall.Circle(c, c, r, kRed, 2);
  EXPECT_TRUE(ColourNear(tall, c, c - r, kRed));
  EXPECT_TRUE(ColourNear(tall, c + r / 2, c, kRed));
  EXPECT_FALSE(InkInRect(tall.Image(), QRect(135, 90, 30, 20)));

  QtSurface filled(3000, 3000, 96);
  filled.FillSolid = true;
  filled.FillColor = kGreen;
  filled.Circle(c, c, r);
  EXPECT_EQ(filled.Point(c, c), kGreen);
  EXPECT_TRUE(ColourNear(filled, c + r, c, kBlack));

  // A quarter arc counter-clockwise from three o'clock stays top right.
  QtSurface arc(3000, 3000, 96);
  arc.Circle(c, c, r, {}, 1, 0.0, std::numbers::pi / 2);
  EXPECT_TRUE(InkInRect(arc.Image(), QRect(101, 30, 70, 69)));
  EXPECT_FALSE(InkInRect(arc.Image(), QRect(30, 30, 69, 140)));
  EXPECT_FALSE(InkInRect(arc.Image(), QRect(101, 102, 70, 70)));
  // Negative angles draw the radii too.
  QtSurface pie(3000, 3000, 96);
  pie.Circle(c, c, r, {}, 1, -0.001, -std::numbers::pi / 2);
  EXPECT_TRUE(ColourNear(pie, c + r / 2, c, kBlack));
  EXPECT_TRUE(ColourNear(pie, c, c - r / 2, kBlack));
  EXPECT_FALSE(InkInRect(pie.Image(), QRect(30, 102, 140, 60)));
}

TEST(QtSurface, TextMetricsFollowTheFont) {
  QtSurface s(10000, 3000, 96);
  s.Font.name = "arial";
  s.Font.size = 9;
  const double w9 = s.TextWidth("Hello, report");
  const double h9 = s.TextHeight("Hello, report");
  EXPECT_GT(w9, 500);
  EXPECT_LT(w9, 2000);
  EXPECT_DOUBLE_EQ(s.TextHeight(""), h9);
  EXPECT_DOUBLE_EQ(s.TextWidth(""), 0);
  // Whole runs measure as the sum of their pieces.
  EXPECT_NEAR(s.TextWidth("Hello, "), w9 - s.TextWidth("report"), 1e-6);

  s.Font.size = 18;  // a zoom of 2
  EXPECT_NEAR(s.TextWidth("Hello, report") / w9, 2.0, 0.06);
  EXPECT_NEAR(s.TextHeight("x") / h9, 2.0, 0.1);

  s.Font.size = 9;
  s.Font.bold = true;
  EXPECT_GT(s.TextWidth("Hello, report"), w9);

  // The same size in points measures the same in twips at any resolution.
  QtSurface fine(10000, 3000, 480);
  fine.Font.size = 9;
  EXPECT_NEAR(fine.TextWidth("Hello, report") / w9, 1.0, 0.06);

  // Windows-1252 bytes are characters: the euro sign is one glyph, not a box.
  s.Font.bold = false;
  EXPECT_NEAR(s.TextWidth("\x80"), s.TextWidth("\xE2\x82\xAC") / 3, 200);

  // Absurd sizes neither hang nor give nonsense.
  s.Font.size = 1e12;
  EXPECT_TRUE(std::isfinite(s.TextWidth("x")));
  s.Font.size = -4;
  EXPECT_GE(s.TextWidth("x"), 0);
  // A size that is no number is one font all along a print, like any other.
  s.Font.size = std::numeric_limits<double>::quiet_NaN();
  s.CurrentX = 0;
  s.Print("xx");
  EXPECT_DOUBLE_EQ(s.CurrentX, s.TextWidth("xx"));
}

TEST(QtSurface, AMeasuringSurfaceMeasuresAsAPagePicture) {
  for (double dpi : {96.0, 144.0}) {
    QtSurface page(15000, 15000, dpi);
    auto measuring = QtSurface::MeasuringOnly(15000, 15000, dpi);
    EXPECT_DOUBLE_EQ(measuring->ScaleWidth(), 15000);
    EXPECT_DOUBLE_EQ(measuring->ScaleHeight(), 15000);
    for (const auto& [name, size, bold] : {std::tuple{"arial", 9.0f, false}, std::tuple{"courier new", 14.0f, true}}) {
      for (Surface* s : {static_cast<Surface*>(&page), static_cast<Surface*>(measuring.get())}) {
        s->Font.name = name;
        s->Font.size = size;
        s->Font.bold = bold;
      }
      EXPECT_DOUBLE_EQ(measuring->TextWidth("Region 12 Product 480"), page.TextWidth("Region 12 Product 480"))
          << name << " at " << dpi << " dpi";
      EXPECT_DOUBLE_EQ(measuring->TextHeight("x"), page.TextHeight("x")) << name << " at " << dpi << " dpi";
    }
    // Drawing on it goes nowhere and harms nothing.
    measuring->FilledBox(0, 0, 15000, 15000);
    measuring->Print("text");
  }
}

TEST(QtSurface, APictureHandedOnStartsBlankAtItsNewOwner) {
  QtSurface first(3000, 1500, 96, 2);
  first.ForeColor = kRed;
  first.FilledBox(0, 0, 3000, 1500);
  first.Print("old page");
  QImage picture = first.TakeImage();
  ASSERT_FALSE(picture.isNull());
  const uchar* memory = picture.constBits();
  // The first surface draws nothing once its picture is gone.
  first.FilledBox(0, 0, 300, 300);
  EXPECT_EQ(first.Point(100, 100), -1);

  QtSurface next(3000, 1500, 96, 2, std::move(picture));
  EXPECT_EQ(next.Image().constBits(), memory);  // the same memory, drawn on again
  EXPECT_EQ(next.Image().size(), QSize(400, 200));
  EXPECT_DOUBLE_EQ(next.Image().devicePixelRatio(), 2);
  EXPECT_FALSE(InkInRect(next.Image(), next.Image().rect()));
  next.Line(0, 750, 3000, 750);
  EXPECT_EQ(next.Point(1500, 750), kBlack);

  // A picture of another size, or still shown elsewhere, is not drawn on.
  QImage other = next.TakeImage();
  const QImage shown = other;
  QtSurface shared(3000, 1500, 96, 2, other);
  shared.FilledBox(0, 0, 3000, 1500);
  EXPECT_EQ(shown.pixel(10, 100), qRgb(0, 0, 0));  // the line stays where it was shown
  EXPECT_EQ(shown.pixel(10, 10), qRgb(255, 255, 255));
  QtSurface larger(6000, 1500, 96, 2, QImage(shown));
  EXPECT_EQ(larger.Image().size(), QSize(800, 200));
  EXPECT_FALSE(InkInRect(larger.Image(), larger.Image().rect()));
}

// A new page is blank in the background it was made with until a clear
// lays down the background then set, over every pixel.
TEST(QtSurface, ANewPageIsBlankUntilCleared) {
  auto made = [](double ratio = 1) {
    auto s = std::make_unique<QtSurface>(1500, 1500, 96, ratio);
    s->BackColor = kRed;
    return s;
  };
  auto drawn = made();
  drawn->Line(0, 750, 1500, 750);
  EXPECT_EQ(drawn->Point(750, 300), kWhite);
  EXPECT_EQ(drawn->Point(750, 750), kBlack);
  EXPECT_EQ(made()->Point(750, 300), kWhite);
  EXPECT_FALSE(InkInRect(made()->Image(), QRect(0, 0, 100, 100)));
  EXPECT_FALSE(InkInRect(made()->TakeImage(), QRect(0, 0, 100, 100)));
  for (double ratio : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(ratio);
    auto cleared = made(ratio);
    cleared->Cls();
    const QImage& image = cleared->Image();
    // The clear covers the page's units: all of it, unless a pixel is less
    // than a unit; any pixel beyond keeps the blank.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != qRgb(255, 0, 0))
          ASSERT_TRUE(ratio < 1 && image.pixel(x, y) == qRgb(255, 255, 255)) << x << "," << y;
  }
}

// Pages of megabytes live in memory of their own: blank at first to their
// last pixel, drawn on, handed on, and kept by whoever still shows them.
TEST(QtSurface, APageOfMegabytesLivesAsLongAsItIsShown) {
  QImage shown;
  {
    QtSurface page(12000, 17000, 96);  // 800 x 1134 pixels
    ASSERT_EQ(page.Image().size(), QSize(800, 1134));
    EXPECT_EQ(page.Point(11990, 16990), kWhite);
    EXPECT_FALSE(InkInRect(page.Image(), page.Image().rect()));
    page.Line(0, 16000, 12000, 16000);
    EXPECT_EQ(page.Point(6000, 16000), kBlack);
    QtSurface next(12000, 17000, 96, 1, page.TakeImage());
    next.Cls();
    next.ForeColor = kRed;
    next.FilledBox(0, 0, 12000, 1500);
    shown = next.Image();
    next.FilledBox(0, 15000, 12000, 17000);  // drawn on a copy: `shown` is shown elsewhere
  }
  EXPECT_EQ(shown.pixel(400, 50), qRgb(255, 0, 0));
  EXPECT_EQ(shown.pixel(400, 1100), qRgb(255, 255, 255));
  QImage changed = shown;
  changed.setPixel(0, 0, qRgb(0, 0, 255));
  EXPECT_EQ(shown.pixel(0, 0), qRgb(255, 0, 0));
}

// A printed page draws on itself up to its bound and no further: the rest
// goes into a picture laid over the page, so the writer never holds more
// of the page than the bound, however much the page draws. The next page
// starts on itself again.
TEST(QtSurface, APrintedPageDrawsUpToItsBoundThenIntoAPicture) {
  kextest::TempDir dir;
  const std::string pdf = dir / "bound.pdf";
  constexpr int64_t kBound = 4000;
  {
    QPdfWriter writer(QString::fromStdString(pdf));
    QtSurface s(&writer);
    s.SetPageDrawingBound(kBound, 100);
    bool pictured = false;
    int64_t most = 0;
    for (int i = 0; i < 2000; ++i) {
      s.CurrentX = 1440;
      s.CurrentY = 1440 + 240 * (i % 40);
      s.Print(i < 20 ? "Vector" + std::to_string(i) : "Pictured" + std::to_string(i));
      s.Line(1000, 1000, 2000, 1000 + i);
      most = std::max(most, s.PageDrawing());
      pictured = pictured || s.PageHasPicture();
    }
    EXPECT_LE(most, kBound);
    EXPECT_TRUE(pictured);
    s.NewPage();
    EXPECT_EQ(s.PageDrawing(), 0);
    EXPECT_FALSE(s.PageHasPicture());
    s.CurrentX = 1440;
    s.CurrentY = 1440;
    s.Print("Second");
    EXPECT_FALSE(s.PageHasPicture());
    s.EndDoc();
  }
  const std::string text = kextest::RunCommand("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find("Vector0"), std::string::npos) << text;
  EXPECT_NE(text.find("Second"), std::string::npos) << text;
  EXPECT_EQ(text.find("Pictured1999"), std::string::npos) << text;
  // One picture (with its mask), on page 1, at the picture's resolution.
  const std::string images = kextest::RunCommand("pdfimages -list '" + pdf + "'");
  EXPECT_NE(images.find("\n   1     0 image "), std::string::npos) << images;
  EXPECT_NE(images.find("\n   1     1 smask "), std::string::npos) << images;
  EXPECT_EQ(images.find("\n   1     2 "), std::string::npos) << images;
  EXPECT_EQ(images.find("\n   2 "), std::string::npos) << images;
}

TEST(QtSurface, PrintPutsTheCellTopAtCurrentY) {
  QtSurface s(6000, 3000, 96);
  s.Font.size = 12;
  s.CurrentX = 300;
  s.CurrentY = 600;
  const double w = s.TextWidth("HHHH"), h = s.TextHeight("HHHH");
  s.Print("HHHH");
  EXPECT_DOUBLE_EQ(s.CurrentX, 300 + w);
  EXPECT_DOUBLE_EQ(s.CurrentY, 600);
  const QImage& img = s.Image();
  const int left = 20, top = 40, right = static_cast<int>((300 + w) / 15),
            bottom = static_cast<int>((600 + h) / 15);
  EXPECT_TRUE(InkInRect(img, QRect(left, top, right - left, bottom - top)));
  EXPECT_FALSE(InkInRect(img, QRect(0, 0, img.width(), top)));
  EXPECT_FALSE(InkInRect(img, QRect(0, bottom + 1, img.width(), img.height())));
  EXPECT_FALSE(InkInRect(img, QRect(right + 2, 0, img.width(), img.height())));

  // Opaque text fills its cell with the back colour; blanks show it.
  s.FontTransparent = false;
  s.BackColor = kGreen;
  s.CurrentX = 300;
  s.CurrentY = 1800;
  s.Print("    ");
  EXPECT_EQ(s.Point(300 + s.TextWidth("  "), 1800 + h / 2), kGreen);
  s.FontTransparent = true;
  s.CurrentX = 300;
  s.CurrentY = 2400;
  s.Print("    ");
  EXPECT_EQ(s.Point(300 + s.TextWidth("  "), 2400 + h / 2), kWhite);
}

// A run is measured and then printed; whatever changed in between, the
// print advances by the width in the font it is printed in.
TEST(QtSurface, PrintAdvancesByTheWidthOfItsOwnFont) {
  struct Case {
    const char* name;
    void (*change)(QtSurface&);
    bool widens;
  } cases[] = {
      {"size", [](QtSurface& s) { s.Font.size = 24; }, true},
      {"bold", [](QtSurface& s) { s.Font.bold = true; }, true},
      {"face", [](QtSurface& s) { s.Font.name = "Courier New"; }, true},
      {"underline", [](QtSurface& s) { s.Font.underline = true; }, false},
      {"character set", [](QtSurface& s) { s.Font.charset = 204; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QtSurface s(12000, 3000, 96);
    s.Font.size = 10;
    const double before = s.TextWidth("Wide \xC6\xD9 text");
    c.change(s);
    const double after = s.TextWidth("Wide \xC6\xD9 text");
    EXPECT_EQ(after != before, c.widens);
    s.Font.size = 10;
    s.Font.bold = false;
    s.Font.name = "arial";
    s.Font.underline = false;
    s.Font.charset = 0;
    EXPECT_DOUBLE_EQ(s.TextWidth("Wide \xC6\xD9 text"), before);
    c.change(s);
    s.CurrentX = 100;
    s.Print("Wide \xC6\xD9 text");
    EXPECT_DOUBLE_EQ(s.CurrentX, 100 + after);
  }
}

// Letters stand on the font's baseline even when a face taller than the
// font's own draws some letters of the same run.
TEST(QtSurface, ALetterFromAnotherFaceKeepsTheBaseline) {
  auto inkRows = [](const char* text, int charset) {
    QtSurface s(12000, 3000, 96);
    s.Font.size = 60;
    s.Font.charset = charset;
    s.CurrentX = 150;
    s.CurrentY = 300;
    s.Print(text);
    // Only the columns of the leading "HH".
    std::vector<int> rows;
    const QImage& img = s.Image();
    for (int y = 0; y < img.height(); ++y)
      if (InkInRect(img, QRect(10, y, 100, 1))) rows.push_back(y);
    return rows;
  };
  const std::vector<int> latin = inkRows("HH", 0);
  ASSERT_FALSE(latin.empty());
  EXPECT_EQ(inkRows("HH \xF9\xEC\xE5\xED", 177), latin);  // Hebrew letters from a fallback face
}

// A text met again, in the same face or another, at another size or
// zoom, is drawn as it is where it stands alone: on the screen page and on
// paper, each line of the page alike to a page that draws that line only.
TEST(QtSurface, ATextPrintedAgainDrawsAsItDoesAlone) {
  struct Line {
    const char* what;
    double size;
    bool bold;
    const char* name;
    int charset;
    double zoom;  // paper only
  } lines[] = {
      {"first", 10, false, "arial", 0, 1},
      {"larger", 24, false, "arial", 0, 1},
      {"bold", 10, true, "arial", 0, 1},
      {"again", 10, false, "arial", 0, 1},
      {"another face", 10, false, "Courier New", 0, 1},
      {"another set", 10, false, "arial", 204, 1},
      {"zoomed", 10, false, "arial", 0, 1.5},
      {"back", 10, false, "arial", 0, 1},
  };
  const char* const text = "Repeated \xC6\xD9 text";
  // The zoom scales paper only: each line keeps its place on the sheet.
  auto print = [&](QtSurface& s, const Line& line, int row, double zoom) {
    s.SetOutputScale(zoom, zoom);
    s.Font.size = line.size;
    s.Font.bold = line.bold;
    s.Font.name = line.name;
    s.Font.charset = line.charset;
    s.CurrentX = 300;
    s.CurrentY = (300 + 800 * row) / zoom;
    s.Print(text);
  };
  // Lines stand apart, so the page is the darkest of the pages of its lines.
  auto darkest = [](QImage a, const QImage& b) {
    if (a.isNull()) return b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) a.setPixel(x, y, std::min(a.pixel(x, y), b.pixel(x, y)));
    return a;
  };
  const int rows = static_cast<int>(std::size(lines));
  {
    SCOPED_TRACE("screen page");
    QtSurface together(6000, 800 * (rows + 1), 96);
    QImage alone;
    for (int row = 0; row < rows; ++row) {
      print(together, lines[row], row, 1);
      QtSurface one(6000, 800 * (rows + 1), 96);
      print(one, lines[row], row, 1);
      alone = darkest(alone, one.Image());
    }
    EXPECT_EQ(together.Image().convertToFormat(QImage::Format_RGB32), alone);
  }
  SCOPED_TRACE("paper");
  kextest::TempDir dir;
  auto page = [&](const std::string& name, int from, int to) {
    const std::string file = dir / name;
    {
      QPdfWriter writer(QString::fromStdString(file));
      writer.setResolution(600);
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      QtSurface s(&writer);
      for (int row = from; row < to; ++row) print(s, lines[row], row, lines[row].zoom);
      s.EndDoc();
    }
    return kextest::PdfFirstPage(file, 150);
  };
  const QImage together = page("together.pdf", 0, rows);
  ASSERT_FALSE(together.isNull()) << "pdftoppm draws no page";
  QImage alone;
  for (int row = 0; row < rows; ++row) alone = darkest(alone, page("line.pdf", row, row + 1));
  EXPECT_EQ(together.convertToFormat(QImage::Format_RGB32), alone);
}

// Each letter stands on a whole dot of the window's, at whatever fraction
// of a dot its line begins; paper stands it on the same dot, marks placed
// below their letters too (a Hebrew point after a blank), so a box laid
// over a line's foot covers on paper what it covers in the window.
TEST(QtSurface, PaperStandsLettersOnTheWindowsDots) {
  const char* const text = "Mx \xC1\xE2\xE3 H";
  constexpr double kBand = 900;
  auto print = [&](QtSurface& s) {
    s.Font.name = "Tahoma";
    s.Font.size = 22;
    s.Font.charset = 177;
    for (int row = 0; row < 15; ++row) {
      s.CurrentX = 300;
      s.CurrentY = kBand * row + row;  // each a twip further into its dot
      s.Print(text);
    }
  };
  // Rows of each band that hold ink.
  auto rows = [&](const QImage& page) {
    std::vector<std::vector<int>> bands(15);
    for (int y = 0; y < std::min(page.height(), static_cast<int>(15 * kBand / 15)); ++y)
      if (InkInRect(page, QRect(0, y, 400, 1))) bands[static_cast<size_t>(y * 15 / kBand)].push_back(y);
    return bands;
  };
  QtSurface window(6000, 15 * kBand, 96);
  print(window);
  kextest::TempDir dir;
  const std::string file = dir / "dots.pdf";
  {
    QPdfWriter writer(QString::fromStdString(file));
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QtSurface s(&writer);
    print(s);
    s.EndDoc();
  }
  const QImage paper = kextest::PdfFirstPage(file, 96);
  ASSERT_FALSE(paper.isNull()) << "pdftoppm draws no page";
  const auto shown = rows(window.Image()), printed = rows(paper);
  for (size_t band = 0; band < shown.size(); ++band) {
    ASSERT_FALSE(shown[band].empty()) << band;
    EXPECT_EQ(printed[band], shown[band]) << "a line begun " << band << " twips into a dot";
  }
}

TEST(QtSurface, TurnedTextRunsUpwards) {
  QtSurface s(3000, 3000, 96);
  s.Font.size = 14;
  s.FontAngle = 90;
  s.CurrentX = 1500;
  s.CurrentY = 2400;
  s.Print("HHHHHH");
  // Turned counter-clockwise about its start: the text stands above and to
  // the right of the start point, never below it.
  EXPECT_TRUE(InkInRect(s.Image(), QRect(100, 60, 30, 100)));
  EXPECT_FALSE(InkInRect(s.Image(), QRect(0, 162, 200, 38)));
  EXPECT_FALSE(InkInRect(s.Image(), QRect(0, 0, 95, 200)));
}

TEST(QtSurface, OutrageousCoordinatesAreClipped) {
  QtSurface s(3000, 3000, 96);
  s.Line(-1e300, 1500, 1e300, 1500);
  EXPECT_EQ(s.Point(1500, 1500), kBlack);
  s.FilledBox(-1e200, 2000, 1e200, 2200, kRed);
  EXPECT_EQ(s.Point(1500, 2100), kRed);
  s.Line(NAN, 0, 100, INFINITY);
  s.Circle(1500, 1500, 1e300);
  s.CurrentX = 1e300;
  s.Print("x");
  EXPECT_TRUE(s.PaintPicture("/nonexistent", 0, 0, 1, 1) == false);
}

class PictureFiles : public ::testing::Test {
 protected:
  // A 30 x 15 picture, red on the left half, blue on the right.
  std::string Write(const std::string& name, const char* format, int dpi) {
    QImage img(30, 15, QImage::Format_RGB32);
    img.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 15; ++y)
      for (int x = 15; x < 30; ++x) img.setPixel(x, y, qRgb(0, 0, 255));
    if (dpi > 0) {
      img.setDotsPerMeterX(qRound(dpi / 0.0254));
      img.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
    std::string path = dir / name;
    EXPECT_TRUE(img.save(QString::fromStdString(path), format));
    return path;
  }
  kextest::TempDir dir;
};

TEST_F(PictureFiles, NaturalSizeAndDrawing) {
  struct Case {
    std::string name;
    const char* format;
    int dpi;
    double width, height;
  };
  const Case cases[] = {
      {"a.png", "PNG", 96, 450, 225},
      {"b.png", "PNG", 192, 225, 112.5},
      {"c.bmp", "BMP", 96, 450, 225},
      {"d.jpg", "JPEG", 96, 450, 225},
      {"misnamed.bmp", "PNG", 96, 450, 225},  // the content decides
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.name, c.format, c.dpi);
    QtSurface s(3000, 1500, 96);
    auto size = s.PictureSize(path);
    ASSERT_TRUE(size) << c.name;
    EXPECT_NEAR(size->first, c.width, 1) << c.name;
    EXPECT_NEAR(size->second, c.height, 1) << c.name;
    // Stretched to 180 x 80 px: red on pixels 10 to 99, blue on 100 to 189.
    ASSERT_TRUE(s.PaintPicture(path, 150, 150, 2700, 1200)) << c.name;
    if (std::string(c.format) != "JPEG") {
      EXPECT_EQ(s.Point(300, 750), kRed) << c.name;
      EXPECT_EQ(s.Point(2700, 750), kBlue) << c.name;
    }
    EXPECT_EQ(s.Point(100, 100), kWhite) << c.name;
  }
}

TEST_F(PictureFiles, GifIsRead) {
  // One red pixel; Qt writes no GIF, so the bytes are spelled out.
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
      35);
  kextest::WriteFile(dir / "dot.gif", gif);
  QtSurface s(1500, 1500, 96);
  EXPECT_EQ(s.PictureSize(dir / "dot.gif"), std::make_pair(15.0, 15.0));
  ASSERT_TRUE(s.PaintPicture(dir / "dot.gif", 150, 150, 600, 600));
  EXPECT_EQ(s.Point(450, 450), kRed);
}

TEST_F(PictureFiles, MirroredWhenTheSizeIsNegative) {
  const std::string path = Write("m.png", "PNG", 96);
  QtSurface s(3000, 1500, 96);
  // Reaches left from x: pixels 10 to 109, blue half first.
  ASSERT_TRUE(s.PaintPicture(path, 1650, 150, -1500, 750));
  EXPECT_EQ(s.Point(300, 500), kBlue);
  EXPECT_EQ(s.Point(1500, 500), kRed);
}

TEST_F(PictureFiles, UnreadableFilesAreRefused) {
  kextest::WriteFile(dir / "text.png", "not a picture at all");
  kextest::WriteFile(dir / "empty.bmp", "");
  const std::string tiff = Write("pic.tif", "TIFF", 96);
  for (const std::string& path : {dir / "missing.png", dir / "text.png", dir / "empty.bmp", tiff,
                                  dir.path()}) {
    QtSurface s(1500, 1500, 96);
    EXPECT_FALSE(s.PictureSize(path)) << path;
    EXPECT_FALSE(s.PaintPicture(path, 0, 0, 1000, 1000)) << path;
    EXPECT_EQ(s.Point(500, 500), kWhite) << path;
  }
}

TEST_F(PictureFiles, AChangedFileIsReadAgain) {
  const std::string path = Write("x.png", "PNG", 96);
  QtSurface s(3000, 1500, 96);
  ASSERT_TRUE(s.PictureSize(path));
  QImage bigger(60, 30, QImage::Format_RGB32);
  bigger.fill(Qt::green);
  ASSERT_TRUE(bigger.save(QString::fromStdString(path), "PNG"));
  auto size = s.PictureSize(path);
  ASSERT_TRUE(size);
  EXPECT_NEAR(size->first, 900, 1);
}

int CountPages(const std::string& pdf) {
  static const QRegularExpression page("/Type\\s*/Page[^s]");
  return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

TEST(QtSurface, PdfPagesThroughTheWriter) {
  kextest::TempDir dir;
  const std::string file = dir / "out.pdf";
  {
    QPdfWriter writer(QString::fromStdString(file));
    writer.setResolution(600);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QtSurface s(&writer);
    EXPECT_DOUBLE_EQ(s.DpiX(), 600);
    EXPECT_NEAR(s.ScaleWidth(), 11906, 10);  // A4 in twips
    EXPECT_NEAR(s.ScaleHeight(), 16838, 10);
    EXPECT_EQ(s.Point(100, 100), -1);  // printers cannot be read back
    s.Font.size = 10;
    s.CurrentX = 1440;
    s.CurrentY = 1440;
    s.Print("First page");
    s.Line(1440, 2000, 5000, 2000);
    s.FilledBox(1440, 2500, 3000, 3000, kRed);
    s.NewPage();
    EXPECT_DOUBLE_EQ(s.CurrentX, 0);
    EXPECT_DOUBLE_EQ(s.CurrentY, 0);
    s.Print("Second page");
    s.EndDoc();
    const std::string pdf = kextest::ReadFile(file);
    ASSERT_GT(pdf.size(), 500u);
    EXPECT_EQ(pdf.substr(0, 4), "%PDF");
    EXPECT_EQ(CountPages(pdf), 2);
    // The document is finished: later drawing does not reopen it.
    s.Print("too late");
    s.NewPage();
    EXPECT_EQ(kextest::ReadFile(file), pdf);
  }
}

TEST(QtSurface, PrinterAtItsOwnResolution) {
  kextest::TempDir dir;
  const std::string file = dir / "printer.pdf";
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QtSurface s(&printer);
    EXPECT_DOUBLE_EQ(s.DpiY(), 300);
    EXPECT_NEAR(s.ScaleWidth(), 12240, 10);  // 8.5 inches
    s.Font.size = 10;
    // A font measures the same in twips on the printer as on the screen page.
    QtSurface screen(1440, 1440, 96);
    screen.Font.size = 10;
    EXPECT_NEAR(s.TextWidth("Printed text") / screen.TextWidth("Printed text"), 1.0, 0.06);
    s.Print("Printed text");
    s.Circle(3000, 3000, 500);
    s.EndDoc();
  }
  EXPECT_EQ(CountPages(kextest::ReadFile(file)), 1);
}

TEST(QtSurface, NothingDrawnStartsNoDocument) {
  kextest::TempDir dir;
  const std::string file = dir / "none.pdf";
  {
    QPdfWriter writer(QString::fromStdString(file));
    QtSurface s(&writer);
    s.Font.size = 12;
    EXPECT_GT(s.TextWidth("abc"), 0);  // measuring needs no job
    s.EndDoc();
  }
  EXPECT_EQ(kextest::ReadFile(file).find("/Type /Page "), std::string::npos);
}

// The golden picture: text in two faces and colours, a line, a box, a filled
// box and a circle. Rendering varies a little between font versions, so the
// comparison allows small differences.
TEST(QtSurface, GoldenBasicPicture) {
  QtSurface s(4800, 2400, 96);
  s.Font.name = "arial";
  s.Font.size = 12;
  s.Font.bold = true;
  s.CurrentX = 150;
  s.CurrentY = 150;
  s.Print("Quarterly report");
  s.Font = SurfaceFont{};
  s.Font.name = "times new roman";
  s.Font.size = 10;
  s.Font.italic = true;
  s.ForeColor = kRed;
  s.CurrentX = 150;
  s.CurrentY = 600;
  s.Print("Total: 1.234,56 \x80");
  s.Font.italic = false;
  s.Font.underline = true;
  s.ForeColor = kBlue;
  s.FontTransparent = false;
  s.BackColor = 0xC0FFFF;
  s.Print(" due");
  s.FontTransparent = true;
  s.ForeColor = kBlack;
  s.Line(150, 1050, 4650, 1050);
  s.DrawWidth = 3;
  s.Box(150, 1350, 1650, 2250, kGreen);
  s.DrawWidth = 1;
  s.FilledBox(1950, 1350, 3150, 2250, 0x00A0FF);
  s.Circle(3900, 1800, 450, kBlue);

  EXPECT_TRUE(kextest::MatchesGolden(s.Image(), "surface-basic.png"));
}

}  // namespace
}  // namespace kex
