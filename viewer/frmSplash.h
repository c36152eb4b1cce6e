#pragma once
// The start-up form, which is never shown at start-up (Startup.h runs the
// start) and serves later as the modal About box. Its load tells the two
// uses apart by ActivateGuard: 1 means the About box is being opened.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace kex {

class MessageBoxes;
struct ViewerContext;

class frmSplash : public QDialog {
  Q_OBJECT
 public:
  frmSplash(ViewerContext& context, MessageBoxes& boxes, QWidget* parent = nullptr);

  // With ActivateGuard 1: captions and buttons of the About box. Otherwise
  // nothing: the start-up sequence has its own functions.
  void Form_Load();

  void Command1_Click();  // the web site
  void Command2_Click();  // closes the box
  void Command4_Click();  // the help page
  void Command5_Click();  // starts the updater

  QLabel* pictureKEXBR;
  QLabel* Label1;
  QLabel* Label2;
  QFrame* Frame1;
  QPushButton* Command4;
  QPushButton* Command1;
  QPushButton* Command5;
  QPushButton* Command2;
  QLabel* statuslabel;
  // Under the notice: where the program, its settings and its work files
  // are, and the Qt it runs on; the text can be selected and copied.
  QLabel* detailslabel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ViewerContext& ctx_;
  MessageBoxes& boxes_;
};

// The product picture of the About box, drawn here rather than shipped.
QPixmap ProductPicture(int width, int height);

}  // namespace kex
