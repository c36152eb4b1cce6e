/*
 * Lets the user pick one of five colours in a modal dialog. Each SwatchLabel reports hovering and
 * clicking through signals; the dialog answers by framing that swatch, or by storing its number
 * and closing. Swatch numbers run from 1 and array indexes from 0, so the code shifts by one
 * between them. The frame itself is the record of the framed swatch; no field repeats it.
 */
#include "viewer/changecolors.h"

#include <QMouseEvent>
#include <QPushButton>

#include "annot/AnnotationTable.h"
#include "common/LanguageTable.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/qt/Encoding.h"
#include "viewer/CanvasWidgets.h"

namespace kex {
namespace {
constexpr int kCaptionText = 468;  // "Select color"
constexpr int kCloseText = 105;
// Tops are 300 apart and swatches 255 high, which leaves gaps of 45, also above the button: 1260 +
// 255 + 45 = 1560.
constexpr int kSwatchTops[] = {60, 360, 660, 960, 1260};
constexpr int kCloseTop = 1560;
constexpr int kCloseHeight = 315;
}  // namespace

SwatchLabel::SwatchLabel(QWidget* parent) : QLabel(parent) {
  // Without tracking, move events would arrive only while a button is held down.
  setMouseTracking(true);
  // The label must fill its background for the palette's Window colour to show.
  setAutoFillBackground(true);
}

void SwatchLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  emit hovered();
}

void SwatchLabel::mouseMoveEvent(QMouseEvent* event) {
  QLabel::mouseMoveEvent(event);
  emit hovered();
}

void SwatchLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the swatch cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

changecolors::changecolors(const LanguageTable& language, int framed, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("changecolors");
  setModal(true);
  // Room for the five swatches and the button under them.
  setFixedSize(Px(1410), Px(kCloseTop + kCloseHeight + 60));
  setWindowTitle(FromCp1252(language(kCaptionText)));
  for (int k = 0; k < 5; ++k) {
    auto* swatch = new SwatchLabel(this);
    swatch->setObjectName(QString("Label%1").arg(k + 2));
    swatch->setGeometry(Px(120), Px(kSwatchTops[k]), Px(1155), Px(255));
    QPalette p = swatch->palette();
    p.setColor(QPalette::Window, ColourOf(PaletteColour(k + 1)));
    swatch->setPalette(p);
    const int number = k + 1;
    connect(swatch, &SwatchLabel::hovered, this, [this, number] { FrameSwatch(number); });
    connect(swatch, &SwatchLabel::clicked, this, [this, number] { ChooseSwatch(number); });
    Swatches[static_cast<size_t>(k)] = swatch;
  }
  Command1 = new QPushButton(FromCp1252(language(kCloseText)), this);
  Command1->setObjectName("Command1");
  Command1->setGeometry(Px(120), Px(kCloseTop), Px(1155), Px(kCloseHeight));
  Command1->setFont(DialogFont());
  connect(Command1, &QPushButton::clicked, this, [this] { reject(); });
  // Comes after the loop, since FrameSwatch goes through the pointers filled there.
  FrameSwatch(framed);
}

// A number outside 1 to 5, such as 0, removes the frame from each swatch.
void changecolors::FrameSwatch(int number) {
  for (size_t k = 0; k < Swatches.size(); ++k) {
    const bool framed = static_cast<int>(k) + 1 == number;
    Swatches[k]->setFrameShape(framed ? QFrame::Box : QFrame::NoFrame);
    Swatches[k]->setLineWidth(1);
  }
}

int changecolors::FramedSwatch() const {
  for (size_t k = 0; k < Swatches.size(); ++k)
    if (Swatches[k]->frameShape() == QFrame::Box) return static_cast<int>(k) + 1;
  return 0;
}

void changecolors::ChooseSwatch(int number) {
  // Stored before accept, so that whoever reacts to the closing already finds the choice.
  chosen_ = number;
  accept();
}

}  // namespace kex
