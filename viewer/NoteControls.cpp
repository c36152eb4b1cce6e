/*
 * Makes the Qt widgets that stand for the marks on a page and turns what the user does to them
 * into calls on the page canvas. Layout runs the other way: LayOut hides the note widgets and
 * shows again those the page layout names, creating each on first use and reusing it by its index
 * afterwards. While the code itself changes the controls, layingOutNotes_ mutes the focus handlers
 * and the yellow note's text handler, so the canvas does not take layout for user input.
 * Yellow-note frames and resize grips are children of the page area and have to be moved after the
 * picture, while text-note boxes, their handles and the selection dots are children of the
 * picture. Canvas() can be null, so event handlers test it before use.
 */
#include "viewer/NoteControls.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "annot/PageCanvas.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtSurface.h"
#include "viewer/CanvasPage.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/PagePicture.h"
#include "viewer/PageView.h"
#include "viewer/ViewerContext.h"
#include "viewer/WindowBars.h"

namespace kex {
namespace {

constexpr int kDeleteNoteText = 464;
constexpr int kNoteFontText = 465;
constexpr int kNoteFontColourText = 466;
constexpr int kNoteBackgroundText = 467;

const QColor kDotColour(0, 0, 255);
const QColor kGripColour(0, 0, 192);
const QColor kMoveHandleColour(128, 128, 255);
const QColor kMenuHandleColour(0, 0, 192);

// The note's text runs as long in its box as on the page and on paper.
QFont NoteFont(SurfaceFont f) {
  // Written as a negated test so that a NaN size falls back to 8 as well, along with zero and
  // negative sizes.
  if (!(f.size > 0)) f.size = 8;
  return PageWidgetFont(f);
}

}  // namespace

// BuildGrips comes first because it also sizes the lists of dots, frames and boxes. The page area
// and the picture have to exist already, as the grips and handles are made as their children.
NoteControls::NoteControls(const WindowServices& services, WindowBars& bars, PageView& view, CanvasPage& page)
    : services_(services), bars_(bars), view_(view), page_(page) {
  BuildGrips();
  BuildTextNoteHandles();
  BuildNoteMenu();
}

void NoteControls::BuildGrips() {
  // Each list has one slot more than its highest index, so the canvas's numbers, which start at 1,
  // index it directly and slot 0 stays null. The widgets themselves are made on first use.
  dots_.assign(5, nullptr);
  frames_.assign(kMaxYellowNotesOnPage + 1, nullptr);
  textNotes_.assign(kMaxTextNotesOnPage + 1, nullptr);
  grips_.clear();
  const char* gripNames[] = {"Dott", "DottNS", "DottWE", "DottU1", "DottU2", "DottU3", "DottU4", "DottU5"};
  const Qt::CursorShape gripPointers[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeHorCursor};
  // The first three grips can be dragged: corner, bottom edge and right edge, in the order
  // NoteGripMoved expects. The other five get no handlers and just mark the outline of the note.
  for (int i = 0; i < 8; ++i) {
    auto* grip = new DotWidget(kGripColour, view_.PageAreaWidget);
    grip->setObjectName(gripNames[i]);
    if (i < 3) {
      grip->setCursor(gripPointers[i]);
      // A grip that had the focus records the resize when it loses it.
      grip->setFocusPolicy(Qt::ClickFocus);
      grip->OnPress = [this, i](QMouseEvent* e) {
        // The anchor is in the grip's own pixels. The grip travels with the pointer, so the anchor
        // stays valid for the whole drag and is not updated on a move.
        gripDrag_ = {i, e->position(), false};
      };
      grip->OnMove = [this, i](QMouseEvent* e) { NoteGripMoved(i, e); };
      grip->OnRelease = [this](QMouseEvent*) {
        // Every grip shows again around the note's new size.
        if (gripDrag_.Moved && gripFrame_ != 0) ShowResizeGrips(gripFrame_);
        gripDrag_ = {};
      };
      grip->OnFocusOut = [this] {
        // Laying out notes can move the focus without the user having done anything; the flag
        // keeps that from being recorded as the end of a resize.
        if (Canvas() && !layingOutNotes_) {
          CanvasPage::Scope scope(page_);
          Canvas()->GripLeft();
        }
      };
    }
    grips_.push_back(grip);
  }
}

// A single pair of handles serves every text note. Which note a drag belongs to is fixed when the
// button goes down, from the canvas's CurrentTextNote, and index 0 makes the drag do nothing.
void NoteControls::BuildTextNoteHandles() {
  DotMoveTextNote = new DotWidget(kMoveHandleColour, view_.p1);
  DotMoveTextNote->setObjectName("DotMoveTextNote");
  DotMoveTextNote->setCursor(Qt::SizeAllCursor);
  DotMoveTextNote->OnPress = [this](QMouseEvent* e) {
    handleDrag_ = {Canvas() ? Canvas()->CurrentTextNote : 0, e->position(), false};
  };
  DotMoveTextNote->OnMove = [this](QMouseEvent* e) {
    if (MouseButtonsValue(e->buttons()) != kLeftButton || !Canvas() || handleDrag_.Index == 0) return;
    TextNoteBox* box = TextNote(handleDrag_.Index);
    if (!box) return;
    const QPointF delta = e->position() - handleDrag_.Anchor;
    const double z = Canvas()->Zoom();
    // The pointer position is relative to the handle, which moves here, so each delta starts again
    // from the anchor. With the anchor at x 5 and the pointer at 9, the handle moves 4 and the
    // pointer is back at 5.
    DotMoveTextNote->move(DotMoveTextNote->pos() + delta.toPoint());
    const int menuSide = ControlExtent(kGripSize * z);
    // The menu handle and the box are placed from the move handle, not moved by the delta
    // themselves, so rounding cannot make the three drift apart. With the move handle at x 100, y
    // 50, 8 high, and a menu side of 8, the menu handle goes to 92, 50 and the box to 92, 58.
    DotMenuTextNote->move(DotMoveTextNote->x() - menuSide, DotMoveTextNote->y());
    box->move(DotMoveTextNote->x() - menuSide, DotMoveTextNote->y() + DotMoveTextNote->height());
    handleDrag_.Moved = true;
    const QPointF at = view_.PageUnits(box->pos());
    CanvasPage::Scope scope(page_);
    // The last argument is false for each step of the drag; the release makes the same call with
    // true for the final place.
    Canvas()->TextNoteMoved(handleDrag_.Index, at.x(), at.y(), false);
  };
  DotMoveTextNote->OnRelease = [this](QMouseEvent*) {
    // Without the Moved test a plain click on the handle would be reported as a move.
    if (Canvas() && handleDrag_.Moved) {
      if (TextNoteBox* box = TextNote(handleDrag_.Index)) {
        const QPointF at = view_.PageUnits(box->pos());
        CanvasPage::Scope scope(page_);
        Canvas()->TextNoteMoved(handleDrag_.Index, at.x(), at.y(), true);
      }
    }
    handleDrag_ = {};
  };
  DotMenuTextNote = new DotWidget(kMenuHandleColour, view_.p1);
  DotMenuTextNote->setObjectName("DotMenuTextNote");
  DotMenuTextNote->setCursor(Qt::PointingHandCursor);
  DotMenuTextNote->OnRelease = [this](QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) PopupNoteMenu();
  };
}

// The entries are added before the connects, since MenuEntry finds each action by the key it was
// added under.
void NoteControls::BuildNoteMenu() {
  QMainWindow& window = services_.window;
  contextmenu2 = new QMenu(&window);
  contextmenu2->setObjectName("contextmenu2");
  bars_.AddMenuEntry(contextmenu2, "deletenote", kDeleteNoteText);
  bars_.AddMenuEntry(contextmenu2, "notesmenu_line", -1);
  bars_.AddMenuEntry(contextmenu2, "notesfonts", kNoteFontText);
  bars_.AddMenuEntry(contextmenu2, "menufontcolor", kNoteFontColourText);
  bars_.AddMenuEntry(contextmenu2, "backgroundcolor", kNoteBackgroundText);

  connect(bars_.MenuEntry("deletenote"), &QAction::triggered, this, [this] {
    if (!Canvas()) return;
    CanvasPage::Scope scope(page_);
    // The item acts on what the canvas has selected, not on a widget. That is why a yellow note's
    // menu button tells the canvas the note is focused before it opens the menu.
    Canvas()->DeleteSelected();
  });
  connect(bars_.MenuEntry("notesfonts"), &QAction::triggered, this, [this] { notesfonts_Click(); });
  connect(bars_.MenuEntry("menufontcolor"), &QAction::triggered, this, [this] { menufontcolor_Click(); });
  connect(bars_.MenuEntry("backgroundcolor"), &QAction::triggered, this, [this] { backgroundcolor_Click(); });
}

PageCanvas* NoteControls::Canvas() const { return page_.Canvas(); }

// Deleting a null slot is harmless, so unused indexes need no test. commentbox and TextNote check
// an index against the page limits and not against the size of the list, so neither may be called
// once the lists are cleared. The dots, the text-note handles and the menu are not deleted here
// and go with their parents.
void NoteControls::TearDown() {
  for (QWidget* w : frames_) delete w;
  for (QWidget* w : textNotes_) delete w;
  for (QWidget* w : grips_) delete w;
  frames_.clear();
  textNotes_.clear();
  grips_.clear();
}

// --- selection dots ------------------------------------------------------------------

void NoteControls::ShowSelectionDots(const DotPlacement& d) {
  const int side = ControlExtent(d.Size);
  for (int i = 1; i <= 4; ++i) {
    if (!dots_[static_cast<size_t>(i)]) {
      auto* dot = new DotWidget(kDotColour, view_.p1);
      dot->setObjectName(QString("dotmarker%1").arg(i));
      dot->setAttribute(Qt::WA_TransparentForMouseEvents);
      dots_[static_cast<size_t>(i)] = dot;
    }
    const QPointF at = view_.PagePixels(d.Left[static_cast<size_t>(i - 1)], d.Top[static_cast<size_t>(i - 1)]);
    DotWidget* dot = dots_[static_cast<size_t>(i)];
    dot->setGeometry(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())), side, side);
    dot->show();
    dot->raise();
  }
}

void NoteControls::HideSelectionDots() {
  for (DotWidget* dot : dots_)
    if (dot) dot->hide();
}

DotWidget* NoteControls::dotmarker(int i) const {
  return i >= 1 && i <= 4 ? dots_[static_cast<size_t>(i)] : nullptr;
}

DotWidget* NoteControls::ResizeGrip(int i) const {
  // Checked against the real size of the list, so this gives null after TearDown too.
  return i >= 0 && i < static_cast<int>(grips_.size()) ? grips_[static_cast<size_t>(i)] : nullptr;
}

// --- notes -----------------------------------------------------------------------------

YellowNoteFrame* NoteControls::commentbox(int k) const {
  // Null stands both for an index out of range and for a frame not made yet, so a caller needs one
  // test for the two.
  return k >= 1 && k <= kMaxYellowNotesOnPage ? frames_[static_cast<size_t>(k)] : nullptr;
}

TextNoteBox* NoteControls::TextNote(int n) const {
  return n >= 1 && n <= kMaxTextNotesOnPage ? textNotes_[static_cast<size_t>(n)] : nullptr;
}

YellowNoteFrame* NoteControls::EnsureFrame(int k) {
  if (k < 1 || k > kMaxYellowNotesOnPage) return nullptr;
  // f refers to the slot in frames_, so assigning it stores the new frame. The lambdas below
  // capture the pointer's value at that moment, so they have to come after the assignment.
  YellowNoteFrame*& f = frames_[static_cast<size_t>(k)];
  if (f) return f;
  f = new YellowNoteFrame(k, view_.PageAreaWidget);
  NoteTextArea* text = f->textocommentbox;
  text->OnFocusIn = [this, k] {
    if (!Canvas() || layingOutNotes_) return;
    CanvasPage::Scope scope(page_);
    Canvas()->YellowNoteFocused(k);
  };
  text->OnFocusOut = [this, k] {
    if (!Canvas() || layingOutNotes_) return;
    CanvasPage::Scope scope(page_);
    Canvas()->YellowNoteLeft(k);
  };
  text->OnClick = [this, k] {
    if (!Canvas()) return;
    CanvasPage::Scope scope(page_);
    // The flag tells a click in the text from one on the strip, which passes false.
    Canvas()->YellowNoteClicked(k, true);
  };
  // Qt sends textChanged for changes made by code as well, so without the layingOutNotes_ test
  // filling a note in SetNoteControl would reach the canvas as typing. The canvas answers with the
  // character set that now holds the text, or with nothing when it does not take the text.
  connect(text, &QPlainTextEdit::textChanged, this, [this, k, f] {
    if (!Canvas() || layingOutNotes_) return;
    if (const std::optional<int32_t> charset = Canvas()->YellowNoteTextChanged(k, f->NoteText())) {
      f->Charset = *charset;
      return;
    }
    // Letters no character set holds together were typed: the note shows
    // again what it keeps.
    const int32_t slot = Canvas()->Table.FindAnnotation(Canvas()->CurrentPage(), k, kYellowNoteKind);
    if (slot != 0) f->TakeBackTyping(Canvas()->Table.Slot(slot).Text);
  });

  DotWidget* strip = f->labelcommentbox;
  strip->OnPress = [this, k](QMouseEvent* e) {
    if (!Canvas() || e->button() != Qt::LeftButton) return;
    noteDrag_ = {k, e->position(), false};
    CanvasPage::Scope scope(page_);
    Canvas()->YellowNoteFocused(k);
  };
  strip->OnMove = [this, k, f](QMouseEvent* e) {
    if (MouseButtonsValue(e->buttons()) != kLeftButton || noteDrag_.Index != k) return;
    // The grips would stay behind around the old place, so they go at the first real movement and
    // not on the press, which may turn out to be a click.
    if (!noteDrag_.Moved) HideResizeGrips();
    const QPoint page = view_.p1->pos();
    // The frame is placed in the page area, but the limits are those of the picture, so the
    // picture's position is taken off first. With the frame at x 150, the picture at 40 and a
    // pointer 5 past the anchor, the wanted offset is 115; if that is allowed, the frame goes to
    // 40 + 115 = 155.
    const QPoint to = f->pos() - page + (e->position() - noteDrag_.Anchor).toPoint();
    // The note stays on the page, where it is seen and printed whole.
    const auto [left, top] =
        KeepNoteOnPage(to.x(), to.y(), f->width(), f->height(), view_.p1->width(), view_.p1->height());
    // Kept relative to the picture, so Place can put the frame back in the same spot of the page
    // when the picture moves.
    f->Offset = QPointF(left, top);
    f->move(page + f->Offset.toPoint());
    noteDrag_.Moved = true;
  };
  strip->OnRelease = [this, k, f](QMouseEvent* e) {
    if (!Canvas() || e->button() != Qt::LeftButton) return;
    // Read before the drag is reset on the next line, which clears both values.
    const bool moved = noteDrag_.Moved && noteDrag_.Index == k;
    noteDrag_ = {};
    CanvasPage::Scope scope(page_);
    if (moved) {
      // The move is kept as soon as the button is let go.
      Canvas()->YellowNoteMoved(k, f->Offset.x() * kTwipsPerPixel, f->Offset.y() * kTwipsPerPixel);
      f->textocommentbox->setFocus(Qt::MouseFocusReason);
    } else {
      Canvas()->YellowNoteClicked(k, false);
    }
  };
  f->notes_menu->OnRelease = [this, k](QMouseEvent* e) {
    if (!Canvas() || e->button() != Qt::LeftButton) return;
    {
      // This block closes the Scope before the menu opens. The menu's exec runs an event loop
      // until it is closed, and the menu's items open Scopes of their own.
      CanvasPage::Scope scope(page_);
      Canvas()->YellowNoteFocused(k);
    }
    PopupNoteMenu();
  };
  return f;
}

// The counterpart of EnsureFrame. The box is a child of the picture and moves with it, so no
// offset is kept for it and Place leaves it alone.
TextNoteBox* NoteControls::EnsureTextNote(int n) {
  if (n < 1 || n > kMaxTextNotesOnPage) return nullptr;
  TextNoteBox*& b = textNotes_[static_cast<size_t>(n)];
  if (b) return b;
  b = new TextNoteBox(n, view_.p1);
  b->OnFocusIn = [this, n] {
    if (!Canvas() || layingOutNotes_) return;
    CanvasPage::Scope scope(page_);
    Canvas()->TextNoteFocused(n);
  };
  b->OnFocusOut = [this, n] {
    if (!Canvas() || layingOutNotes_) return;
    CanvasPage::Scope scope(page_);
    Canvas()->TextNoteLeft(n);
  };
  b->OnClick = [this, n] {
    if (!Canvas()) return;
    CanvasPage::Scope scope(page_);
    Canvas()->TextNoteClicked(n);
  };
  b->OnKeyPress = [this, n, b](QKeyEvent* e) {
    if (!Canvas()) return;
    // Backspace goes to the canvas as 8, and any other key as the one byte its text has in the
    // note's character set: an "A" gives 65. Control characters below 32, keys without text and
    // letters that take several bytes leave 0 and are not passed on here.
    int key = 0;
    if (e->key() == Qt::Key_Backspace) {
      key = 8;
    } else {
      const std::string typed = ToCharset(e->text(), b->Charset);
      if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) >= 32) key = static_cast<unsigned char>(typed[0]);
    }
    if (key == 0) return;
    double width = 0;
    {
      CanvasPage::Scope scope(page_);
      width = Canvas()->TextNoteKeyPress(n, ToCharset(b->text(), b->Charset), key, b->width() * kTwipsPerPixel);
    }
    SizeTextNote(n, b, width);
  };
  // Every change the user makes, not keys alone: a paste, a cut, an undo,
  // a drop, an input method.
  connect(b, &QLineEdit::textEdited, this, [this, n, b](const QString& text) {
    if (!Canvas()) return;
    double width = b->width() * kTwipsPerPixel;
    std::optional<int32_t> charset;
    {
      CanvasPage::Scope scope(page_);
      // The text goes over as UTF-8 and not in the box's character set, because the canvas may
      // settle on a different set for it. The width goes in as the present one and may come back
      // changed.
      charset = Canvas()->TextNoteTextChanged(n, text.toStdString(), &width);
    }
    if (charset) {
      b->Charset = *charset;
      // Compared in whole pixels, so a change in drawing units too small to show causes no resize.
      if (ControlExtent(width) != b->width()) SizeTextNote(n, b, width);
      return;
    }
    const int32_t slot = Canvas()->Table.FindAnnotation(Canvas()->CurrentPage(), n, kTextNoteKind);
    if (slot == 0) return;
    const QString kept = FromCharset(Canvas()->Table.Slot(slot).Text, b->Charset);
    // Worked out before setText, which moves the cursor. If a letter is refused after the "a" of
    // "abc", the text has 4 letters and the cursor is at 2, so it returns to 2 - (4 - 3) = 1. The
    // clamp covers larger edits that would land outside the kept text.
    const int cursor = b->cursorPosition() - static_cast<int>(text.size() - kept.size());
    b->setText(kept);
    b->setCursorPosition(std::clamp(cursor, 0, static_cast<int>(kept.size())));
    SizeTextNote(n, b, width);
  });
  return b;
}

void NoteControls::SizeTextNote(int n, TextNoteBox* b, double width) {
  b->resize(ControlExtent(width), b->height());
  // Scrolled no further than the text needs: all of it shows.
  b->setCursorPosition(b->cursorPosition());
  // The handles are shared, so they are resized just when they belong to this note. The move
  // handle takes the box's width less the menu handle's: a box of 120 with a menu side of 8 leaves
  // 112, and never less than 1.
  if (DotMoveTextNote->isVisible() && Canvas()->CurrentTextNote == n)
    DotMoveTextNote->resize(std::max(1, b->width() - ControlExtent(kGripSize * Canvas()->Zoom())),
                            DotMoveTextNote->height());
}

// Does by hand what the focus-out handlers do, since those are muted during a layout, and so must
// run before layingOutNotes_ is set. The result tells whether a visible note held the focus, even
// one whose table entry is already gone.
bool NoteControls::LeaveFocusedNote() {
  // A note whose control is about to go records its last change first,
  // unless the note itself is gone.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !Canvas()) return false;
  const int32_t page = Canvas()->CurrentPage();
  for (int k = 1; k <= kMaxYellowNotesOnPage; ++k) {
    YellowNoteFrame* f = commentbox(k);
    if (!f || f->isHidden() || (focus != f->textocommentbox && focus != f->labelcommentbox)) continue;
    if (Canvas()->Table.FindAnnotation(page, k, kYellowNoteKind) != 0) Canvas()->YellowNoteLeft(k);
    return true;
  }
  for (int n = 1; n <= kMaxTextNotesOnPage; ++n) {
    TextNoteBox* b = TextNote(n);
    if (!b || b->isHidden() || focus != b) continue;
    if (Canvas()->Table.FindAnnotation(page, n, kTextNoteKind) != 0) Canvas()->TextNoteLeft(n);
    return true;
  }
  return false;
}

// Both callers set layingOutNotes_ first; otherwise filling a yellow note's text would be reported
// as an edit. Position and size come in drawing units, and the widget of that index is reused with
// whatever it showed before, so every property is set again.
void NoteControls::SetNoteControl(const NoteLayout& n) {
  const QColor back = ColourOf(n.BackColour), fore = ColourOf(n.ForeColour);
  if (n.Yellow) {
    YellowNoteFrame* f = EnsureFrame(n.ControlIndex);
    if (!f) return;
    f->Offset = QPointF(n.Left / kTwipsPerPixel, n.Top / kTwipsPerPixel);
    f->resize(ControlExtent(n.Width), ControlExtent(n.Height));
    f->move((QPointF(view_.p1->pos()) + f->Offset).toPoint());
    f->Arrange();
    f->textocommentbox->setFont(NoteFont(n.Font));
    f->SetColours(back, fore);
    f->Charset = n.Font.charset;
    f->SetNoteText(n.Text);
    f->show();
    f->raise();
    return;
  }
  TextNoteBox* b = EnsureTextNote(n.ControlIndex);
  if (!b) return;
  const QPointF at = view_.PagePixels(n.Left, n.Top);
  b->setFont(NoteFont(n.Font));
  b->SetColours(back, fore);
  // Set before the text is converted on the next line, which reads it; a set left over from the
  // box's former note would decode the bytes wrongly.
  b->Charset = n.Font.charset;
  b->setText(FromCharset(n.Text, b->Charset));
  b->setGeometry(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())), ControlExtent(n.Width),
                 ControlExtent(n.Height));
  b->show();
  b->raise();
}

void NoteControls::LayOut(const PageAnnotationLayout& layout) {
  const bool noteHadFocus = LeaveFocusedNote();
  layingOutNotes_ = true;
  // Moved after the flag is set, so the focus-out does not record the note a second time, and
  // before the hiding, so Qt does not pass the focus from a hidden note to some other control.
  if (noteHadFocus) view_.p1->setFocus(Qt::OtherFocusReason);
  // Hiding all of them first means a widget whose index is absent from the new layout stays
  // hidden, with no need to compare the old page with the new.
  for (YellowNoteFrame* f : frames_)
    if (f) f->hide();
  for (TextNoteBox* b : textNotes_)
    if (b) b->hide();
  for (const NoteLayout& n : layout.Notes) SetNoteControl(n);
  layingOutNotes_ = false;
}

void NoteControls::ShowNewNote(const NoteLayout& note) {
  layingOutNotes_ = true;
  NoteLayout empty = note;
  empty.Text.clear();
  SetNoteControl(empty);
  layingOutNotes_ = false;
  // The focus comes once the click that placed the note is over, as the
  // note's own selection expects the new mark to be complete.
  QWidget* text = nullptr;
  if (note.Yellow) {
    if (YellowNoteFrame* f = commentbox(note.ControlIndex)) text = f->textocommentbox;
  } else {
    text = TextNote(note.ControlIndex);
  }
  // The text widget is the timer's context object, so the call is dropped if the widget is deleted
  // first. By the time it runs layingOutNotes_ is false again, and the focus reaches the canvas as
  // usual.
  if (text) QTimer::singleShot(0, text, [text] { text->setFocus(Qt::MouseFocusReason); });
}

void NoteControls::Place() {
  for (YellowNoteFrame* f : frames_)
    if (f && !f->isHidden()) f->move((QPointF(view_.p1->pos()) + f->Offset).toPoint());
  // The corner grip answers for all of them: ShowResizeGrips and HideResizeGrips treat them
  // together, and during a corner drag it is the one that stays visible.
  if (gripFrame_ != 0 && grips_[0]->isVisible()) PlaceResizeGripsAround(gripFrame_);
}

// Takes the frame's present place and size in pixels, converts them to drawing units for the
// placement and turns the result back into pixels. The grips' side does not follow the zoom,
// unlike that of the text-note handles.
void NoteControls::PlaceResizeGripsAround(int frame) {
  YellowNoteFrame* f = commentbox(frame);
  if (!f) return;
  const GripPlacement g = PlaceResizeGrips(f->x() * kTwipsPerPixel, f->y() * kTwipsPerPixel,
                                            f->width() * kTwipsPerPixel, f->height() * kTwipsPerPixel);
  const int side = ControlExtent(kGripSize);
  for (size_t i = 0; i < grips_.size(); ++i)
    grips_[i]->setGeometry(Pixels(g.Left[i]), Pixels(g.Top[i]), side, side);
}

void NoteControls::ShowResizeGrips(int frame) {
  YellowNoteFrame* f = commentbox(frame);
  if (!f || f->isHidden()) return;
  gripFrame_ = frame;
  PlaceResizeGripsAround(frame);
  for (DotWidget* g : grips_) {
    g->show();
    g->raise();
  }
}

void NoteControls::HideResizeGrips() {
  // gripFrame_ keeps its value, which is why Place also tests whether the grips are visible.
  for (DotWidget* g : grips_) g->hide();
}

void NoteControls::NoteGripMoved(int grip, QMouseEvent* e) {
  if (MouseButtonsValue(e->buttons()) != kLeftButton || !Canvas() || gripDrag_.Index != grip) return;
  YellowNoteFrame* f = commentbox(gripFrame_);
  if (!f) return;
  const NoteGrip kind = grip == 0 ? NoteGrip::Corner : grip == 1 ? NoteGrip::Bottom : NoteGrip::Right;
  if (!gripDrag_.Moved && kind == NoteGrip::Corner) {
    // Only the corner shows while it is dragged.
    for (size_t i = 1; i < grips_.size(); ++i) grips_[i]->hide();
  }
  // Set before the early return for an unchanged size, so the release brings back the grips hidden
  // above even if the note never changed.
  gripDrag_.Moved = true;
  const QPointF delta = e->position() - gripDrag_.Anchor;
  DotWidget* g = grips_[static_cast<size_t>(grip)];
  // The new size runs from the frame's corner to where the grip would stand. With the frame at x
  // 40, the grip at 140 and the pointer 10 past the anchor, the proposed width is 110 pixels,
  // converted to drawing units. ResizedNoteFrame then settles the size from this, the old size and
  // the kind of grip.
  const double proposedWidth = (g->x() + delta.x() - f->x()) * kTwipsPerPixel;
  const double proposedHeight = (g->y() + delta.y() - f->y()) * kTwipsPerPixel;
  const auto [width, height] = ResizedNoteFrame(kind, f->width() * kTwipsPerPixel, f->height() * kTwipsPerPixel,
                                                proposedWidth, proposedHeight);
  const QSize size(ControlExtent(width), ControlExtent(height));
  if (size == f->size()) return;
  f->resize(size);
  f->Arrange();
  PlaceResizeGripsAround(gripFrame_);
  CanvasPage::Scope scope(page_);
  // Reports the size the frame really took in whole pixels, not the proposed one, so the stored
  // note matches what is shown.
  Canvas()->YellowNoteResized(gripFrame_, kind, f->width() * kTwipsPerPixel, f->height() * kTwipsPerPixel);
}

void NoteControls::ShowTextNoteHandles(int box) {
  TextNoteBox* b = TextNote(box);
  if (!b || !Canvas()) return;
  const TextNoteHandles h = PlaceTextNoteHandles(b->x() * kTwipsPerPixel, b->y() * kTwipsPerPixel,
                                                 b->width() * kTwipsPerPixel, Canvas()->Zoom());
  DotMenuTextNote->setGeometry(Pixels(h.MenuLeft), Pixels(h.MenuTop), ControlExtent(h.MenuSize),
                               ControlExtent(h.MenuSize));
  // The floor of 15 is in drawing units and applies before the conversion: a width of 4 becomes
  // 15, so the handle over a very narrow box can still be grabbed.
  DotMoveTextNote->setGeometry(Pixels(h.MoveLeft), Pixels(h.MoveTop), ControlExtent(std::max(h.MoveWidth, 15.0)),
                               ControlExtent(h.MoveHeight));
  for (DotWidget* w : {DotMenuTextNote, DotMoveTextNote}) {
    w->show();
    w->raise();
  }
}

void NoteControls::HideTextNoteHandles() {
  DotMoveTextNote->hide();
  DotMenuTextNote->hide();
}

// --- the note menu ----------------------------------------------------------------------

void NoteControls::PopupNoteMenu() { contextmenu2->exec(QCursor::pos()); }

// Brings one note's widget in line with its table entry after a menu change, without laying out
// the whole page. Slot 0 means no mark is selected, and a note without a widget is passed over.
void NoteControls::ApplyNoteFontAndColours(int32_t slot) {
  if (!Canvas() || slot == 0) return;
  const AnnotationEntry& e = Canvas()->Table.Slot(slot);
  SurfaceFont shown;
  shown.name = e.FontName;
  // The table keeps the size without zoom: an entry with size 0 at zoom 1.5 is shown at 1.5 × 8 =
  // 12.
  shown.size = Canvas()->Zoom() * (e.FontSize > 0 ? e.FontSize : 8);
  shown.bold = e.Bold;
  shown.italic = e.Italic;
  const QFont font = NoteFont(shown);
  const QColor back = ColourOf(ColourFromText(e.BackColour)), fore = ColourOf(ColourFromText(e.ForeColour));
  if (e.Kind == kYellowNoteKind) {
    if (YellowNoteFrame* f = commentbox(e.ControlIndex)) {
      f->textocommentbox->setFont(font);
      f->SetColours(back, fore);
    }
  } else if (e.Kind == kTextNoteKind) {
    if (TextNoteBox* b = TextNote(e.ControlIndex)) {
      b->setFont(font);
      b->SetColours(back, fore);
    }
  }
}

void NoteControls::notesfonts_Click() {
  if (!Canvas()) return;
  // Remembered before the dialog opens, so the widget refreshed at the end is the one of the mark
  // that was selected at the start.
  const int32_t slot = Canvas()->Table.CurrentAnnotation;
  const AnnotationEntry e = Canvas()->Table.Slot(slot);
  if (e.Kind != kYellowNoteKind && e.Kind != kTextNoteKind) return;
  QFont preset(FromCp1252(e.FontName));
  preset.setPointSizeF(e.FontSize > 0 ? e.FontSize : 8);
  preset.setBold(e.Bold);
  preset.setItalic(e.Italic);
  bool ok = false;
  QFont chosen;
  {
    ModalDialogGuard guard(services_.ctx.flags);
    chosen = QFontDialog::getFont(&ok, preset, &services_.window);
  }
  // A cancelled dialog gives back what it was opened with.
  if (!ok) chosen = preset;
  {
    CanvasPage::Scope scope(page_);
    // Also reached after a cancel, with the preset's values. The size is the one without zoom, as
    // the table keeps it.
    Canvas()->SetNoteFont(ToCp1252(chosen.family()), chosen.pointSizeF(), chosen.bold(), chosen.italic());
  }
  ApplyNoteFontAndColours(slot);
}

// Serves both colour items. A cancelled dialog gives an invalid colour, and then the preset goes
// back to the canvas unchanged.
void NoteControls::ChooseNoteColour(bool background) {
  if (!Canvas()) return;
  const int32_t slot = Canvas()->Table.CurrentAnnotation;
  const int32_t preset = Canvas()->NoteColourPreset(background);
  QColor chosen;
  {
    ModalDialogGuard guard(services_.ctx.flags);
    chosen = QColorDialog::getColor(ColourOf(preset), &services_.window);
  }
  {
    CanvasPage::Scope scope(page_);
    Canvas()->SetNoteColour(background, chosen.isValid() ? ColourNumber(chosen) : preset);
  }
  ApplyNoteFontAndColours(slot);
}

}  // namespace kex
