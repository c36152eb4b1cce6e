/*
 * Builds and runs the modal About box: a painted picture carrying two lines of text, a framed
 * notice with folder details, and a column of four buttons. The constructor places every widget
 * but leaves the picture and three of the buttons hidden; Form_Load then fills in the captions and
 * shows them, provided ActivateGuard is 1. The same flag governs closing, so the close button and
 * a click on the frame or the notice, which eventFilter passes to Command2_Click, accept the
 * dialog only while it is 1. The remaining buttons lead to the web site, the help page and the
 * updater.
 */
#include "viewer/frmSplash.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "common/SideFiles.h"
#include "output/dialogs/DialogSupport.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/qt/Encoding.h"
#include "viewer/HelpAndExit.h"
#include "viewer/ViewerContext.h"

namespace kex {
namespace {
constexpr int kHelpCaption = 1;
constexpr int kAboutProductLine = 314;
constexpr int kAboutVersionLine = 103;
constexpr int kWebSiteCaption = 104;
constexpr int kCloseCaption = 105;
constexpr int kAboutTitle = 191;
constexpr int kAboutNotice = 284;
constexpr int kProgramNotInstalled = 460;
constexpr int kViewerBoxTitle = 140;
// The frame below the picture, which holds the notice.
constexpr int kFrameLeft = 60, kFrameTop = 2100, kFrameWidth = 5175, kFrameHeight = 1815;
// Kept free on all four sides of the frame. The labels are 5175 - 2 * 120 = 4935 wide, and the
// details get 1815 - 240 - 600 = 975 of the height.
constexpr int kFramePadding = 120;
// The notice's share of the frame; the details take the rest.
constexpr int kNoticeHeight = 600;

QRect TwipRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

// stat follows symbolic links, so a link to a program counts. The regular file test is needed
// because a folder can pass X_OK as well, where it means the folder may be searched.
bool IsRegularExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

// The gradient stretches with the size asked for, but the sheet and the name sit at fixed pixel
// positions. The name's box ends 8 pixels before the right edge: 88 + (width - 96).
QPixmap ProductPicture(int width, int height) {
  QPixmap picture(width, height);
  QPainter p(&picture);
  QLinearGradient sky(0, 0, width, height);
  sky.setColorAt(0, QColor(16, 40, 96));
  sky.setColorAt(1, QColor(48, 112, 184));
  p.fillRect(picture.rect(), sky);
  p.setRenderHint(QPainter::Antialiasing);
  // A sheet of paper with ruled lines: a report.
  QRectF sheet(18, 14, 50, 66);
  p.setBrush(Qt::white);
  p.setPen(QPen(QColor(200, 200, 200), 1));
  p.drawRect(sheet);
  p.setPen(QPen(QColor(120, 140, 180), 2));
  // Six lines at heights 26, 35 and so on to 71, inside the sheet, which ends at 80. Their right
  // ends run 60, 52, 44 and repeat, like the uneven ends of text.
  for (int i = 0; i < 6; ++i) p.drawLine(QPointF(26, 26 + i * 9), QPointF(60 - (i % 3) * 8, 26 + i * 9));
  p.setPen(Qt::white);
  QFont name("DejaVu Sans");
  name.setPixelSize(34);
  name.setBold(true);
  p.setFont(name);
  p.drawText(QRect(88, 16, width - 96, 44), Qt::AlignLeft | Qt::AlignVCenter, "kex");
  return picture;
}

frmSplash::frmSplash(ViewerContext& context, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ctx_(context),
      boxes_(boxes) {
  setObjectName("frmSplash");
  setModal(true);
  // The height is 2100 + 1815 + 60 = 3975, so the margin under the frame equals the one at its
  // left. The picture is wider than the box, 7380 against 6825, and the window's edge cuts off the
  // rest.
  setFixedSize(Px(6825), Px(kFrameTop + kFrameHeight + kFrameLeft));
  setFont(DialogFont());

  pictureKEXBR = new QLabel(this);
  pictureKEXBR->setObjectName("pictureKEXBR");
  pictureKEXBR->setPixmap(ProductPicture(Px(7380), Px(1800)));
  pictureKEXBR->setGeometry(0, 0, Px(7380), Px(1800));
  pictureKEXBR->hide();
  // These labels are children of the picture, so they hide, show and move with it, and Form_Load
  // needs to show the picture alone. White text is set because the picture behind is dark.
  auto onPicture = [&](const char* name, QRect where) {
    auto* label = new QLabel(pictureKEXBR);
    label->setObjectName(name);
    label->setGeometry(where);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
  };
  Label1 = onPicture("Label1", TwipRect(1320, 1020, 4755, 255));
  Label2 = onPicture("Label2", TwipRect(1320, 1260, 4755, 375));
  Label2->setWordWrap(true);

  Frame1 = new QFrame(this);
  Frame1->setObjectName("Frame1");
  Frame1->setFrameShape(QFrame::Box);
  Frame1->setFrameShadow(QFrame::Sunken);
  Frame1->setGeometry(TwipRect(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight));
  Frame1->installEventFilter(this);

  auto button = [&](const char* name, int top) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setGeometry(TwipRect(5340, top, 1455, 315));
    return b;
  };
  Command4 = button("Command4", 2160);
  Command1 = button("Command1", 2520);
  Command5 = button("Command5", 3240);
  Command2 = button("Command2", 3600);
  // The one button with a fixed caption, and the one that is not hidden below, so it is there even
  // when Form_Load does nothing.
  Command5->setText("Updates");
  Command1->hide();
  Command2->hide();
  Command4->hide();
  connect(Command1, &QPushButton::clicked, this, &frmSplash::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &frmSplash::Command2_Click);
  connect(Command4, &QPushButton::clicked, this, &frmSplash::Command4_Click);
  connect(Command5, &QPushButton::clicked, this, &frmSplash::Command5_Click);

  // The notice and the details fill the frame beside the buttons, and the
  // box ends below it: no empty frame, no empty strip under it.
  const int inside = kFrameWidth - 2 * kFramePadding;
  statuslabel = new QLabel(this);
  statuslabel->setObjectName("statuslabel");
  statuslabel->setGeometry(TwipRect(kFrameLeft + kFramePadding, kFrameTop + kFramePadding, inside, kNoticeHeight));
  detailslabel = new QLabel(this);
  detailslabel->setObjectName("detailslabel");
  detailslabel->setGeometry(TwipRect(kFrameLeft + kFramePadding, kFrameTop + kFramePadding + kNoticeHeight, inside,
                                     kFrameHeight - 2 * kFramePadding - kNoticeHeight));
  // Plain text keeps a folder name with < or & in it from being read as markup.
  detailslabel->setTextFormat(Qt::PlainText);
  detailslabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  // Selecting needs the mouse, which is why this label gets no event filter: a click here must not
  // close the box.
  detailslabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  detailslabel->setWordWrap(true);
  statuslabel->setWordWrap(true);
  statuslabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  statuslabel->setTextFormat(Qt::PlainText);
  statuslabel->installEventFilter(this);

  // Uses rect(), so it must follow setFixedSize. The available area leaves out panels and docks.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void frmSplash::Form_Load() {
  if (ctx_.flags.ActivateGuard != 1) return;
  const LanguageTable& t = ctx_.language;
  setWindowTitle(FromCp1252(t(kAboutTitle)));
  Label1->setText(FromCp1252(t(kAboutProductLine)));
  Label2->setText(FromCp1252(t(kAboutVersionLine)));
  pictureKEXBR->move(0, 0);
  pictureKEXBR->show();
  Command1->setText(FromCp1252(t(kWebSiteCaption)));
  Command2->setText(FromCp1252(t(kCloseCaption)));
  Command4->setText(FromCp1252(t(kHelpCaption)));
  Command1->show();
  Command2->show();
  Command4->show();
  statuslabel->setText(FromCp1252(t(kAboutNotice)));
  const Folders& f = ctx_.folders;
  // The arguments go into one arg call because it replaces all places in a single pass; with
  // chained calls, a folder name containing "%2" would be filled in by the next one.
  detailslabel->setText(QString("Program folder: %1\nSettings folder: %2\nWork folder: %3\nQt %4")
                            .arg(PathToQt(f.ProgramFolder), PathToQt(f.DataFolder), PathToQt(f.WorkFolder),
                                 QString::fromLatin1(qVersion())));
}

void frmSplash::Command1_Click() { OpenWebSite(ctx_, boxes_, parent() ? parent() : this); }

void frmSplash::Command2_Click() {
  if (ctx_.flags.ActivateGuard == 1) accept();
}

void frmSplash::Command4_Click() { OpenHelpFile(ctx_, boxes_, parent() ? parent() : this); }

void frmSplash::Command5_Click() {
  // The updater is looked for in the program folder alone. A file that fails the check is not
  // started, and a failed check and a failed start give the same message, which names the full
  // path.
  std::string updater = ctx_.folders.ProgramFolder + "/" + kUpdaterProgram;
  std::string error;
  if (!IsRegularExecutable(updater) || StartProgram(updater, {}, &error) <= 0)
    boxes_.Show(ctx_.language(kProgramNotInstalled) + " " + updater,
                ctx_.language(kViewerBoxTitle), BoxIcon::Information, BoxButtons::Ok);
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
  // Release of whichever mouse button counts. The event is used up even when ActivateGuard is not
  // 1 and Command2_Click leaves the box open.
  if ((watched == Frame1 || watched == statuslabel) && event->type() == QEvent::MouseButtonRelease) {
    Command2_Click();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kex
