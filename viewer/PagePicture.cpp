/*
 * Paints either its own copy of a picture or one owned elsewhere, and sorts mouse input between
 * the links and the page. A press remembers the link under it, and a release runs that link only
 * when it ends on the same one; other releases go to the page's handler if one is set. The pointer
 * shape follows the links, with the page's own pointer kept aside meanwhile. A small label that
 * reports clicks and hovering completes the code.
 */
#include "viewer/PagePicture.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/qt/Encoding.h"

namespace kex {
namespace {
// The edge of a frozen band: dotted grey, one pixel inside the pane.
const QColor kPaneEdgeColour(0x80, 0x80, 0x80);
}  // namespace

// The qt tag makes Qt treat the text as rich text, and the escaping keeps characters such as an
// ampersand in the target literal.
QString LinkTooltipText(const std::string& target) {
  return "<qt>" + FromCp1252(target).toHtmlEscaped() + "</qt>";
}

PagePicture::PagePicture(QWidget* parent) : QWidget(parent) {
  // Not opaque to Qt, though it paints every pixel: Qt takes an opaque
  // widget moved before the window is mapped for one nothing lies over, and
  // its next paint would cover the notes laid on the page.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
}

void PagePicture::SetImage(const QImage& image) {
  image_ = image;
  live_ = nullptr;
  UpdateUncovered();
}

// The own copy is dropped, and only the pointer is kept. Later painting on the picture needs a new
// update() to reach the screen.
void PagePicture::SetLiveImage(const QImage* image) {
  image_ = QImage();
  live_ = image;
  UpdateUncovered();
}

void PagePicture::Clear() {
  image_ = QImage();
  live_ = nullptr;
  SetLinks({});
  UpdateUncovered();
}

// Covers are siblings placed in the parent's coordinates, so their positions are mapped into this
// widget first. Hidden ones, and ones with another parent, hide nothing here and stay in the
// region.
void PagePicture::UpdateUncovered() {
  QRegion region(rect());
  for (QWidget* cover : covers_)
    if (cover->isVisible() && cover->parentWidget() == parentWidget())
      region -= QRect(mapFromParent(cover->pos()), cover->size());
  update(region);
}

void PagePicture::SetPane(bool bottomEdge, bool rightEdge) {
  pane_ = true;
  bottomEdge_ = bottomEdge;
  rightEdge_ = rightEdge;
  // A pane takes no keyboard focus, unlike the full page picture.
  setFocusPolicy(Qt::NoFocus);
  update();
}

void PagePicture::SetLinks(std::vector<LinkSpot> links) {
  links_ = std::move(links);
  // The pressed link points into the list just replaced, so it must be forgotten; a press begun on
  // an old link can no longer become a click.
  pressed_ = nullptr;
  ShowLinkPointer(false);
}

const LinkSpot* PagePicture::LinkAt(const QPointF& point) const {
  // The last placed lies on top.
  for (auto it = links_.rbegin(); it != links_.rend(); ++it)
    if (it->Area.contains(point)) return &*it;
  return nullptr;
}

void PagePicture::ShowLinkPointer(bool overLink) {
  // Leaving early when nothing changes matters: a second call over a link would otherwise save the
  // hand as the page's pointer, and it would stay after the link is left.
  if (overLink == pointerOverLink_) return;
  if (overLink) {
    pagePointer_ = cursor();
    setCursor(Qt::PointingHandCursor);
  } else {
    setCursor(pagePointer_);
  }
  pointerOverLink_ = overLink;
}

bool PagePicture::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const LinkSpot* link = LinkAt(help->pos());
    // The link's area goes with the tip, so Qt hides the tip once the pointer leaves that area.
    if (link && !link->Tooltip.isEmpty())
      QToolTip::showText(help->globalPos(), link->Tooltip, this, link->Area.toAlignedRect());
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void PagePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage& image = Image();
  if (image.isNull()) {
    painter.fillRect(rect(), Qt::white);
    return;
  }
  // Outside pane mode the picture is stretched to fill the widget; a pane draws it unscaled, over
  // white where the picture ends early.
  if (!pane_) {
    painter.drawImage(rect(), image);
    return;
  }
  painter.fillRect(rect(), Qt::white);
  painter.drawImage(QPointF(0, 0), image);
  QPen edge(kPaneEdgeColour);
  edge.setStyle(Qt::DotLine);
  painter.setPen(edge);
  // The last pixel row still inside the widget: row 39 of a pane 40 high.
  if (bottomEdge_) painter.drawLine(0, height() - 1, width(), height() - 1);
  if (rightEdge_) painter.drawLine(width() - 1, 0, width() - 1, height());
}

void PagePicture::SetPagePointer(const QCursor& cursor) {
  pagePointer_ = cursor;
  // Over a link the new pointer is only stored, and appears when the link is left.
  if (!pointerOverLink_) setCursor(cursor);
}

void PagePicture::contextMenuEvent(QContextMenuEvent* event) {
  // A page with its own release handler gets the right click there, so no menu is asked for here.
  if (OnMouseUp) {
    event->accept();
    return;
  }
  emit ContextMenuAsked(event->globalPos());
}

void PagePicture::mouseMoveEvent(QMouseEvent* event) {
  ShowLinkPointer(LinkAt(event->position()) != nullptr);
  if (OnMouseMove) {
    OnMouseMove(event);
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void PagePicture::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? LinkAt(event->position()) : nullptr;
  QWidget::mousePressEvent(event);
}

void PagePicture::mouseReleaseEvent(QMouseEvent* event) {
  const LinkSpot* link = event->button() == Qt::LeftButton ? LinkAt(event->position()) : nullptr;
  // Pressing on one link and releasing on another is no click; the release then goes on to the
  // page's handler.
  const bool clicked = link && link == pressed_;
  pressed_ = nullptr;
  if (clicked && OnLinkClicked) {
    // The command may draw another page, which replaces the links.
    const std::string target = link->Target;
    OnLinkClicked(target);
    return;
  }
  if (OnMouseUp) {
    OnMouseUp(event);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void PagePicture::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click on a link is kept from the page's handler.
  if (OnDoubleClick && event->button() == Qt::LeftButton && !LinkAt(event->position())) {
    OnDoubleClick(event);
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

void PagePicture::leaveEvent(QEvent* event) {
  // No move event follows once the pointer is outside, so the hand is taken back here.
  ShowLinkPointer(false);
  if (OnPointerLeft) OnPointerLeft();
  QWidget::leaveEvent(event);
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
  // The label still receives the release when the pointer was dragged off it, and the position
  // test then drops the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

void ClickLabel::mouseMoveEvent(QMouseEvent* event) {
  emit hovered();
  QLabel::mouseMoveEvent(event);
}

}  // namespace kex
