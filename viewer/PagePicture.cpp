#include "viewer/PagePicture.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kex {

PagePicture::PagePicture(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void PagePicture::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void PagePicture::Clear() {
  image_ = QImage();
  update();
}

void PagePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (image_.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  painter.drawImage(rect(), image_);
}

void PagePicture::contextMenuEvent(QContextMenuEvent* event) {
  emit ContextMenuAsked(event->globalPos());
}

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) { setMouseTracking(true); }

void ClickLabel::SetMarked(bool marked) {
  marked_ = marked;
  QFont f = font();
  f.setUnderline(marked);
  setFont(f);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, marked ? QColor(0, 0, 255) : QColor(0, 0, 0));
  setPalette(p);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event) {
  emit hovered();
  QLabel::mouseMoveEvent(event);
}

}  // namespace kex
