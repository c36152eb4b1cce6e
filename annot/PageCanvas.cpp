#include "annot/PageCanvas.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "annot/AnnotationTexts.h"
#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/SideFiles.h"
#include "common/TextFile.h"
#include "platform/Clock.h"
#include "platform/MessageBoxes.h"
#include "platform/Surface.h"

namespace kex {

namespace {

constexpr int kHandButton = 5;
// Places of the tool buttons on the annotation toolbar.
struct ToolButton {
  std::string_view tool;
  int index;
};
constexpr ToolButton kToolButtons[] = {{kHandTool, 5},         {kMarkerTool, 6},   {kCheckTool, 8},
                                       {kYellowNoteTool, 10},  {kTextNoteTool, 11}, {kEraserTool, 15}};

int32_t Whole(double v) { return ToWhole32(v); }

}  // namespace

FixLineCommit CommitFixLines(bool verticalShown, double verticalX, bool horizontalShown, double horizontalY,
                             double zoom, double frozenRows, double frozenColumns) {
  FixLineCommit c;
  c.FrozenRows = frozenRows;
  c.FrozenColumns = frozenColumns;
  if (!verticalShown && !horizontalShown) return c;
  const double z = zoom != 0 ? zoom : 1;
  bool small = false;
  if (verticalShown) {
    c.FrozenColumns = verticalX / z;
    small = small || c.FrozenColumns < 1;
  }
  if (horizontalShown) {
    c.FrozenRows = horizontalY / z;
    small = small || c.FrozenRows < 1;
  }
  if (small) {
    c.FrozenRows = 0;
    c.FrozenColumns = 0;
    c.Cancelled = true;
  } else {
    c.Redraw = true;
  }
  return c;
}

bool CommitColumnDrag(ReportVariables& variables, const std::string& name, double ghostLeft, double zoom,
                      int shift) {
  const double z = zoom != 0 ? zoom : 1;
  const double position = ghostLeft / z;
  const std::string wanted = Upper(TrimBlanks(name));
  ReportVariable* dragged = nullptr;
  for (int i = 1; i <= kMaxReportVariables && !dragged; ++i) {
    ReportVariable& v = variables.Slots[static_cast<size_t>(i)];
    if (!v.Name.empty() && Upper(TrimBlanks(v.Name)) == wanted) dragged = &v;
  }
  if (!dragged) return false;
  const double old = NumberFromText(dragged->Value);
  if (shift == 0) {
    dragged->Value = NumberToText(position);
    return true;
  }
  if (shift != kShiftKey) return false;
  const double distance = position - old;
  for (int i = 1; i <= kMaxReportVariables; ++i) {
    ReportVariable& v = variables.Slots[static_cast<size_t>(i)];
    if (v.Name.empty()) break;
    const std::string n = TrimBlanks(v.Name);
    if (n.empty() || n[0] != '$') continue;
    const double value = NumberFromText(v.Value);
    if (value >= old) v.Value = NumberToText(value + distance);
  }
  return true;
}

PageCanvas::PageCanvas(ReportSession& session, CanvasView& view, YellowNoteDefaults& noteDefaults,
                       const std::string& programFolder, const std::string& workFolder)
    : session_(session), view_(view), defaults_(noteDefaults), programFolder_(programFolder),
      workFolder_(workFolder) {
  MarkerCursorFile = ProgramFile(programFolder, MarkerCursorName(1));
  CheckCursorFile = ProgramFile(programFolder, CheckCursorName(3));
  CheckPictureFile = ProgramFile(programFolder, CheckPictureName(3));
  LoadedCursorFile = ProgramFile(programFolder, kHandCursor);
  ActiveCharset = session.Interp.Language ? session.Interp.Language->ActiveCharset : 0;
  session_.Annotations = this;
}

PageCanvas::~PageCanvas() {
  if (session_.Annotations == this) session_.Annotations = nullptr;
}

double PageCanvas::Zoom() const {
  const double z = session_.Interp.Layout.ZoomFactor;
  return z > 0 && std::isfinite(z) ? z : 1;
}

int32_t PageCanvas::CurrentPage() const { return session_.Interp.Pages.CurrentPage; }

void PageCanvas::Tell(int entry, const std::string& detail) {
  const LanguageTable& l = *session_.Interp.Language;
  std::string text = l(entry);
  if (!detail.empty()) text += text.empty() ? detail : " " + detail;
  session_.Interp.Boxes->Show(text, l(annottext::kErrorTitle), BoxIcon::Exclamation, BoxButtons::Ok);
}

int32_t PageCanvas::NewSlotOrTell() {
  const int32_t slot = Table.NewSlot();
  if (slot == 0) Tell(annottext::kTableFull);
  return slot;
}

// --- the report's own marks -------------------------------------------------

void PageCanvas::BeginReadingAnnotations() {
  Table.FreeAll();
  // Slots from the first again: a count the reports before left would run
  // out inside a page, and the marks then moved down escape going back over it.
  Table.AnnotationCount = 0;
  Table.CurrentAnnotation = 0;
  Reader.BeginLoad();
  view_.HideSelectionDots();
}

void PageCanvas::ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) {
  AnnotationReadSetup setup;
  setup.ProgramFolder = programFolder_;
  setup.CheckPictureFile = CheckPictureFile;
  std::tie(setup.CheckWidth, setup.CheckHeight) = Pictures.SizeTwips(CheckPictureFile);
  Reader.Read(Table, session_.Interp, kind, command, setup, session_.CurrentRecord);
}

void PageCanvas::EndReadingAnnotations() {
  // A page measured past the last one (a trailing page break, a last page
  // of blank lines) is no page: the marks its header or footer gave it are
  // those of a page nobody sees or prints.
  if (const std::optional<int32_t> pages = session_.Interp.Pages.PageCount)
    for (int32_t i = 1; i <= Table.LastSlot(); ++i)
      if (Table.Slot(i).InUse() && Table.Slot(i).Page > *pages) Table.Free(i);
  const LocalDateTime now = session_.Interp.Time->Now();
  History.BeginLoad(workFolder_, now.hour, now.minute, now.second);
  undoFailureTold_ = false;
  // Nothing of the report shown before carries over.
  ClearSelection();
  CurrentNoteBox = CurrentTextNote = LastTextNoteIndex = 0;
  MarkerStrokeActive = 0;
  MarkerStrokeY = -1;
  MarkerStrokeLeft = kNoStrokeLeft;
  MarkerStrokeRight = 0;
  RecordAnnotationChange();
  Table.AnnotationsChanged = 0;
}

std::vector<MarkerBand> PageCanvas::PageMarkerBands(double lineSpacing) {
  return kex::PageMarkerBands(Table, CurrentPage(), Zoom(), lineSpacing);
}

void PageCanvas::DrawPageAnnotations() {
  AnnotationDrawParams p;
  p.Page = CurrentPage();
  p.Zoom = Zoom();
  p.PaintNotes = PaintNotes;
  // The page tells which mark it draws, as paper does.
  p.MarkDrawn = &session_.Interp.Layout.MarkDrawn;
  view_.HideResizeGrips();
  view_.HideTextNoteHandles();
  // The selection stays what the user selected: the drawing walks the table
  // without touching it.
  SetDrawingTextNotes(true);
  const PageAnnotationLayout layout = kex::DrawPageAnnotations(*session_.Interp.Page, Table, p, Pictures);
  LastTextNoteIndex = layout.LastTextNoteIndex;
  if (layout.LastNoteIndex != 0) CurrentNoteBox = layout.LastNoteIndex;
  view_.LayOutNotes(layout);
  SetDrawingTextNotes(false);
}

// --- changes, undo and redo ------------------------------------------------

void PageCanvas::RecordAnnotationChange() {
  // A note left as it was changes nothing to save.
  if (History.Unrecorded(Table)) Table.AnnotationsChanged = 1;
  std::string error;
  if (!History.Record(Table, &error) && !undoFailureTold_) {
    undoFailureTold_ = true;
    Tell(annottext::kUndoStepNotSaved, error);
  }
  view_.SetUndoRedoEnabled(History.UndoEnabled, History.RedoEnabled);
}

void PageCanvas::UndoAnnotationChange() { StepHistory(&UndoHistory::Undo); }

void PageCanvas::RedoAnnotationChange() { StepHistory(&UndoHistory::Redo); }

void PageCanvas::StepHistory(bool (UndoHistory::*step)(AnnotationTable&, std::string*)) {
  // A change still open (a note being typed into, a grip not left) is a
  // step of its own first: undo takes back that change, not the one before.
  if (History.Unrecorded(Table)) RecordAnnotationChange();
  const int32_t before = History.UndoStep;
  std::string error;
  if (!(History.*step)(Table, &error)) {
    Tell(annottext::kUndoStepNotRead, error);
  } else if (History.UndoStep != before) {
    // The marks now differ from what was saved; the old selection names
    // whatever moved into its slot.
    Table.AnnotationsChanged = 1;
    ClearSelection();
    view_.RedrawPage();
  }
  view_.SetUndoRedoEnabled(History.UndoEnabled, History.RedoEnabled);
}

void PageCanvas::DeleteAllAnnotations() {
  for (int32_t i = 1; i <= kMaxAnnotations; ++i) {
    AnnotationEntry& e = Table.Slot(i);
    e.Page = 0;
    e.X = 0;
    e.Y = 0;
    e.Kind.clear();
  }
  ClearSelection();
}

bool PageCanvas::DeleteAllAsked() {
  const LanguageTable& l = *session_.Interp.Language;
  if (session_.Interp.Boxes->Show(l(annottext::kDeleteAllQuestion), l(annottext::kErrorTitle),
                                  BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
    return false;
  DeleteAllAnnotations();
  view_.RedrawPage();
  // A step like any other change, so undo brings every mark back.
  RecordAnnotationChange();
  return true;
}

void PageCanvas::ClearSelection() {
  view_.HideSelectionDots();
  Table.CurrentAnnotation = 0;
}

// --- the page picture's events ----------------------------------------------

void PageCanvas::MouseUp(int button, int shift, double x, double y) {
  ClickAt(button, shift, x, y);
  // The stroke is kept when the button comes up: nothing need follow it.
  if (button == kLeftButton) EndMarkerStroke();
}

void PageCanvas::ClickAt(int button, int shift, double x, double y) {
  const double z = Zoom();
  const double s = session_.Interp.Layout.LineSpacing;
  ClearSelection();
  if (Table.AnnotationsVisible == 1) {
    for (int32_t i = 1; i <= Table.LastSlot(); ++i) {
      const AnnotationEntry& e = std::as_const(Table).Slot(i);
      if (e.Page != CurrentPage() || !e.InUse()) continue;
      // Notes are picked through their own controls; the band test would
      // pick them from places they do not cover.
      if (e.Kind == kYellowNoteKind || e.Kind == kTextNoteKind) continue;
      // A marker is hit within its band, one line high about its middle; a
      // check mark where its picture shows, which hangs below its place.
      const double left = e.X * z, right = (static_cast<double>(e.X) + e.Width) * z;
      const bool check = e.Kind == kCheckKind;
      const double t = (check ? e.Y : e.Y - s / 2) * z, b = t + (check ? e.Height : s) * z;
      if (check) {
        const auto [l, top, r, bottom] = Pictures.PaintedTwips(e.Text);
        if (x < left + l * z || x > left + r * z || y < t + top * z || y > t + bottom * z) continue;
      } else if (x < left || x > right || y < t || y > b) {
        continue;
      }
      DotPlacement dots;
      dots.Size = kSelectionDotSize * z;
      const double d = dots.Size;
      dots.Left = {left, left, right - d, right - d};
      dots.Top = {t, b - d, t, b - d};
      view_.ShowSelectionDots(dots);
      Table.CurrentAnnotation = i;
      if (Table.CurrentTool == kEraserTool && button == kLeftButton) {
        KeyUp(kDeleteKeyCode, 0);
        return;
      }
      if (button == kRightButton) {
        view_.PopupMarkMenu();
        // Deleting or hiding from that menu leaves nothing selected: the
        // page menu is not to follow it.
        return;
      }
      break;
    }
  }
  if (Table.CurrentAnnotation == 0 && button == kRightButton) {
    view_.UpdateToolMenuChecks(Table.CurrentTool);
    view_.PopupPageMenu();
    view_.UpdateToolMenuChecks(Table.CurrentTool);
    return;
  }
  // No mark is made unseen, whatever tool or key asks for one.
  if (Table.AnnotationsVisible != 1) return;
  if (Table.CurrentTool == kTextNoteTool && button == kLeftButton && shift == 0) {
    PlaceTextNote(x, y);
  } else if (Table.CurrentTool == kYellowNoteTool && button == kLeftButton && shift == 0) {
    PlaceYellowNote(x, y);
  } else if ((Table.CurrentTool == kCheckTool || shift == kCtrlKey) && button == kLeftButton) {
    PlaceCheckMark(x, y);
  }
}

void PageCanvas::PlaceTextNote(double x, double y) {
  const double z = Zoom();
  const int32_t page = CurrentPage();
  // The next box after the last one shown, or the first free one.
  auto used = [&](int32_t n) { return Table.FindAnnotation(page, n, kTextNoteKind) != 0; };
  int32_t box = LastTextNoteIndex + 1;
  if (box > kMaxTextNotesOnPage || used(box)) {
    box = 0;
    for (int32_t n = 1; n <= kMaxTextNotesOnPage && box == 0; ++n)
      if (!used(n)) box = n;
  }
  if (box == 0) {
    Tell(annottext::kTooManyTextNotes);
    return;
  }
  const int32_t slot = NewSlotOrTell();
  if (slot == 0) return;
  view_.SelectToolButton(kHandButton);
  Table.CurrentTool = std::string(kHandTool);
  view_.UpdateToolMenuChecks(Table.CurrentTool);
  Table.CurrentAnnotation = slot;
  LastTextNoteIndex = box;
  AnnotationEntry& e = Table.Slot(slot);
  e.Page = page;
  e.Kind = std::string(kTextNoteKind);
  e.X = Whole(x / z);
  e.Y = Whole(y / z);
  e.Height = Whole(kTextNoteHeight);
  e.ControlIndex = static_cast<int16_t>(box);
  e.FontName = kTextNoteFont;
  e.FontSize = static_cast<int32_t>(RoundHalfEven(kTextNoteFontSize));
  e.Bold = false;
  e.Italic = false;
  e.ForeColour = "0";
  e.BackColour = ColourText(kTextNoteBackground);
  e.Charset = ActiveCharset;
  NoteLayout n;
  n.Slot = slot;
  n.Yellow = false;
  n.ControlIndex = e.ControlIndex;
  n.Left = x;
  n.Top = y;
  n.Height = kTextNoteHeight * z;
  n.Font.name = kTextNoteFont;
  n.Font.size = kTextNoteFontSize * z;
  n.Font.charset = e.Charset;
  Surface& surface = *session_.Interp.Page;
  const SurfaceFont keep = surface.Font;
  surface.Font = n.Font;
  n.Width = surface.TextWidth("W");
  surface.Font = keep;
  e.Width = Whole(n.Width / z);
  n.BackColour = kTextNoteBackground;
  n.ForeColour = 0;
  // The note placed is a step; what is typed into it is the next.
  RecordAnnotationChange();
  view_.ShowNewNote(n);
}

void PageCanvas::PlaceYellowNote(double x, double y) {
  const double z = Zoom();
  const int32_t page = CurrentPage();
  CurrentNoteBox = 0;
  view_.HideResizeGrips();
  int32_t frame = 0;
  for (int32_t k = 1; k <= kMaxYellowNotesOnPage && frame == 0; ++k)
    if (Table.FindAnnotation(page, k, kYellowNoteKind) == 0) frame = k;
  if (frame == 0) {
    const LanguageTable& l = *session_.Interp.Language;
    session_.Interp.Boxes->Show(annottext::kTooManyYellowNotes, l(annottext::kErrorTitle), BoxIcon::Critical,
                                BoxButtons::Ok);
    return;
  }
  const int32_t slot = NewSlotOrTell();
  if (slot == 0) return;
  Table.AnnotationsChanged = 1;
  Table.CurrentAnnotation = slot;
  CurrentNoteBox = frame;
  const Surface& surface = *session_.Interp.Page;
  NoteLayout n;
  n.Slot = slot;
  n.Yellow = true;
  n.ControlIndex = static_cast<int16_t>(frame);
  n.Width = kYellowNoteWidth * z;
  n.Height = kYellowNoteHeight * z;
  const LayoutState& layout = session_.Interp.Layout;
  std::tie(n.Left, n.Top) = KeepNoteOnPage(x - surface.ScaleLeft, y - surface.ScaleTop, n.Width, n.Height,
                                           z * layout.PageWidth, z * layout.PageLength);
  n.BackColour = defaults_.BackgroundColourNumber();
  n.ForeColour = defaults_.FontColourNumber();
  n.Font.name = defaults_.FontName;
  n.Font.size = defaults_.FontSizeNumber() * z;
  n.Font.bold = defaults_.Bold;
  n.Font.charset = ActiveCharset;
  AnnotationEntry& e = Table.Slot(slot);
  e.Kind = std::string(kYellowNoteKind);
  e.Page = page;
  e.X = Whole(n.Left / z);
  e.Y = Whole(n.Top / z);
  e.Width = Whole(n.Width / z);
  e.Height = Whole(n.Height / z);
  e.ControlIndex = static_cast<int16_t>(frame);
  e.FontName = defaults_.FontName;
  e.FontSize = static_cast<int32_t>(RoundHalfEven(defaults_.FontSizeNumber()));
  e.ForeColour = ColourText(n.ForeColour);
  e.BackColour = ColourText(n.BackColour);
  e.Bold = defaults_.Bold;
  // A new note starts empty, whatever its frame showed on another page.
  e.Text.clear();
  e.Charset = ActiveCharset;
  view_.SelectToolButton(kHandButton);
  Table.CurrentTool = std::string(kHandTool);
  view_.UpdateToolMenuChecks(Table.CurrentTool);
  SetToolPointer(PointerShape::Arrow, ProgramFile(programFolder_, kHandCursor));
  RecordAnnotationChange();
  view_.ShowNewNote(n);
}

void PageCanvas::PlaceCheckMark(double x, double y) {
  const double z = Zoom();
  const int32_t slot = NewSlotOrTell();
  if (slot == 0) return;
  Table.CurrentAnnotation = slot;
  Table.AnnotationsChanged = 1;
  AnnotationEntry& e = Table.Slot(slot);
  const auto [w, h] = Pictures.SizeTwips(CheckPictureFile);
  e.Kind = std::string(kCheckKind);
  e.Page = CurrentPage();
  e.X = Whole(x / z);
  e.Y = Whole((y - kCheckRaise * z) / z);
  e.Width = Whole(w);
  e.Height = Whole(h);
  e.Text = CheckPictureFile;
  // Painted as the page drawing paints it, so it keeps its size at every zoom.
  DrawCheckPicture(*session_.Interp.Page, Pictures, e.Text, e.X, e.Y, z, CheckDots::Screen);
  RecordAnnotationChange();
}

void PageCanvas::SetToolPointer(PointerShape shape, const std::string& file) {
  view_.SetPointer(shape, file);
  if (!file.empty()) LoadedCursorFile = file;
}

void PageCanvas::PaintStroke(double x1, double x2) {
  if (MarkerStrokePage != CurrentPage()) return;  // the stroke's page is no longer shown
  PaintMarkerBand(*session_.Interp.Page, x1, x2, MarkerStrokeY, Zoom() * session_.Interp.Layout.LineSpacing,
                  Table.MarkerColour, &session_.Interp.Markable);
}

void PageCanvas::EndMarkerStroke() {
  if (MarkerStrokeActive != 1 || AnnotationToolsHidden == 1) return;
  const double z = Zoom();
  const int32_t slot = NewSlotOrTell();
  if (slot != 0) {
    PaintStroke(MarkerStrokeLeft, MarkerStrokeRight);
    AnnotationEntry& e = Table.Slot(slot);
    e.Kind = std::string(kMarkerKind);
    e.Page = MarkerStrokePage;
    e.X = Whole(MarkerStrokeLeft / z);
    e.Width = Whole(MarkerStrokeRight / z - MarkerStrokeLeft / z);
    e.Y = Whole(MarkerStrokeY / z);
    e.BackColour = e.ForeColour = ColourText(Table.MarkerColour);
    RecordAnnotationChange();
  }
  MarkerStrokeLeft = kNoStrokeLeft;
  MarkerStrokeRight = 0;
  MarkerStrokeActive = 0;
  MarkerStrokeY = -1;
  // The stroke painted on the page as it went lies under the page's lines
  // from now on, as every marker does, on paper too (or is gone, when the
  // table had no room for it).
  view_.RedrawPage();
}

void PageCanvas::MouseMove(int button, int shift, double x, double y) {
  const double z = Zoom();
  // The pointer follows the keys and the tool; a cursor file is loaded only
  // when it changes.
  if (shift == kShiftKey) {
    if (MarkerCursorFile != LoadedCursorFile) SetToolPointer(PointerShape::Custom, MarkerCursorFile);
  } else if (shift == kCtrlKey) {
    if (CheckCursorFile != LoadedCursorFile) SetToolPointer(PointerShape::Custom, CheckCursorFile);
  } else if (shift == 0) {
    const std::string& tool = Table.CurrentTool;
    const std::string hand = ProgramFile(programFolder_, kHandCursor);
    if (tool == kHandTool && hand != LoadedCursorFile) SetToolPointer(PointerShape::Arrow, hand);
    else if (tool == kCheckTool && CheckCursorFile != LoadedCursorFile) SetToolPointer(PointerShape::Custom, CheckCursorFile);
    else if (tool == kMarkerTool && MarkerCursorFile != LoadedCursorFile) SetToolPointer(PointerShape::Custom, MarkerCursorFile);
    else if (tool == kYellowNoteTool && ProgramFile(programFolder_, kYellowNoteCursor) != LoadedCursorFile)
      SetToolPointer(PointerShape::Custom, ProgramFile(programFolder_, kYellowNoteCursor));
    else if (tool == kTextNoteTool && hand != LoadedCursorFile) {
      view_.SetPointer(PointerShape::IBeam, "");
      LoadedCursorFile = hand;
    }
  }
  if (button == 0) {
    if (Table.CurrentTool == kHandTool && shift == 0) view_.SetPointer(PointerShape::Arrow, "");
    if (ResizeGripsPending == 1) {
      view_.ShowResizeGrips(CurrentNoteBox);
      ResizeGripsPending = 0;
    }
  }
  if (button == 0) {
    EndMarkerStroke();
    MarkerStrokeY = -1;
  }
  if (AnnotationToolsHidden != 1 && Table.AnnotationsVisible == 1 && button == kLeftButton &&
      (Table.CurrentTool == kMarkerTool || shift == kShiftKey)) {
    session_.Interp.Markable.MarkableColours[0] = 0xFFFFFF;
    if (MarkerStrokeY == -1) {
      MarkerStrokeY = y;
      if (MarkerStrokeActive == 0) MarkerStrokePage = CurrentPage();
    }
    if (MarkerStrokePage != CurrentPage()) {
      // The page turned under an open stroke: it is kept on its own page
      // and a new one begins here.
      MouseMove(0, 0, x, y);
      MarkerStrokeY = y;
      MarkerStrokePage = CurrentPage();
    }
    MarkerStrokeActive = 1;
    MarkerStrokeRight = std::max(MarkerStrokeRight, x + kStrokeReach);
    MarkerStrokeLeft = std::min(MarkerStrokeLeft, x);
    PaintStroke(x, x + kStrokeReach);
  }
  auto whole = [](double v) { return std::isfinite(v) ? std::to_string(std::llround(std::clamp(v, -1e15, 1e15))) : std::string("0"); };
  view_.ShowCoordinates("X=" + whole(x / z) + ", Y=" + whole(y / z));
}

void PageCanvas::KeyUp(int keyCode, int shift) {
  if (keyCode != kDeleteKeyCode || Table.CurrentAnnotation == 0) return;
  AnnotationEntry& e = Table.Slot(Table.CurrentAnnotation);
  e.Kind.clear();
  e.Page = 0;
  e.X = 0;
  e.Y = 0;
  RecordAnnotationChange();
  view_.HideSelectionDots();
  view_.HideTextNoteHandles();
  Table.CurrentAnnotation = 0;
  view_.RedrawPage();
}

void PageCanvas::HideAllMarks() {
  view_.ShowMarksHidden();
  Table.CurrentTool = std::string(kHandTool);
  SetToolPointer(PointerShape::Arrow, ProgramFile(programFolder_, kHandCursor));
  Table.AnnotationsVisible = 0;
  ClearSelection();
  view_.RedrawPage();
}

void PageCanvas::ShowAllMarks() {
  Table.AnnotationsVisible = 1;
  view_.RedrawPage();
}

// --- tools and colours ----------------------------------------------------------

int PageCanvas::ToolButtonIndex(std::string_view tool) {
  for (const ToolButton& b : kToolButtons)
    if (b.tool == tool) return b.index;
  return 0;
}

void PageCanvas::ChooseTool(std::string_view tool, ToolSource source) {
  if (source == ToolSource::Toolbar) {
    view_.HideResizeGrips();
    view_.HideTextNoteHandles();
  } else if (tool == kEraserTool) {
    return;  // the eraser is on the toolbar only
  }
  const int index = ToolButtonIndex(tool);
  if (index == 0) return;
  Table.CurrentTool = std::string(tool);
  if (tool == kHandTool) {
    SetToolPointer(PointerShape::Arrow, ProgramFile(programFolder_, kHandCursor));
  } else if (tool == kMarkerTool) {
    SetToolPointer(PointerShape::Custom, MarkerCursorFile);
  } else if (tool == kCheckTool) {
    // From the Edit menu the pointer changes at the next move over the page.
    if (source != ToolSource::EditMenu) SetToolPointer(PointerShape::Custom, CheckCursorFile);
  } else if (tool == kYellowNoteTool) {
    SetToolPointer(PointerShape::Custom, ProgramFile(programFolder_, kYellowNoteCursor));
  } else if (tool == kTextNoteTool) {
    view_.SetPointer(PointerShape::IBeam, "");
  } else if (tool == kEraserTool) {
    SetToolPointer(PointerShape::Custom, ProgramFile(programFolder_, kEraserCursor));
  }
  view_.SelectToolButton(index);
  if (source == ToolSource::EditMenu) view_.UpdateToolMenuChecks(Table.CurrentTool);
}

void PageCanvas::ChooseColour(ColourTarget target, int number) {
  if (number < 1 || number > 5) return;
  view_.ShowToolColour(target, number);
  if (target == ColourTarget::Marker) {
    Table.MarkerColour = PaletteColour(number);
    MarkerCursorFile = ProgramFile(programFolder_, MarkerCursorName(number));
    SetToolPointer(PointerShape::Custom, MarkerCursorFile);
  } else {
    CheckCursorFile = ProgramFile(programFolder_, CheckCursorName(number));
    CheckPictureFile = ProgramFile(programFolder_, CheckPictureName(number));
    SetToolPointer(PointerShape::Custom, CheckCursorFile);
  }
}

int PageCanvas::FramedSwatch(ColourTarget target) const {
  if (target == ColourTarget::Check) {
    const std::string name = Upper(LastField(CheckPictureFile, "/"));
    for (int n = 1; n <= 5; ++n)
      if (name == Upper(CheckPictureName(n))) return n;
    return 0;
  }
  for (int n = 1; n <= 5; ++n)
    if (PaletteColour(n) == Table.MarkerColour) return n;
  return 0;
}

}  // namespace kex
