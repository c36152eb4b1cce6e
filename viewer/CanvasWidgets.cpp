/*
 * Supplies the small widgets laid over the page for notes and selection dots, with the conversions
 * of buttons, keys and colours they share. The widgets decide nothing themselves: they report
 * presses, clicks, keys and focus through callbacks that the owner may leave unset. A yellow note
 * is built from the others, as a frame with a title strip, a menu square and a text area.
 */
#include "viewer/CanvasWidgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <algorithm>

#include "annot/AnnotationDrawing.h"
#include "platform/qt/Encoding.h"

namespace kex {
namespace {
// The title strip of a yellow note: 150 twips at every zoom.
constexpr int kTitleStripPx = 10;
const QColor kTitleStripColour(128, 128, 255);
const QColor kNoteTextColour(255, 255, 128);
const QColor kMenuPictureColour(0, 0, 192);

// Text fields paint their background with Base and plain frames with Window, so both are set and
// one function serves either kind.
void Fill(QWidget* w, const QColor& background, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, background);
  p.setColor(QPalette::Window, background);
  p.setColor(QPalette::Text, text);
  w->setPalette(p);
}

// A focus that comes back from a menu or another window is no visit to the note.
bool LeftForGood(const QFocusEvent* e) {
  return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}
}  // namespace

// Adds up one bit for each button: left and middle together give 5.
int MouseButtonsValue(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? 1 : 0) + (b & Qt::RightButton ? 2 : 0) + (b & Qt::MiddleButton ? 4 : 0);
}

int ShiftValue(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) + (m & Qt::ControlModifier ? 2 : 0) + (m & Qt::AltModifier ? 4 : 0);
}

// Red sits in the lowest byte and blue in the third. ColourNumber is the inverse: the colour (128,
// 128, 255) becomes 128 + 32768 + 16711680 = 16744576 and comes back unchanged.
QColor ColourOf(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int32_t ColourNumber(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

DotWidget::DotWidget(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  hide();
}

void DotWidget::SetColour(const QColor& colour) {
  colour_ = colour;
  update();
}

void DotWidget::SetBlank(bool blank) {
  blank_ = blank;
  // An opaque widget promises Qt to paint all of itself. A blank one paints nothing, so the
  // promise is withdrawn and what lies behind it shows.
  setAttribute(Qt::WA_OpaquePaintEvent, !blank);
  update();
}

void DotWidget::paintEvent(QPaintEvent*) {
  if (blank_) return;
  QPainter(this).fillRect(rect(), colour_);
}

void DotWidget::mousePressEvent(QMouseEvent* e) {
  if (OnPress) OnPress(e);
  // QWidget's own handler ignores the press, so Qt offers it to the parent as well. Moves and
  // releases end here.
  QWidget::mousePressEvent(e);
}

void DotWidget::mouseMoveEvent(QMouseEvent* e) {
  if (OnMove) OnMove(e);
}

void DotWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (OnRelease) OnRelease(e);
}

void DotWidget::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (OnFocusOut && LeftForGood(e)) OnFocusOut();
}

NoteTextArea::NoteTextArea(QWidget* parent) : QPlainTextEdit(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tab leaves the note instead of putting a tab character into its text.
  setTabChangesFocus(true);
}

void NoteTextArea::focusInEvent(QFocusEvent* e) {
  QPlainTextEdit::focusInEvent(e);
  if (OnFocusIn && LeftForGood(e)) OnFocusIn();
}

void NoteTextArea::focusOutEvent(QFocusEvent* e) {
  QPlainTextEdit::focusOutEvent(e);
  if (OnFocusOut && LeftForGood(e)) OnFocusOut();
}

void NoteTextArea::mouseReleaseEvent(QMouseEvent* e) {
  QPlainTextEdit::mouseReleaseEvent(e);
  if (OnClick && e->button() == Qt::LeftButton) OnClick();
}

// The parts are children of the frame, or of its strip, and Qt deletes them with it. They are
// shown at once but stay invisible until the hidden frame is shown.
YellowNoteFrame::YellowNoteFrame(int index, QWidget* parent) : QFrame(parent), Index(index) {
  setObjectName(QString("commentbox%1").arg(index));
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  labelcommentbox = new DotWidget(kTitleStripColour, this);
  labelcommentbox->setObjectName(QString("labelcommentbox%1").arg(index));
  labelcommentbox->setFocusPolicy(Qt::ClickFocus);
  labelcommentbox->setCursor(Qt::SizeAllCursor);
  labelcommentbox->show();
  notes_menu = new DotWidget(kMenuPictureColour, labelcommentbox);
  notes_menu->setObjectName(QString("notes_menu%1").arg(index));
  notes_menu->setCursor(Qt::PointingHandCursor);
  notes_menu->setGeometry(0, 0, kTitleStripPx, kTitleStripPx);
  notes_menu->show();
  textocommentbox = new NoteTextArea(this);
  textocommentbox->setObjectName(QString("textocommentbox%1").arg(index));
  textocommentbox->show();
  SetColours(kNoteTextColour, Qt::black);
  hide();
}

// Has to follow a change of size. A frame 50 high gets a strip of 10 and a text of 40; one only 6
// high is all strip, with a text height of 0.
void YellowNoteFrame::Arrange() {
  const int strip = std::min(kTitleStripPx, height());
  labelcommentbox->setGeometry(0, 0, width(), strip);
  textocommentbox->setGeometry(0, strip, width(), std::max(0, height() - strip));
}

void YellowNoteFrame::SetNoteText(const std::string& text) {
  QString shown = FromCharset(text, Charset);
  // The pairs go first; otherwise each would turn into two line breaks.
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  // Text set by the program must not look like typing, so the area's signals are held back until
  // the function ends.
  QSignalBlocker quiet(textocommentbox);
  textocommentbox->setPlainText(shown);
}

std::string YellowNoteFrame::NoteText() const { return textocommentbox->toPlainText().toStdString(); }

// Puts the former text back after typing that is not accepted and keeps the cursor near its place,
// which setPlainText alone would move to the start.
void YellowNoteFrame::TakeBackTyping(const std::string& text) {
  const qsizetype typedLength = textocommentbox->toPlainText().size();
  const int cursor = textocommentbox->textCursor().position();
  SetNoteText(text);
  const qsizetype keptLength = textocommentbox->toPlainText().size();
  QTextCursor at = textocommentbox->textCursor();
  // The cursor moves back by as much as the text shrank: from position 6 in 10 characters, going
  // back to 8, it lands on 4. The clamp keeps it inside the text.
  at.setPosition(static_cast<int>(std::clamp<qsizetype>(cursor - (typedLength - keptLength), 0, keptLength)));
  textocommentbox->setTextCursor(at);
}

void YellowNoteFrame::SetColours(const QColor& background, const QColor& text) {
  Fill(this, background, text);
  Fill(textocommentbox, background, text);
}

TextNoteBox::TextNoteBox(int index, QWidget* parent) : QLineEdit(parent), Index(index) {
  setObjectName(QString("TextNote%1").arg(index));
  setFrame(false);
  setTextMargins(0, 0, 0, 0);
  setContentsMargins(0, 0, 0, 0);
  // A note is one line of a report line: far below the line limit.
  setMaxLength(kMaxTextNoteLength);
  hide();
}

void TextNoteBox::SetColours(const QColor& background, const QColor& text) { Fill(this, background, text); }

void TextNoteBox::focusInEvent(QFocusEvent* e) {
  // The base class handles the event first, so the callback finds the focus change already done.
  QLineEdit::focusInEvent(e);
  if (OnFocusIn && LeftForGood(e)) OnFocusIn();
}

void TextNoteBox::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (OnFocusOut && LeftForGood(e)) OnFocusOut();
}

void TextNoteBox::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  // Only the left button counts as a click; a right release belongs to the context menu.
  if (OnClick && e->button() == Qt::LeftButton) OnClick();
}

void TextNoteBox::keyPressEvent(QKeyEvent* e) {
  // The callback sees the key before the line edit does, while the text is still unchanged. The
  // key is passed on in either case.
  if (OnKeyPress) OnKeyPress(e);
  QLineEdit::keyPressEvent(e);
}

}  // namespace kex
