#pragma once
// Charts drawn with QPainter on a QImage and written as BMP pictures: bars,
// lines (mixable per series) and pies, with a title, a legend, axes with a
// scale and the values shown where asked. Needs a QGuiApplication (fonts).
#include <string>

#include "platform/ChartRenderer.h"

class QImage;
class QPainter;
class QRectF;

namespace kex {

// Pixels of a chart picture per inch: twice the screen's, so the chart
// stays sharp on a zoomed page and on paper.
constexpr double kChartDpi = 192;

class QtChartRenderer : public ChartRenderer {
 public:
  bool RenderChart(const ChartSpec& chart, const std::string& file) override;
};

// The chart as a picture of Width x Height twips at kChartDpi.
QImage DrawChart(const ChartSpec& chart);

// The chart painted into `target` (device pixels of the painter's device,
// whose resolution sizes the fonts): for pages drawn straight onto a
// printer.
void PaintChart(QPainter& painter, const ChartSpec& chart, const QRectF& target);

}  // namespace kex
