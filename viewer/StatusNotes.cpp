#include "viewer/StatusNotes.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QListView>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>
#include <vector>

#include "document/PageFit.h"
#include "document/ReportSession.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {

// The list's share of its screen, and the room between its notes.
constexpr double kListScreenShare = 0.6;
constexpr int kRowSpacing = 3;

// The notes of one page, each read from the session whenever the list asks
// for it: the list keeps no copy of the lines they quote.
class PageNotesModel : public QAbstractListModel {
 public:
  PageNotesModel(std::function<const ReportSession*()> session, int32_t page, QObject* parent)
      : QAbstractListModel(parent), session_(std::move(session)), shown_(session_()) {
    if (shown_) notes_ = paging::PageFitNotes(*shown_, page);
  }
  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(notes_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(notes_.size()) || role != Qt::DisplayRole) return {};
    const ReportSession* s = session_();
    const size_t at = notes_[index.row()];
    if (!s || s != shown_ || at >= s->Pages.FitNotes.size()) return {};
    return FromCp1252(paging::FitNoteText(*s, s->Pages.FitNotes[at]));
  }

 private:
  const std::function<const ReportSession*()> session_;
  const ReportSession* const shown_;
  std::vector<size_t> notes_;
};

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setTextFormat(Qt::PlainText);
}

QSize StatusLine::sizeHint() const { return minimumSizeHint(); }

QSize StatusLine::minimumSizeHint() const {
  const QMargins m = contentsMargins();
  return {m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  const QRect room = contentsRect();
  QString line = text();
  line.replace('\n', ' ');
  line = fontMetrics().elidedText(line, Qt::ElideRight, room.width());
  style()->drawItemText(&painter, room, Qt::AlignLeft | Qt::AlignVCenter, option.palette, isEnabled(), line,
                        foregroundRole());
}

PageNotesList::PageNotesList(QWidget* parent, std::function<const ReportSession*()> session, int32_t page,
                             const QString& title)
    : QDialog(parent) {
  setObjectName("PageNotes");
  setWindowTitle(title);
  auto* rows = new QListView(this);
  rows->setObjectName("PageNotesRows");
  rows->setModel(new PageNotesModel(std::move(session), page, rows));
  // Each note whole: a long line breaks where it must, within the list's width.
  rows->setWordWrap(true);
  rows->setSpacing(kRowSpacing);
  rows->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows->setResizeMode(QListView::Adjust);
  // Many notes are laid out a batch at a time, the list usable meanwhile.
  rows->setLayoutMode(QListView::Batched);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rows);
  layout->addWidget(buttons);
  const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QSize room = screen->availableSize() * kListScreenShare;
    resize(room.width(), room.height() / 2);
  }
}

}  // namespace kex
