/*
 * Keeps one colour in step between three sliders, three number boxes, a grid of swatches and a
 * result line to copy. The sliders hold the values that count: the result text and the colour
 * drawn are built from them. A slider move writes its box, and the box's change signal then
 * rewrites the result, setting the slider with its signals blocked so that the chain ends. A
 * swatch click sets all sliders silently first and the boxes after. Form_Load must run before the
 * dialog is shown, or the constructor's English captions remain.
 */
#include "output/dialogs/ShowColors.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include "common/Numbers.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {

struct Rgb {
  int r, g, b;
};
// Swatch n is entry n - 1, and the grid is filled from this order row by row, so moving an entry
// changes what a swatch number means.
constexpr std::array<Rgb, kColourSwatches> kSwatches{{
    {255, 128, 128}, {255, 255, 128}, {128, 255, 128}, {0, 255, 128},
    {128, 255, 255}, {0, 128, 255},   {255, 128, 192}, {255, 128, 255},
    {255, 0, 0},     {255, 255, 0},   {128, 255, 0},   {0, 255, 64},
    {0, 255, 255},   {0, 128, 192},   {128, 128, 192}, {255, 0, 255},
    {128, 64, 64},   {255, 128, 64},  {0, 255, 0},     {0, 128, 128},
    {0, 64, 128},    {128, 128, 255}, {128, 0, 64},    {255, 0, 128},
    {128, 0, 0},     {255, 128, 0},   {0, 128, 0},     {0, 128, 64},
    {0, 0, 255},     {0, 0, 160},     {128, 0, 128},   {128, 0, 255},
    {64, 0, 0},      {128, 64, 0},    {0, 64, 0},      {0, 64, 64},
    {0, 0, 128},     {0, 0, 64},      {64, 0, 64},     {64, 0, 128},
    {0, 0, 0},       {128, 128, 0},   {128, 128, 64},  {128, 128, 128},
    {64, 128, 128},  {192, 192, 192}, {64, 64, 64},    {255, 255, 255},
}};
constexpr int kMaxComponent = 255;

// Red is the lowest byte, then green, then blue: 0x0080FF gives red 255, green 128, blue 0.
QColor ToQColor(int32_t colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

void Fill(QLabel* label, int32_t colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, ToQColor(colour));
  label->setPalette(palette);
  // A label does not paint its own background by default; without this the palette colour would
  // not show.
  label->setAutoFillBackground(true);
}

}  // namespace

int32_t SwatchColour(int n) {
  // A number out of range gives 0, which is also the black of swatch 41, so the result alone does
  // not reveal a wrong number.
  if (n < 1 || n > kColourSwatches) return 0;
  const Rgb& c = kSwatches[static_cast<size_t>(n - 1)];
  return RGB(c.r, c.g, c.b);
}

ColourSwatch::ColourSwatch(int index, int32_t colour, QWidget* parent)
    : QLabel(parent), index_(index), colour_(colour) {
  Fill(this, colour);
  setFrameShape(QFrame::NoFrame);
}

void ColourSwatch::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit Clicked(index_);
}

// Qt delivers a press before the double click, so Clicked has already been sent for the same
// swatch when this signal goes out.
void ColourSwatch::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked(index_);
}

ShowColors::ShowColors(const LanguageTable& language, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      language_(language) {
  setObjectName("ShowColors");
  setModal(true);
  setFixedSize(Px(7155), Px(2925));
  setWindowTitle("Colours");
  setFont(DialogFont());

  Frame1 = Place(new QGroupBox("Basic colours", this), "Frame1", 60, 60, 3495, 2475);
  for (int n = 1; n <= kColourSwatches; ++n) {
    // Swatch 10 has row 9 / 8 = 1 and column 9 % 8 = 1, which puts it at 540, 600 before Px
    // converts the units.
    const int row = (n - 1) / kSwatchesPerRow, column = (n - 1) % kSwatchesPerRow;
    auto* swatch = new ColourSwatch(n, SwatchColour(n), Frame1);
    swatch->setObjectName(QString("solidcolor%1").arg(n));
    swatch->setGeometry(Px(120 + 420 * column), Px(240 + 360 * row), Px(315), Px(270));
    connect(swatch, &ColourSwatch::Clicked, this, [this](int i) { solidcolor_Click(i); });
    connect(swatch, &ColourSwatch::DoubleClicked, this, [this](int i) { solidcolor_DblClick(i); });
    // The array has one slot more than there are swatches; slot 0 stays null so that swatch
    // numbers index it directly.
    solidcolor[static_cast<size_t>(n)] = swatch;
  }

  Frame2 = Place(new QGroupBox("Composer", this), "Frame2", 3600, 60, 3495, 1695);
  Label1 = Place(new QLabel("Red", Frame2), "Label1", 180, 360, 555, 255);
  Label2 = Place(new QLabel("Green", Frame2), "Label2", 180, 780, 555, 255);
  Label3 = Place(new QLabel("Blue", Frame2), "Label3", 180, 1200, 555, 255);
  red = Place(new QSlider(Qt::Horizontal, Frame2), "red", 660, 360, 2175, 375);
  green = Place(new QSlider(Qt::Horizontal, Frame2), "green", 660, 780, 2175, 375);
  blue = Place(new QSlider(Qt::Horizontal, Frame2), "blue", 660, 1200, 2175, 375);
  red_value = Place(new QLineEdit("0", Frame2), "red_value", 2820, 360, 555, 315);
  Green_value = Place(new QLineEdit("0", Frame2), "Green_value", 2820, 780, 555, 315);
  blue_value = Place(new QLineEdit("0", Frame2), "blue_value", 2820, 1200, 555, 315);
  for (QSlider* s : {red, green, blue}) s->setRange(0, kMaxComponent);

  Frame3 = Place(new QGroupBox("Result", this), "Frame3", 3600, 1800, 3495, 735);
  resultantcolor = Place(new QLabel(Frame3), "resultantcolor", 120, 240, 735, 375);
  resultantcolor->setFrameShape(QFrame::Box);
  Fill(resultantcolor, 0);
  textresult = Place(new QLineEdit("C=0,0,0", Frame3), "textresult", 1260, 240, 2115, 285);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSizeF(9.75);
  textresult->setFont(mono);
  // The result is there to be copied, not typed into.
  textresult->setReadOnly(true);
  textresult->installEventFilter(this);

  Command2 = Place(new QPushButton("OK", this), "Command2", 6060, 2580, 1035, 315);

  // Connected only now that every widget exists, because a single change reaches the sliders, the
  // boxes, the result text and the colour field.
  connect(red, &QSlider::valueChanged, this, [this] { red_Scroll(); });
  connect(green, &QSlider::valueChanged, this, [this] { green_Scroll(); });
  connect(blue, &QSlider::valueChanged, this, [this] { blue_Scroll(); });
  connect(red_value, &QLineEdit::textChanged, this, [this] { red_value_Change(); });
  connect(Green_value, &QLineEdit::textChanged, this, [this] { Green_value_Change(); });
  connect(blue_value, &QLineEdit::textChanged, this, [this] { blue_value_Change(); });
  for (QLineEdit* box : {red_value, Green_value, blue_value}) box->installEventFilter(this);
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void ShowColors::Form_Load() {
  setWindowTitle(LanguageText(language_, colourtext::kTitle));
  Frame1->setTitle(LanguageText(language_, colourtext::kBasicColours));
  Frame2->setTitle(LanguageText(language_, colourtext::kComposer));
  Label1->setText(LanguageText(language_, colourtext::kRed));
  Label2->setText(LanguageText(language_, colourtext::kGreen));
  Label3->setText(LanguageText(language_, colourtext::kBlue));
  Frame3->setTitle(LanguageText(language_, colourtext::kResult));
  Command2->setText(LanguageText(language_, colourtext::kOk));
}

// Sets the stored colour and the painted one together, so ResultColour() matches what is seen. The
// result text is not touched here.
void ShowColors::ShowColour(int32_t colour) {
  shown_ = colour;
  Fill(resultantcolor, colour);
}

void ShowColors::SliderMoved(QSlider* slider, QLineEdit* box) {
  ShowColour(RGB(red->value(), green->value(), blue->value()));
  // Writing the box also brings the result text up to date, through BoxChanged: red moved to 200
  // with the others at 0 puts "200" in the box and "C=200,0,0" in the result.
  box->setText(QString::number(slider->value()));
}

void ShowColors::red_Scroll() { SliderMoved(red, red_value); }
void ShowColors::green_Scroll() { SliderMoved(green, Green_value); }
void ShowColors::blue_Scroll() { SliderMoved(blue, blue_value); }

void ShowColors::BoxChanged(QLineEdit* box, QSlider* slider) {
  const double v = NumberFromText(ToCp1252(box->text()));
  // A value out of range changes nothing; the box keeps what was typed.
  if (v < 0 || RoundHalfEven(v) > kMaxComponent) return;
  {
    // Without the blocker the slider would call SliderMoved, which rewrites the box while the user
    // types: "12.5" sets the slider to 12 and the box would turn into "12". The range test above
    // works on the rounded value, so 255.4 is accepted as 255 and 255.5 is refused as 256.
    const QSignalBlocker quiet(slider);
    slider->setValue(static_cast<int>(RoundHalfEven(v)));
  }
  // The command repeats the values the colour is made of, so what is
  // copied always draws the colour shown.
  textresult->setText(FromCp1252(ResultText()));
  ShowColour(RGB(red->value(), green->value(), blue->value()));
}

void ShowColors::red_value_Change() { BoxChanged(red_value, red); }
void ShowColors::Green_value_Change() { BoxChanged(Green_value, green); }
void ShowColors::blue_value_Change() { BoxChanged(blue_value, blue); }

std::string ShowColors::ResultText() const {
  // Read from the sliders and not from the boxes, so a number refused by BoxChanged never gets
  // into the command.
  return "C=" + std::to_string(red->value()) + "," + std::to_string(green->value()) + "," +
         std::to_string(blue->value());
}

void ShowColors::solidcolor_Click(int index) {
  if (index < 1 || index > kColourSwatches) return;
  for (int n = 1; n <= kColourSwatches; ++n) solidcolor[static_cast<size_t>(n)]->setFrameShape(QFrame::NoFrame);
  ColourSwatch* swatch = solidcolor[static_cast<size_t>(index)];
  swatch->setFrameShape(QFrame::Box);
  // The frame and this number stay on the swatch last clicked, even when a slider or box changes
  // the colour afterwards.
  chosen_ = index;
  const int32_t colour = swatch->Colour();
  ShowColour(colour);
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  for (auto [slider, value] : {std::pair{red, r}, std::pair{green, g}, std::pair{blue, b}}) {
    // Unblocked, the first slider would show a colour mixed from its new value and the old values
    // of the other two.
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
  }
  // These do send their signals, but all sliders are already set, so each pass through BoxChanged
  // finds the final colour. Swatch 6 gives 0, 128 and 255, and the result reads "C=0,128,255".
  red_value->setText(QString::number(r));
  Green_value->setText(QString::number(g));
  blue_value->setText(QString::number(b));
  // A box already holding its value sends no change: the result is made here too.
  textresult->setText(FromCp1252(ResultText()));
}

void ShowColors::solidcolor_DblClick(int index) {
  // Repeats the selection the first press made, which changes nothing, and then closes as OK does.
  solidcolor_Click(index);
  Command2_Click();
}

void ShowColors::Command2_Click() { done(QDialog::Accepted); }

bool ShowColors::eventFilter(QObject* watched, QEvent* event) {
  if (watched == textresult && event->type() == QEvent::MouseButtonRelease) {
    // Done on release, since a press in the field sets the cursor and drops the selection.
    textresult->selectAll();
  } else if (event->type() == QEvent::FocusIn &&
             (watched == red_value || watched == Green_value || watched == blue_value)) {
    // Queued, because the filter runs before the box handles the focus, and the click that brought
    // the focus would clear a selection made now.
    QMetaObject::invokeMethod(static_cast<QLineEdit*>(watched), &QLineEdit::selectAll, Qt::QueuedConnection);
  }
  // The event is passed on, so the boxes still get their normal handling.
  return QDialog::eventFilter(watched, event);
}

void ShowColourComposer(QWidget* parent, const LanguageTable& language) {
  // The dialog keeps a reference to the language table, which is sound here because exec() blocks
  // until the window closes.
  ShowColors dialog(language, parent);
  dialog.Form_Load();
  dialog.exec();
}

}  // namespace kex
