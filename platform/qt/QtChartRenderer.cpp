/*
 * Draws bar, line and pie charts with QPainter, into a picture of its own or onto a painter the
 * caller has begun. DrawChart sizes a picture from twips and hands it to PaintChart, which clips
 * to the target and runs a ChartPainter over it; RenderChart writes that picture to a file. The
 * painter works from the outside in: title and legend each cut a strip off the area and pass on
 * the rest, and the pie or the axes chart fills what remains.
 */
#include "platform/qt/QtChartRenderer.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/qt/Encoding.h"
#include "platform/qt/QtFiles.h"
#include "platform/qt/QtSurface.h"

namespace kex {

namespace {

constexpr double kTwipsPerInch = 1440;
// A side of a chart picture never exceeds this many pixels.
constexpr int kMaxChartPixels = 4096;
// Values further from 0 are drawn at this distance, so the scale stays finite.
constexpr double kMaxDrawnValue = 1e150;
// The scale never has more marks than this.
constexpr int kMaxScaleMarks = 50;
// Bars take this share of their category's width.
constexpr double kBarShare = 0.8;
// The legend never takes more than this share of the chart's width beside
// it; under it, where it goes when its names would be cut beside it, this
// share of its height.
constexpr double kMaxLegendShare = 0.4;
constexpr double kMaxLegendUnderShare = 0.6;
// Pixels a legend name may exceed the room measured for it.
constexpr double kLegendSlack = 0.5;

// Red is in the lowest byte, then green, then blue: 0x0000FF is pure red. Higher bits are ignored.
QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// NaN and both infinities become 0, so they cannot spoil the sums and the scale.
double Clamp(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kMaxDrawnValue, kMaxDrawnValue);
}

// The first test is written as a negation so that NaN, which fails the comparison, gives 1 as
// well. The upper bound is applied before the cast, as an int cannot hold every double.
int Pixels(double twips) {
  const double px = std::round(twips / kTwipsPerInch * kChartDpi);
  if (!(px >= 1)) return 1;
  return px > kMaxChartPixels ? kMaxChartPixels : static_cast<int>(px);
}

// A step of 1, 2 or 5 times a power of ten giving about five marks.
double NiceStep(double range) {
  // A range of 18 gives raw 3.6, magnitude 1 and a step of 5; a range of 37 gives raw 7.4 and a
  // step of 10. The range must be above 0 for the logarithm to be finite.
  const double raw = range / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  const double f = raw / magnitude;
  const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return nice * magnitude;
}

class ChartPainter {
 public:
  // Keeps references to the chart and the painter, so both must outlive this object. The render
  // hints stay set on the painter until PaintChart restores it.
  ChartPainter(const ChartSpec& c, QPainter& painter, const QRectF& frame)
      : c_(c), p_(painter), device_(painter.device()), frame_(frame) {
    p_.setRenderHint(QPainter::Antialiasing);
    p_.setRenderHint(QPainter::TextAntialiasing);
    // A frame of 400 by 300 gets a margin of 12.
    margin_ = std::max(2.0, std::min(frame.width(), frame.height()) * 0.04);
  }

  void Draw() {
    p_.fillRect(frame_, ToQColor(c_.Background));
    const QRectF area = frame_.adjusted(margin_, margin_, -margin_, -margin_);
    DrawInside(area);
  }

 private:
  void DrawInside(QRectF area) {
    if (area.width() < 2 || area.height() < 2) return;
    if (!c_.Title.empty()) area = DrawTitle(area);
    if (c_.ShowSeriesTitles) area = DrawLegend(area);
    // Tested again because the title and the legend may have left too little to draw in.
    if (area.width() < 2 || area.height() < 2) return;
    if (c_.Type == ChartType::Pie) {
      DrawPie(area);
    } else {
      DrawAxesChart(area);
    }
  }

  // A size of 0 or less falls back to 8 points, as Qt accepts only positive point sizes.
  QFont Font(const ChartFont& f) const {
    QFont font(FromCp1252(f.Name));
    font.setPointSizeF(f.Size > 0 ? f.Size : 8);
    font.setBold(f.Bold);
    return font;
  }
  // Measured for the device painted on, so widths and heights match the text as drawn there,
  // whatever its resolution.
  QFontMetricsF Metrics(const QFont& font) const { return QFontMetricsF(font, device_); }

  QRectF DrawTitle(QRectF area) {
    const QFont font = Font(c_.TitleFont);
    const QFontMetricsF fm = Metrics(font);
    const QString title = fm.elidedText(FromCp1252(c_.Title), Qt::ElideRight, area.width());
    p_.setFont(font);
    p_.setPen(ToQColor(c_.TitleFont.Colour));
    p_.drawText(QRectF(area.left(), area.top(), area.width(), fm.height()),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, title);
    area.setTop(area.top() + fm.height() + margin_ / 2);
    return area;
  }

  struct LegendEntry {
    QString text;
    int32_t colour;
  };

  // A pie has an entry for each value of its first series, other charts one for each series.
  // Whatever lacks a name shows its number, counted from 1.
  std::vector<LegendEntry> LegendEntries() const {
    std::vector<LegendEntry> entries;
    if (c_.Type == ChartType::Pie) {
      if (c_.Series.empty()) return entries;
      const size_t n = c_.Series[0].Values.size();
      for (size_t i = 0; i < n; ++i) {
        entries.push_back({i < c_.Categories.size() ? FromCp1252(c_.Categories[i]) : QString::number(i + 1),
                           PieColour(i)});
      }
    } else {
      for (size_t i = 0; i < c_.Series.size(); ++i) {
        const ChartSeries& s = c_.Series[i];
        entries.push_back({s.Name.empty() ? QString::number(i + 1) : FromCp1252(s.Name), s.Colour});
      }
    }
    return entries;
  }

  // The widest name decides the place: in an area 500 wide, entries of up to 200 go beside the
  // chart, wider ones in rows under it. Returns the area left for the chart.
  QRectF DrawLegend(QRectF area) {
    const std::vector<LegendEntry> entries = LegendEntries();
    if (entries.empty()) return area;
    const QFont font = Font(c_.LayoutFont);
    const QFontMetricsF fm = Metrics(font);
    const double swatch = fm.height() * 0.7, gap = fm.height() * 0.4;
    double textWidth = 0;
    for (const LegendEntry& e : entries) textWidth = std::max(textWidth, fm.horizontalAdvance(e.text));
    p_.setFont(font);
    // An entry at `left`, `top`, its name cut only where `right` leaves no room.
    auto entry = [&](const LegendEntry& e, double left, double top, double right) {
      p_.fillRect(QRectF(left, top + (fm.height() - swatch) / 2, swatch, swatch), ToQColor(e.colour));
      p_.setPen(ToQColor(c_.LayoutFont.Colour));
      const double textLeft = left + swatch + gap, room = right - textLeft;
      // The room was measured for the name: a rounding hair short of it
      // must not cut it.
      const bool fits = fm.horizontalAdvance(e.text) <= room + kLegendSlack;
      p_.drawText(QRectF(textLeft, top, fits ? room + kLegendSlack : room, fm.height()),
                  Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                  fits ? e.text : fm.elidedText(e.text, Qt::ElideRight, room));
    };
    const double width = swatch + gap + textWidth;
    if (width <= area.width() * kMaxLegendShare) {
      const double left = area.right() - width;
      double top = area.top();
      for (const LegendEntry& e : entries) {
        // Entries that would pass the bottom are left out, so none is cut through.
        if (top + fm.height() > area.bottom()) break;
        entry(e, left, top, area.right());
        top += fm.height();
      }
      area.setRight(left - margin_ / 2);
      return area;
    }
    // Too wide for the side of the chart: the names run in rows under it,
    // where they have the whole width.
    struct Placed {
      // Points into `entries`, which must stay unchanged until the rows are drawn.
      const LegendEntry* e;
      double left, width;
      int row;
    };
    std::vector<Placed> placed;
    const double spacing = 2 * gap;
    double x = 0;
    int row = 0;
    for (const LegendEntry& e : entries) {
      // Held to the full width, so an over-long name gets a row to itself and is cut there.
      const double w = std::min(swatch + gap + fm.horizontalAdvance(e.text), area.width());
      // The first entry of a row stays there however wide it is. With a width of 300, a spacing of
      // 10 and entries of 140, 140 and 50, the second ends at 290 and the third would end at 350,
      // so it opens the next row.
      if (x > 0 && x + w > area.width()) {
        ++row;
        x = 0;
      }
      placed.push_back({&e, x, w, row});
      x += w + spacing;
    }
    // Whole rows only: a height of 200 and text 18 high allow 6 rows (120 / 18), and later ones
    // are dropped. If not even one fits, there is no legend and the area stays as it was.
    const int rows = std::min(row + 1, static_cast<int>(area.height() * kMaxLegendUnderShare / fm.height()));
    if (rows < 1) return area;
    const double top = area.bottom() - rows * fm.height();
    for (const Placed& at : placed)
      if (at.row < rows) entry(*at.e, area.left() + at.left, top + at.row * fm.height(), area.left() + at.left + at.width);
    area.setBottom(top - margin_ / 2);
    return area;
  }

  // Colours start over when there are more slices than colours: of three, index 4 takes index 1.
  // With none set, the slices share the first series' colour.
  int32_t PieColour(size_t i) const {
    if (c_.PieColours.empty()) return c_.Series.empty() ? 0 : c_.Series[0].Colour;
    return c_.PieColours[i % c_.PieColours.size()];
  }

  // The label is centred across the point; `above` puts the bottom of its box there, otherwise the
  // top.
  void DrawValueLabel(const QString& text, QPointF at, bool above) {
    const QFont font = Font(c_.ValuesFont);
    const QFontMetricsF fm = Metrics(font);
    p_.setFont(font);
    p_.setPen(ToQColor(c_.ValuesFont.Colour));
    const double w = fm.horizontalAdvance(text) + 2, h = fm.height();
    const QRectF box(at.x() - w / 2, above ? at.y() - h : at.y(), w, h);
    p_.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
  }

  // Only the first series is drawn. Negative values count as 0 in the total and in both loops, so
  // the slices together make one full turn.
  void DrawPie(const QRectF& area) {
    if (c_.Series.empty()) return;
    const ChartSeries& s = c_.Series[0];
    double total = 0;
    for (double v : s.Values) total += std::max(0.0, Clamp(v));
    if (!(total > 0) || !std::isfinite(total)) return;
    const double d = std::min(area.width(), area.height()) * 0.9;
    const QRectF circle(area.center().x() - d / 2, area.center().y() - d / 2, d, d);
    // An outline in the background colour parts neighbouring slices.
    p_.setPen(QPen(ToQColor(c_.Background), 1));
    // The sum of the slices already drawn. For values 1 and 3, the first starts at 90 degrees and
    // spans -90, the second starts at 0 and spans -270.
    double done = 0;
    for (size_t i = 0; i < s.Values.size(); ++i) {
      const double v = std::max(0.0, Clamp(s.Values[i]));
      if (v == 0) continue;
      // From twelve o'clock, clockwise; Qt counts sixteenths of a degree
      // counter-clockwise from three o'clock.
      const double start = 90 - done / total * 360, span = -v / total * 360;
      p_.setBrush(ToQColor(PieColour(i)));
      p_.drawPie(circle, static_cast<int>(std::lround(start * 16)),
                 static_cast<int>(std::lround(span * 16)));
      done += v;
    }
    p_.setBrush(Qt::NoBrush);
    if (!s.ShowValues) return;
    // Labels come in a second pass, so no later slice covers one. DrawValueLabel sets its box
    // above the point, so moving the point down by half a text height centres the label on it.
    const double half = Metrics(Font(c_.ValuesFont)).height() / 2;
    done = 0;
    for (size_t i = 0; i < s.Values.size() && i < s.Labels.size(); ++i) {
      const double v = std::max(0.0, Clamp(s.Values[i]));
      if (v == 0) continue;
      // Halfway along the slice, a third of the diameter out.
      const double middle = (90 - (done + v / 2) / total * 360) * std::numbers::pi / 180;
      // The sine is subtracted because y grows downwards in Qt.
      const QPointF at(circle.center().x() + std::cos(middle) * d / 3,
                       circle.center().y() - std::sin(middle) * d / 3 + half);
      DrawValueLabel(FromCp1252(s.Labels[i]), at, true);
      done += v;
    }
  }

  // The order matters: the values give the scale, the width of the scale's texts gives the plot,
  // and the plot places everything else. Drawing then goes from back to front.
  void DrawAxesChart(const QRectF& area) {
    size_t count = c_.Categories.size();
    // Starting both at 0 keeps 0 on the scale, where bars begin and the horizontal axis lies.
    double low = 0, high = 0;
    size_t bars = 0;
    for (const ChartSeries& s : c_.Series) {
      // The longest series or the category list, whichever is longer, sets the number of groups.
      count = std::max(count, s.Values.size());
      for (double v : s.Values) {
        low = std::min(low, Clamp(v));
        high = std::max(high, Clamp(v));
      }
      if (s.Type == ChartType::Bar) ++bars;
    }
    if (count == 0) return;
    // Only when every value counts as 0; y would otherwise divide by 0.
    if (high == low) high = low + 1;
    const double step = NiceStep(high - low);
    if (!(step > 0) || !std::isfinite(step)) return;
    // Widened to whole steps: values from -3 to 37 give a step of 10 and a scale from -10 to 40,
    // with marks 5.
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    const int marks = static_cast<int>(std::min<double>(std::lround((high - low) / step), kMaxScaleMarks));

    const QFont layoutFont = Font(c_.LayoutFont);
    const QFontMetricsF fm = Metrics(layoutFont);
    double scaleWidth = 0;
    if (c_.ShowAxis) {
      for (int i = 0; i <= marks; ++i)
        scaleWidth = std::max(scaleWidth, fm.horizontalAdvance(QString::number(low + i * step, 'g', 12)));
      scaleWidth += fm.height() * 0.4;
    }
    const double valuesRoom = Metrics(Font(c_.ValuesFont)).height();
    const QRectF plot(area.left() + scaleWidth, area.top() + valuesRoom / 2, area.width() - scaleWidth,
                      area.height() - fm.height() * 1.2 - valuesRoom / 2);
    if (plot.width() < 2 || plot.height() < 2) return;
    // Puts `low` on the plot's bottom edge and `high` on its top. It clamps the value itself, so
    // raw values may be passed.
    auto y = [&](double v) { return plot.bottom() - (Clamp(v) - low) / (high - low) * plot.height(); };

    if (c_.ShowAxisBackground) {
      p_.fillRect(plot, ToQColor(c_.AxisBackground));
      p_.setPen(QPen(ToQColor(c_.AxisBackground).darker(130), 1));
      for (int i = 1; i <= marks; ++i) {
        const double at = y(low + i * step);
        p_.drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
      }
    }

    const double group = plot.width() / static_cast<double>(count);
    // Bar series stand side by side in a group. With a group 100 wide and two of them, each bar is
    // 40 wide and the first begins 10 in.
    const double barWidth = bars ? group * kBarShare / static_cast<double>(bars) : 0;
    // Left edge of bar `bar` (of the bar series) in category i.
    auto barLeft = [&](size_t i, double bar) {
      return plot.left() + static_cast<double>(i) * group + group * (1 - kBarShare) / 2 + bar * barWidth;
    };
    auto middle = [&](size_t i) { return plot.left() + (static_cast<double>(i) + 0.5) * group; };
    size_t bar = 0;
    for (const ChartSeries& s : c_.Series) {
      const QColor colour = ToQColor(s.Colour);
      if (s.Type == ChartType::Bar) {
        for (size_t i = 0; i < s.Values.size(); ++i) {
          const double left = barLeft(i, static_cast<double>(bar));
          // One end is at 0 whatever the sign, so negative values hang below the zero line and the
          // height is not negative.
          const double top = y(std::max(0.0, s.Values[i])), bottom = y(std::min(0.0, s.Values[i]));
          p_.fillRect(QRectF(left, top, barWidth, bottom - top), colour);
        }
        // Counts bar series only, so a line series among them leaves no gap.
        ++bar;
      } else {
        QPolygonF points;
        for (size_t i = 0; i < s.Values.size(); ++i)
          points << QPointF(middle(i), y(s.Values[i]));
        // The line grows with the chart: 4 wide at a height of 600, never under 1.5.
        const double width = std::max(1.5, frame_.height() / 150.0);
        p_.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p_.drawPolyline(points);
        p_.setBrush(colour);
        for (const QPointF& point : points) p_.drawEllipse(point, width * 1.5, width * 1.5);
        p_.setBrush(Qt::NoBrush);
      }
    }
    // Values over everything else, so no bar hides one.
    bar = 0;
    for (const ChartSeries& s : c_.Series) {
      if (s.ShowValues) {
        for (size_t i = 0; i < s.Values.size() && i < s.Labels.size(); ++i) {
          // The added half gives the middle of the bar instead of its left edge.
          const double x = s.Type == ChartType::Bar ? barLeft(i, static_cast<double>(bar) + 0.5) : middle(i);
          DrawValueLabel(FromCp1252(s.Labels[i]), QPointF(x, y(s.Values[i])), s.Values[i] >= 0);
        }
      }
      // Counted even where no values are shown, to match the index the bars were drawn with.
      if (s.Type == ChartType::Bar) ++bar;
    }

    p_.setFont(layoutFont);
    if (c_.ShowAxis) {
      p_.setPen(QPen(ToQColor(c_.AxisColour), 1));
      p_.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.left(), plot.bottom()));
      // Lies at 0, which is the bottom edge only when no value is negative.
      p_.drawLine(QPointF(plot.left(), y(0)), QPointF(plot.right(), y(0)));
      p_.setPen(ToQColor(c_.LayoutFont.Colour));
      for (int i = 0; i <= marks; ++i) {
        const double v = low + i * step;
        const QRectF box(area.left(), y(v) - fm.height() / 2, scaleWidth - fm.height() * 0.2, fm.height());
        p_.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(v, 'g', 12));
      }
    }
    p_.setPen(ToQColor(c_.LayoutFont.Colour));
    for (size_t i = 0; i < c_.Categories.size() && i < count; ++i) {
      // Cut to the group's width, so neighbouring names do not run into each other.
      const QString name = fm.elidedText(FromCp1252(c_.Categories[i]), Qt::ElideRight, group);
      const QRectF box(plot.left() + static_cast<double>(i) * group, plot.bottom() + fm.height() * 0.2, group,
                       fm.height());
      p_.drawText(box, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, name);
    }
  }

  const ChartSpec& c_;
  QPainter& p_;
  QPaintDevice* device_;
  QRectF frame_;
  double margin_ = 2;
};

}  // namespace

QImage DrawChart(const ChartSpec& chart) {
  QImage image(Pixels(chart.Width), Pixels(chart.Height), QImage::Format_RGB32);
  if (image.isNull()) return image;
  const int dotsPerMeter = static_cast<int>(std::lround(kChartDpi / 0.0254));
  // An inch is 0.0254 metres. Set before any text is measured, since the picture's resolution
  // turns point sizes into pixels.
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QPainter painter(&image);
  PaintChart(painter, chart, QRectF(image.rect()));
  return image;
}

// Stays inside both `target` and the painter's existing clip, and gives the painter back in its
// earlier state. Does nothing on a painter not begun or a target under 1 in width or height.
void PaintChart(QPainter& painter, const ChartSpec& chart, const QRectF& target) {
  if (!painter.isActive() || !(target.width() >= 1 && target.height() >= 1)) return;
  CheckRoomToReadFonts();
  painter.save();
  painter.setClipRect(target, Qt::IntersectClip);
  ChartPainter(chart, painter, target).Draw();
  painter.restore();
}

bool QtChartRenderer::RenderChart(const ChartSpec& chart, const std::string& file) {
  const QImage image = DrawChart(chart);
  if (image.isNull()) return false;
  // Whole or not at all: a page drawn meanwhile never reads half a picture.
  return WriteImageFile(image, file, "BMP", nullptr, ImageFileUse::WorkFile);
}

}  // namespace kex
