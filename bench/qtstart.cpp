// What any of our programs costs before it does anything of its own: Qt's
// libraries loaded, the application made without a window, and the font
// database read for one font's height, as the first text of a page reads
// it. The bench's start-up rows are weighed against it.
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return QFontMetricsF(QFont(QStringLiteral("Arial"), 10)).height() > 0 ? 0 : 1;
}
