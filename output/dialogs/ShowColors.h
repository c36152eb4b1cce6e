#pragma once
// The colour composer: 48 basic colours and three sliders for red, green
// and blue; it shows the colour and the report command that draws in it,
// "C=" and the three values, for the user to copy. Nothing reads it back.
#include <QDialog>
#include <QLabel>
#include <array>
#include <cstdint>
#include <string>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kex {

struct LanguageTable;

namespace colourtext {
constexpr int kOk = 229;
constexpr int kTitle = 347;
constexpr int kBasicColours = 348;
constexpr int kComposer = 349;
constexpr int kRed = 350;
constexpr int kGreen = 351;
constexpr int kBlue = 352;
constexpr int kResult = 353;
}  // namespace colourtext

constexpr int kColourSwatches = 48;
constexpr int kSwatchesPerRow = 8;

// The colour of swatch n (1 to 48) as RGB(r, g, b).
int32_t SwatchColour(int n);

// One basic colour; it reports clicks and double clicks by its index.
class ColourSwatch : public QLabel {
  Q_OBJECT
 public:
  ColourSwatch(int index, int32_t colour, QWidget* parent);
  int Index() const { return index_; }
  int32_t Colour() const { return colour_; }

 signals:
  void Clicked(int index);
  void DoubleClicked(int index);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int index_;
  int32_t colour_;
};

class ShowColors : public QDialog {
  Q_OBJECT
 public:
  explicit ShowColors(const LanguageTable& language, QWidget* parent = nullptr);

  void Form_Load();
  void red_Scroll();
  void green_Scroll();
  void blue_Scroll();
  void red_value_Change();
  void Green_value_Change();
  void blue_value_Change();
  void solidcolor_Click(int index);
  void solidcolor_DblClick(int index);
  void Command2_Click();

  // The result text and the colour shown, RGB(r, g, b).
  std::string ResultText() const;
  int32_t ResultColour() const { return shown_; }
  // The framed swatch, 0 for none.
  int ChosenSwatch() const { return chosen_; }

  QGroupBox* Frame1;
  std::array<ColourSwatch*, kColourSwatches + 1> solidcolor{};  // 1 to 48
  QGroupBox* Frame2;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QSlider* red;
  QSlider* green;
  QSlider* blue;
  QLineEdit* red_value;
  QLineEdit* Green_value;
  QLineEdit* blue_value;
  QGroupBox* Frame3;
  QLabel* resultantcolor;
  QLineEdit* textresult;
  QPushButton* Command2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SliderMoved(QSlider* slider, QLineEdit* box);
  void BoxChanged(QLineEdit* box, QSlider* slider);
  void ShowColour(int32_t colour);

  const LanguageTable& language_;
  int32_t shown_ = 0;
  int chosen_ = 0;
};

// Shows the composer modally.
void ShowColourComposer(QWidget* parent, const LanguageTable& language);

}  // namespace kex
