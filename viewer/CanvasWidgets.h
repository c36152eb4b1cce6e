#pragma once
// The controls the page canvas lays over the page: yellow notes (frames on
// the window with a title strip, a menu picture and a text area), text notes
// (one-line boxes inside the page picture), and the small squares that
// select, resize and move them.
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointF>
#include <QWidget>
#include <functional>

class QMouseEvent;

namespace kex {

// A text note is one line of a report line: it stays far below the limit
// of a line the report can hold.
constexpr int kMaxTextNoteLength = 900;

// Mouse buttons and keys as the page canvas compares them: buttons 1 left,
// 2 right, 4 middle; keys 1 Shift, 2 Ctrl, 4 Alt; each summed.
int MouseButtonsValue(Qt::MouseButtons buttons);
int ShiftValue(Qt::KeyboardModifiers modifiers);

// A plain square of one colour that reports what the mouse does on it: the
// selection dots, the resize grips, the text-note handles, the column handles.
class DotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit DotWidget(const QColor& colour, QWidget* parent = nullptr);
  void SetColour(const QColor& colour);
  // Painted as nothing while a drag shows its ghost elsewhere.
  void SetBlank(bool blank);

  std::function<void(QMouseEvent*)> OnPress, OnMove, OnRelease;
  std::function<void()> OnFocusOut;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QColor colour_;
  bool blank_ = false;
};

// The text area of a yellow note.
class NoteTextArea : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit NoteTextArea(QWidget* parent = nullptr);
  std::function<void()> OnFocusIn, OnFocusOut, OnClick;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// One yellow note: `labelcommentbox` is the title strip it is dragged by,
// `notes_menu` the picture that opens its menu, `textocommentbox` its text.
class YellowNoteFrame : public QFrame {
  Q_OBJECT
 public:
  YellowNoteFrame(int index, QWidget* parent);
  const int Index;
  DotWidget* labelcommentbox = nullptr;
  DotWidget* notes_menu = nullptr;
  NoteTextArea* textocommentbox = nullptr;
  // Where the frame lies from the page picture's top-left corner, in
  // pixels: the frame follows the picture when the page is scrolled.
  QPointF Offset;
  int Charset = 0;  // of the note's font: the code page its text is read in
  // The strip across the top, the text area below it, at the frame's size.
  void Arrange();
  // The note's text as the table keeps it (lines end in CR LF), and back.
  void SetNoteText(const std::string& text);
  // The text as typed, in UTF-8.
  std::string NoteText() const;
  // Puts `text` (bytes in Charset) back after letters that could not be
  // kept were typed, the cursor where the typing stood.
  void TakeBackTyping(const std::string& text);
  void SetColours(const QColor& background, const QColor& text);
};

// One text note, inside the page picture.
class TextNoteBox : public QLineEdit {
  Q_OBJECT
 public:
  TextNoteBox(int index, QWidget* parent);
  const int Index;
  int Charset = 0;  // of the note's font: the code page its text is read in
  std::function<void()> OnFocusIn, OnFocusOut, OnClick;
  // A key about to reach the box; its text is not in the box yet.
  std::function<void(QKeyEvent*)> OnKeyPress;
  void SetColours(const QColor& background, const QColor& text);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A colour number (r + 256 g + 65536 b) for Qt, and back.
QColor ColourOf(int32_t colour);
int32_t ColourNumber(const QColor& colour);

}  // namespace kex
