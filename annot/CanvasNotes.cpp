// The notes on the page: yellow notes and text notes as they are edited,
// moved, sized, coloured and given fonts, and where their grips and
// handles stand.
#include <algorithm>
#include <optional>
#include <utility>

#include "annot/AnnotationTexts.h"
#include "annot/PageCanvas.h"
#include "common/Numbers.h"
#include "common/SideFiles.h"
#include "platform/CodePage.h"
#include "platform/Surface.h"

namespace kex {

namespace {

constexpr int kBackspace = 8;

int32_t Whole(double v) { return ToWhole32(v); }

// Note text as the table keeps it: lines end in CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (c == '\r' || c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

GripPlacement PlaceResizeGrips(double l, double t, double w, double h) {
  const double g = kGripSize, c = kGripCentring;
  GripPlacement p;
  p.Left = {l + w, l + w / 2 - c, l + w, l - g, l + w / 2 - c, l + w, l - g, l - g};
  p.Top = {t + h, t + h, t + h / 2 - c, t - g, t - g, t - g, t + h / 2 - c, t + h};
  return p;
}

TextNoteHandles PlaceTextNoteHandles(double boxLeft, double boxTop, double boxWidth, double zoom) {
  TextNoteHandles h;
  h.MenuSize = kGripSize * zoom;
  h.MoveHeight = kGripSize * zoom;
  h.MoveTop = boxTop - h.MoveHeight;
  h.MoveLeft = boxLeft + kGripSize * zoom;
  h.MoveWidth = boxWidth - kGripSize * zoom;
  h.MenuLeft = boxLeft;
  h.MenuTop = h.MoveTop;
  return h;
}

std::pair<double, double> TextNoteBoxForHandle(double moveLeft, double moveTop, double moveHeight, double zoom) {
  return {moveLeft - kGripSize * zoom, moveTop + moveHeight};
}

std::pair<double, double> ResizedNoteFrame(NoteGrip grip, double width, double height, double proposedWidth,
                                           double proposedHeight) {
  double w = width, h = height;
  if (grip != NoteGrip::Bottom && proposedWidth > kMinNoteSize) w = proposedWidth;
  if (grip == NoteGrip::Corner && proposedHeight > kMinNoteSize) h = proposedHeight;
  if (grip == NoteGrip::Bottom && proposedHeight > kMinNoteHeightBottom) h = proposedHeight;
  return {w, h};
}

std::pair<double, double> KeepNoteOnPage(double left, double top, double width, double height, double pageWidth,
                                         double pageHeight) {
  auto keep = [](double at, double size, double page) { return std::max(0.0, std::min(at, page - size)); };
  return {keep(left, width, pageWidth), keep(top, height, pageHeight)};
}

// --- yellow notes ------------------------------------------------------------------

void PageCanvas::YellowNoteFocused(int32_t frame) {
  CurrentNoteBox = frame;
  view_.HideTextNoteHandles();
  Table.CurrentAnnotation = Table.FindAnnotation(CurrentPage(), frame, kYellowNoteKind);
  view_.HideResizeGrips();
  view_.ShowResizeGrips(frame);
}

void PageCanvas::YellowNoteClicked(int32_t frame, bool textArea) {
  CurrentNoteBox = frame;
  Table.CurrentAnnotation = Table.FindAnnotation(CurrentPage(), frame, kYellowNoteKind);
  if (Table.CurrentTool == kEraserTool) {
    KeyUp(kDeleteKeyCode, 0);
    return;
  }
  if (textArea) view_.ShowResizeGrips(frame);
}

std::optional<int32_t> PageCanvas::YellowNoteTextChanged(int32_t frame, std::string_view typed) {
  // The note's own entry, looked up again: the selection may have moved on.
  const int32_t slot = Table.FindAnnotation(CurrentPage(), frame, kYellowNoteKind);
  if (slot == 0) return std::nullopt;
  return KeepTypedText(slot, WithCrLf(std::string(typed)));
}

std::optional<int32_t> PageCanvas::KeepTypedText(int32_t slot, std::string typed) {
  AnnotationEntry& e = Table.Slot(slot);
  const LayoutState& l = session_.Interp.Layout;
  const std::u32string letters = DecodeUtf8(typed);
  const std::optional<NoteBytes> kept = NoteTextBytes(letters, e.Charset, l.OpenDelimiter, l.CloseDelimiter);
  if (!kept) {
    // Said before anything is lost: the letters no set holds beside the rest.
    std::u32string lacking;
    for (char32_t c : letters)
      if (!EncodeCodePageExactly(std::u32string(1, c), CodePageOfCharset(e.Charset)) &&
          lacking.find(c) == std::u32string::npos)
        lacking += c;
    Tell(annottext::kNoteLettersNotKept, "\"" + EncodeUtf8(lacking) + "\"");
    return std::nullopt;
  }
  if (e.Text == kept->Text && e.Charset == kept->Charset) return e.Charset;
  e.Text = kept->Text;
  e.Charset = kept->Charset;
  // Typed text counts as changed at once: the note may still have the focus
  // when the viewer saves or ends.
  Table.AnnotationsChanged = 1;
  return e.Charset;
}

void PageCanvas::YellowNoteLeft(int32_t) { RecordAnnotationChange(); }

bool PageCanvas::MoveNote(int32_t control, std::string_view kind, double left, double top) {
  const double z = Zoom();
  const int32_t slot = Table.FindAnnotation(CurrentPage(), control, kind);
  if (slot == 0) return false;
  AnnotationEntry& e = Table.Slot(slot);
  double x = left / z, y = top / z;
  // A yellow note is dragged by its frame: it stays whole on the page.
  if (kind == kYellowNoteKind) {
    const LayoutState& layout = session_.Interp.Layout;
    std::tie(x, y) = KeepNoteOnPage(x, y, e.Width, e.Height, layout.PageWidth, layout.PageLength);
  }
  e.X = Whole(x);
  e.Y = Whole(y);
  return true;
}

void PageCanvas::YellowNoteMoved(int32_t frame, double left, double top) {
  if (!MoveNote(frame, kYellowNoteKind, left, top)) return;
  view_.ShowResizeGrips(frame);
  RecordAnnotationChange();
}

void PageCanvas::YellowNoteResized(int32_t frame, NoteGrip grip, double width, double height) {
  const double z = Zoom();
  const int32_t slot = Table.FindAnnotation(CurrentPage(), frame, kYellowNoteKind);
  if (grip == NoteGrip::Corner) ResizeGripsPending = 1;
  if (slot == 0) return;
  AnnotationEntry& e = Table.Slot(slot);
  // Changed at once; the undo step follows when the grip is left.
  Table.AnnotationsChanged = 1;
  if (grip == NoteGrip::Corner) {
    // The grip sizes the note only: the frame's whole pixels are no truer
    // a place than the note's own.
    e.Width = Whole(width / z);
    e.Height = Whole(height / z);
    e.ControlIndex = static_cast<int16_t>(frame);
  } else if (grip == NoteGrip::Bottom) {
    e.Height = Whole(height / z);
  } else {
    e.Width = Whole(width / z);
  }
}

// --- text notes ----------------------------------------------------------------------

void PageCanvas::TextNoteFocused(int32_t box) {
  CurrentTextNote = box;
  view_.ShowTextNoteHandles(box);
  Table.CurrentAnnotation = Table.FindAnnotation(CurrentPage(), box, kTextNoteKind);
  if (Table.CurrentTool == kEraserTool) KeyUp(kDeleteKeyCode, 0);
}

void PageCanvas::TextNoteClicked(int32_t box) {
  CurrentTextNote = box;
  view_.HideResizeGrips();
  if (Table.CurrentTool != kEraserTool) return;
  // A box that kept the focus is not selected again by the click: the
  // eraser takes the note clicked, not whatever was selected last.
  Table.CurrentAnnotation = Table.FindAnnotation(CurrentPage(), box, kTextNoteKind);
  KeyUp(kDeleteKeyCode, 0);
}

double PageCanvas::TextNoteTextWidth(int32_t slot, const std::string& text) {
  const AnnotationEntry& e = Table.Slot(slot);
  Surface& page = *session_.Interp.Page;
  const SurfaceFont keep = page.Font;
  page.Font.name = e.FontName.empty() ? kTextNoteFont : e.FontName;
  page.Font.size = Zoom() * (e.FontSize != 0 ? e.FontSize : kTextNoteFontSize);
  page.Font.bold = e.Bold;
  page.Font.italic = e.Italic;
  page.Font.charset = e.Charset;  // the note's, as the box reads its text
  const double width = page.TextWidth(text);
  page.Font = keep;
  return width;
}

double PageCanvas::TextNoteKeyPress(int32_t box, const std::string& text, int key, double boxWidth) {
  CurrentTextNote = box;
  const int32_t slot = Table.FindAnnotation(CurrentPage(), box, kTextNoteKind);
  const std::string typed(1, static_cast<char>(key));
  double width = boxWidth;
  const double wanted = TextNoteTextWidth(slot, text + typed + "W");
  if (wanted > width) width = wanted;
  // Backspace in an empty box takes nothing away: the box stays as it is.
  if (key == kBackspace && text.empty()) return boxWidth;
  // A letter widens the entry once the note keeps it (TextNoteTextChanged).
  if (key != kBackspace) return width;
  width = TextNoteTextWidth(slot, text + typed);
  if (slot != 0) Table.Slot(slot).Width = Whole(width / Zoom());
  return width;
}

std::optional<int32_t> PageCanvas::TextNoteTextChanged(int32_t box, std::string_view typed, double* boxWidth) {
  if (drawingTextNotes_) return std::nullopt;
  const int32_t slot = Table.FindAnnotation(CurrentPage(), box, kTextNoteKind);
  if (slot == 0) return std::nullopt;
  // The box holds one line, so breaks the user brings in become blanks;
  // those the note held already stay. The box may still show a break the
  // note keeps as a blank: the same letter to the text around the change.
  const AnnotationEntry& was = Table.Slot(slot);
  const std::string held = EncodeUtf8(DecodeCodePage(was.Text, CodePageOfCharset(was.Charset)));
  const auto same = [](char kept, char shown) {
    return kept == shown || (kept == ' ' && (shown == '\r' || shown == '\n'));
  };
  size_t head = 0;
  while (head < held.size() && head < typed.size() && same(held[head], typed[head])) ++head;
  size_t tail = 0;
  while (tail < held.size() - head && tail < typed.size() - head &&
         same(held[held.size() - 1 - tail], typed[typed.size() - 1 - tail]))
    ++tail;
  std::string line = held.substr(0, head);
  for (char c : typed.substr(head, typed.size() - head - tail)) line += c == '\r' || c == '\n' ? ' ' : c;
  line += held.substr(held.size() - tail);
  const size_t before = Table.Slot(slot).Text.size();
  const std::optional<int32_t> charset = KeepTypedText(slot, std::move(line));
  AnnotationEntry& e = Table.Slot(slot);
  if (charset && boxWidth && e.Text.size() >= before) {
    *boxWidth = std::max(*boxWidth, TextNoteTextWidth(slot, e.Text + "W"));
    e.Width = Whole(*boxWidth / Zoom());
  }
  // Refused, the box goes back to the note's width.
  if (!charset && boxWidth) *boxWidth = e.Width * Zoom();
  return charset;
}

void PageCanvas::TextNoteLeft(int32_t) { RecordAnnotationChange(); }

void PageCanvas::TextNoteMoved(int32_t box, double left, double top, bool released) {
  if (!MoveNote(box, kTextNoteKind, left, top)) return;
  Table.AnnotationsChanged = 1;
  // A step of its own, so redo can bring a move back.
  if (released) RecordAnnotationChange();
}

// --- note colours and fonts ------------------------------------------------------

int32_t PageCanvas::NoteColourPreset(bool background) const {
  const AnnotationEntry& e = Table.Slot(Table.CurrentAnnotation);
  return ColourFromText(background ? e.BackColour : e.ForeColour);
}

void PageCanvas::SetNoteColour(bool background, int32_t colour) {
  AnnotationEntry& e = Table.Slot(Table.CurrentAnnotation);
  const AnnotationEntry before = e;
  (background ? e.BackColour : e.ForeColour) = ColourText(colour);
  if (e.Kind == kYellowNoteKind) {
    (background ? defaults_.BackgroundColour : defaults_.FontColour) = ColourText(colour);
  }
  // Saved and undoable like every other change.
  if (Table.CurrentAnnotation != 0 && !(before == e)) RecordAnnotationChange();
}

void PageCanvas::SetNoteFont(const std::string& name, double size, bool bold, bool italic) {
  AnnotationEntry& e = Table.Slot(Table.CurrentAnnotation);
  if (e.Kind != kYellowNoteKind && e.Kind != kTextNoteKind) return;
  const AnnotationEntry before = e;
  e.FontName = name;
  e.FontSize = ToWhole32(size);
  e.Bold = bold;
  e.Italic = italic;
  if (e.Kind == kYellowNoteKind) {
    defaults_.FontName = e.FontName;
    defaults_.FontSize = std::to_string(e.FontSize);
    defaults_.Bold = e.Bold;
  }
  if (!(before == e)) RecordAnnotationChange();
}

}  // namespace kex
