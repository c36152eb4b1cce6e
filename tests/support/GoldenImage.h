#pragma once
// Pictures compared with a stored golden picture, with a tolerance: fonts
// and anti-aliasing may differ a little between machines, a layout fault
// moves many pixels. KEX_UPDATE_GOLDEN=1 writes the golden instead.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kextest {

constexpr int kGoldenChannelTolerance = 40;
constexpr double kGoldenDifferingFraction = 0.004;

inline bool UpdatingGoldens() {
  const char* update = std::getenv("KEX_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

// `name` is a file in tests/data/golden/.
inline ::testing::AssertionResult MatchesGolden(const QImage& picture, const std::string& name) {
  const std::string golden = std::string(KEX_TEST_DATA) + "/golden/" + name;
  if (UpdatingGoldens()) {
    if (!picture.save(QString::fromStdString(golden), "PNG"))
      return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "written " << golden;
  }
  QImage expected(QString::fromStdString(golden));
  if (expected.isNull())
    return ::testing::AssertionFailure() << "missing " << golden << "; run with KEX_UPDATE_GOLDEN=1";
  expected = expected.convertToFormat(QImage::Format_RGB32);
  const QImage actual = picture.convertToFormat(QImage::Format_RGB32);
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << name << ": size " << actual.width() << "x" << actual.height()
                                         << ", golden " << expected.width() << "x" << expected.height();
  int differing = 0;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x) {
      QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
      if (std::abs(qRed(a) - qRed(e)) > kGoldenChannelTolerance ||
          std::abs(qGreen(a) - qGreen(e)) > kGoldenChannelTolerance ||
          std::abs(qBlue(a) - qBlue(e)) > kGoldenChannelTolerance)
        ++differing;
    }
  if (differing > kGoldenDifferingFraction * actual.width() * actual.height())
    return ::testing::AssertionFailure() << differing << " pixels differ from " << golden;
  return ::testing::AssertionSuccess();
}

// Pixels near pure red, the colour of the test pictures, drawn on a page or
// printed into a PDF (whose colours come back a little off).
inline int RedPixels(const QImage& picture) {
  int red = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb c = picture.pixel(x, y);
      if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60) ++red;
    }
  return red;
}

// The first page of the PDF file `pdf` as pdftoppm draws it at `dpi` dots
// an inch (96: the screen's 100 per cent); a null picture when it cannot.
inline QImage PdfFirstPage(const std::string& pdf, double dpi = 96) {
  const std::string shot = pdf + ".page";
  ::unlink((shot + ".png").c_str());
  const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -png -f 1 -l 1 -singlefile '" + pdf + "' '" +
                              shot + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return QImage(QString::fromStdString(shot + ".png"));
}

}  // namespace kextest
