#pragma once
// The small modal window that chooses the colour of the marker or of the
// check mark: five swatches, the one under the pointer framed, and Close.
// A click on a swatch chooses its colour and closes the window.
#include <QDialog>
#include <QLabel>
#include <array>

class QPushButton;

namespace kex {

struct LanguageTable;

// A swatch that tells when the pointer is over it and when it is clicked.
class SwatchLabel : public QLabel {
  Q_OBJECT
 public:
  explicit SwatchLabel(QWidget* parent = nullptr);
 signals:
  void hovered();
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class changecolors : public QDialog {
  Q_OBJECT
 public:
  // `framed`: the colour in use (1..5), framed when the window opens; 0 for none.
  changecolors(const LanguageTable& language, int framed, QWidget* parent = nullptr);

  // Frames swatch `number` (1..5) alone.
  void FrameSwatch(int number);
  // The swatch framed now, 0 for none.
  int FramedSwatch() const;
  // Chooses colour `number` and closes.
  void ChooseSwatch(int number);
  // The colour chosen, 0 when the window was closed without a choice.
  int Chosen() const { return chosen_; }

  std::array<SwatchLabel*, 5> Swatches{};  // Label2 .. Label6
  QPushButton* Command1 = nullptr;

 private:
  int chosen_ = 0;
};

}  // namespace kex
