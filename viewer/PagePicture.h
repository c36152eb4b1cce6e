#pragma once
// A picture box of the main window: shows a picture drawn elsewhere (the
// page, a frozen strip of it) and the page's link areas. The window moves
// it; it never scrolls its contents.
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace kex {

// A link area in pixels of the picture.
struct LinkSpot {
  QRectF Area;
  std::string Target;  // the viewer command or address a click runs
  QString Tooltip;     // rich text showing the target as it stands; empty: none
};

// The tooltip of a link: the target shown literally, whatever characters
// it holds (a target is report text, never markup).
QString LinkTooltipText(const std::string& target);

class PagePicture : public QWidget {
  Q_OBJECT
 public:
  explicit PagePicture(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  // Shows a picture that is still being painted on, where it is: the marks
  // made on the page show as they are painted. It must stay until SetImage,
  // SetLiveImage or Clear replaces it.
  void SetLiveImage(const QImage* image);
  void Clear();
  const QImage& Image() const { return live_ ? *live_ : image_; }

  // A frozen pane shows the picture from its top-left corner at its own
  // size, with a dotted edge where the frozen band ends.
  void SetPane(bool bottomEdge, bool rightEdge);

  // Widgets beside it that lie over the picture and paint every pixel of
  // their own (scroll bars, their covers): what they cover is left out when
  // the picture changes, so they are not painted again with it.
  void SetCovers(std::vector<QWidget*> covers) { covers_ = std::move(covers); }
  // update() of what the covers leave to be seen.
  void UpdateUncovered();

  void SetLinks(std::vector<LinkSpot> links);
  const std::vector<LinkSpot>& Links() const { return links_; }
  // The link under `point` (widget pixels); nullptr when none.
  const LinkSpot* LinkAt(const QPointF& point) const;
  // Runs a link's target when it is clicked.
  std::function<void(const std::string&)> OnLinkClicked;

  // The page's own mouse, for everything a link does not take. A right
  // click then opens no menu by itself: the page decides which one.
  std::function<void(QMouseEvent*)> OnMouseMove, OnMouseUp, OnDoubleClick;
  std::function<void()> OnPointerLeft;
  // The pointer shown over the page outside its links.
  void SetPagePointer(const QCursor& cursor);

 signals:
  void ContextMenuAsked(const QPoint& globalPos);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ShowLinkPointer(bool overLink);

  QImage image_;
  const QImage* live_ = nullptr;
  bool pane_ = false;
  bool bottomEdge_ = false;
  bool rightEdge_ = false;
  std::vector<LinkSpot> links_;
  std::vector<QWidget*> covers_;
  const LinkSpot* pressed_ = nullptr;
  bool pointerOverLink_ = false;
  QCursor pagePointer_;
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
