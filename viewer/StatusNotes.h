#pragma once
// The status bar's line and the list of the page's notes. A status may name
// a long path or quote a long report line: the line shows what fits the bar
// and ends in "…", and asks the window for no room of its own, so nothing a
// report says can widen the window. What the page cuts or leaves out is
// there whole in a list the user opens from the status bar; the list reads
// each note from the report when it needs it and keeps no copy, so a page of
// many long notes costs the window nothing until the list is opened.
#include <QDialog>
#include <QLabel>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

namespace kex {

class ReportSession;

class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget* parent = nullptr);
  // As tall as a line; as wide as the bar leaves it, however long the text.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The notes of `page` in a list over `parent`, titled `title`, read from
// the session `session` gives whenever a row is drawn: a session gone or
// changed gives no text.
class PageNotesList : public QDialog {
 public:
  PageNotesList(QWidget* parent, std::function<const ReportSession*()> session, int32_t page, const QString& title);
};

}  // namespace kex
