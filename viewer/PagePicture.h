#pragma once
// A picture box of the main window: shows a picture drawn elsewhere (the
// page, a frozen strip) at its own size. The window moves it; it never
// scrolls its contents.
#include <QImage>
#include <QLabel>
#include <QWidget>

namespace kex {

class PagePicture : public QWidget {
  Q_OBJECT
 public:
  explicit PagePicture(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  void Clear();
  const QImage& Image() const { return image_; }

 signals:
  void ContextMenuAsked(const QPoint& globalPos);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QImage image_;
};

// A label that reports clicks, and underlines itself in blue while it holds
// the hover mark.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ClickLabel(QWidget* parent = nullptr);
  void SetMarked(bool marked);
  bool Marked() const { return marked_; }

 signals:
  void clicked();
  void hovered();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  bool marked_ = false;
};

}  // namespace kex
