// The Qt application these tests need is registered once for the program,
// in QtSurfaceTest.cpp.
#include "platform/qt/QtChartRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <limits>

#include "platform/qt/QtSurface.h"
#include "support/TestSupport.h"

namespace kex {
namespace {

constexpr int32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

int Count(const QImage& image, int32_t colour) {
  const QRgb want = qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == want) ++n;
  return n;
}

ChartSeries Series(std::vector<double> values, int32_t colour, ChartType type = ChartType::Bar) {
  ChartSeries s;
  s.Values = values;
  for (double v : values) {
    char label[400];
    std::snprintf(label, sizeof label, "%.0f", v);  // also the values no int holds
    s.Labels.push_back(label);
  }
  s.Colour = colour;
  s.Type = type;
  return s;
}

ChartSpec Chart(ChartType type, std::vector<ChartSeries> series) {
  ChartSpec c;
  c.Type = type;
  c.Width = 2880;
  c.Height = 1440;
  c.Title = "Sales \xe9t\xe9";  // Windows-1252 text
  c.Categories = {"Jan", "Feb", "Mar"};
  c.Series = std::move(series);
  return c;
}

QImage Render(const ChartSpec& chart, const std::string& file) {
  QtChartRenderer renderer;
  EXPECT_TRUE(renderer.RenderChart(chart, file));
  QImageReader reader(QString::fromStdString(file));
  EXPECT_EQ(reader.format(), "bmp");
  return reader.read();
}

TEST(QtChartRenderer, BarLineAndPieChartsAreWrittenAsBmpPictures) {
  kextest::TempDir dir;
  {
    const QImage bars = Render(Chart(ChartType::Bar, {Series({1, 3, 2}, kRed)}), dir / "bars.bmp");
    // 2 x 1 inches at the chart resolution.
    EXPECT_EQ(bars.width(), 384);
    EXPECT_EQ(bars.height(), 192);
    EXPECT_EQ(bars.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_GT(Count(bars, kRed), 1000);
  }
  {
    // Series of one chart may mix bars and a line.
    const QImage mixed = Render(Chart(ChartType::Bar, {Series({1, 3, 2}, kRed), Series({2, 2, 3}, kBlue,
                                                                                      ChartType::Line)}),
                                dir / "mixed.bmp");
    EXPECT_GT(Count(mixed, kRed), 500);
    EXPECT_GT(Count(mixed, kBlue), 100);
  }
  {
    ChartSpec pie = Chart(ChartType::Pie, {Series({1, 3}, kBlue)});
    pie.PieColours = {kRed, kGreen};
    pie.Background = 0xC0C0C0;
    const QImage slices = Render(pie, dir / "pie.bmp");
    const double red = Count(slices, kRed), green = Count(slices, kGreen);
    EXPECT_GT(red, 500);
    // The slices share the circle as the values do.
    EXPECT_NEAR(green / red, 3.0, 0.3);
    EXPECT_EQ(Count(slices, kBlue), 0);
    EXPECT_EQ(slices.pixel(0, 0), qRgb(192, 192, 192));
  }
}

TEST(QtChartRenderer, ThePageDrawsTheChartAtItsSize) {
  kextest::TempDir dir;
  ChartSpec chart = Chart(ChartType::Bar, {Series({5, 5, 5}, kRed)});
  chart.Width = 4320;
  chart.Height = 2880;
  Render(chart, dir / "c.bmp");
  QtSurface page(6000, 4000);
  const auto size = page.PictureSize(dir / "c.bmp");
  ASSERT_TRUE(size.has_value());
  EXPECT_NEAR(size->first, 4320, 8);
  EXPECT_NEAR(size->second, 2880, 8);
  EXPECT_TRUE(page.PaintPicture(dir / "c.bmp", 0, 0, 4320, 2880));
  EXPECT_GT(Count(page.Image(), kRed), 100);
}

TEST(QtChartRenderer, PaintedStraightIntoARectangleOfAnotherDevice) {
  QImage page(400, 300, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    PaintChart(painter, Chart(ChartType::Bar, {Series({1, 2}, kRed)}), QRectF(100, 50, 200, 100));
  }
  int outside = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (!QRect(100, 50, 200, 100).contains(x, y) && page.pixel(x, y) != qRgb(255, 255, 255)) ++outside;
  EXPECT_EQ(outside, 0);
  EXPECT_GT(Count(page, kRed), 200);
}

TEST(QtChartRenderer, ARedrawReplacesThePictureAndAFolderThatCannotTakeItFails) {
  kextest::TempDir dir;
  ChartSpec chart = Chart(ChartType::Bar, {Series({1}, kRed)});
  Render(chart, dir / "c.bmp");
  chart.Width = 1440;
  EXPECT_EQ(Render(chart, dir / "c.bmp").width(), 192);
  QtChartRenderer renderer;
  EXPECT_FALSE(renderer.RenderChart(chart, dir / "missing/c.bmp"));
  EXPECT_FALSE(kextest::Exists(dir / "missing"));
}

// Pixels where the blue of `image` stands out: text drawn in blue.
int BlueInk(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qBlue(p) - qRed(p) > 80) ++n;
    }
  return n;
}

TEST(QtChartRenderer, TheLegendShowsItsNamesWhole) {
  // Beside charts with room for it, and under one too narrow to give it.
  const struct {
    ChartType type;
    double width, height;
  } cases[] = {{ChartType::Bar, 4320, 1440}, {ChartType::Pie, 2500, 1500}, {ChartType::Bar, 1800, 1440}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.width);
    ChartSpec c = Chart(k.type, {Series({1, 3}, kRed), Series({2, 2}, kGreen)});
    c.Title.clear();
    c.Categories = {"2024", "2025"};
    c.PieColours = {kRed, kGreen};
    c.ShowAxis = false;
    c.Width = k.width;
    c.Height = k.height;
    c.Series[0].Name = "2024";
    c.Series[1].Name = "2025";
    c.LayoutFont.Size = 12;
    c.LayoutFont.Colour = kBlue;
    const QImage chart = DrawChart(c);
    QImage names(chart.size(), QImage::Format_RGB32);
    names.setDotsPerMeterX(chart.dotsPerMeterX());
    names.setDotsPerMeterY(chart.dotsPerMeterY());
    names.fill(Qt::white);
    {
      QPainter p(&names);
      QFont font(QString::fromStdString(c.LayoutFont.Name));
      font.setPointSizeF(c.LayoutFont.Size);
      p.setFont(font);
      p.setPen(Qt::blue);
      p.drawText(QPointF(4, names.height() / 3.0), "2024");
      p.drawText(QPointF(4, names.height() * 2 / 3.0), "2025");
    }
    EXPECT_GT(BlueInk(chart), 0.9 * BlueInk(names));
    EXPECT_GT(Count(chart, kRed), 500);
  }
}

TEST(QtChartRenderer, OddChartsStillGiveAPicture) {
  const double huge = std::numeric_limits<double>::max();
  ChartSpec empty = Chart(ChartType::Bar, {});
  empty.Categories.clear();
  ChartSpec extremes = Chart(ChartType::Line, {Series({huge, -huge, 0, std::nan("")}, kRed, ChartType::Line)});
  ChartSpec flat = Chart(ChartType::Bar, {Series({0, 0}, kRed), Series({}, kBlue)});
  ChartSpec noPie = Chart(ChartType::Pie, {Series({-1, 0}, kRed)});
  ChartSpec tiny = Chart(ChartType::Bar, {Series({1, 2}, kRed)});
  tiny.Width = 1;
  tiny.Height = 0;
  ChartSpec many = Chart(ChartType::Bar, {Series(std::vector<double>(500, 1e-300), kRed)});
  many.ShowAxisBackground = true;
  many.TitleFont.Size = 0;
  kextest::TempDir dir;
  int n = 0;
  for (const ChartSpec* c : {&empty, &extremes, &flat, &noPie, &tiny, &many}) {
    const QImage image = Render(*c, dir / ("odd" + std::to_string(n++) + ".bmp"));
    EXPECT_FALSE(image.isNull()) << n;
  }
}

}  // namespace
}  // namespace kex
