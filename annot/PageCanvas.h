#pragma once
// The page as a working surface: what a click, a drag, a key or a menu
// choice over the page does to the marks. The window forwards its events
// here with positions in twips as the page picture draws them (page
// positions times the zoom); what it must show in return it is told through
// CanvasView. Nothing here knows a window toolkit.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "annot/AnnotatedReport.h"
#include "annot/AnnotationDrawing.h"
#include "annot/AnnotationReader.h"
#include "annot/AnnotationTable.h"
#include "annot/CheckPicture.h"
#include "document/LineStore.h"
#include "annot/UndoHistory.h"
#include "document/ReportSession.h"
#include "platform/FileIdentity.h"

namespace kex {

struct LanguageTable;
struct YellowNoteDefaults;

// Mouse buttons and keys as the events give them, compared as whole values.
constexpr int kLeftButton = 1;
constexpr int kRightButton = 2;
constexpr int kShiftKey = 1;
constexpr int kCtrlKey = 2;
constexpr int kDeleteKeyCode = 46;

// The selection dots are squares of 75 twips times the zoom.
constexpr double kSelectionDotSize = 75;
// A check mark's corner is 100 twips above the click.
constexpr double kCheckRaise = 100;
// Marker strokes paint 100 twips of the page picture right of the pointer.
constexpr double kStrokeReach = 100;
constexpr double kNoStrokeLeft = 100000;
// Resize grips and text-note handles: 85 twips; the grips do not scale.
constexpr double kGripSize = 85;
constexpr double kGripCentring = 42;
// A yellow note stays wider than this and, through its corner grip, higher;
// through its bottom grip it stays higher than kMinNoteHeightBottom.
constexpr double kMinNoteSize = 1215;
constexpr double kMinNoteHeightBottom = 515;

enum class PointerShape { Arrow, IBeam, Custom };
enum class ToolSource { Toolbar, EditMenu, PageMenu };
enum class ColourTarget { Marker, Check };
enum class NoteGrip { Corner, Bottom, Right };

// Cursor files of the program folder.
constexpr const char* kHandCursor = "hand.cur";
constexpr const char* kYellowNoteCursor = "ynote.ico";
constexpr const char* kEraserCursor = "borrador.ico";

struct DotPlacement {
  std::array<double, 4> Left{}, Top{};  // surface units, inside the corners of the mark
  double Size = 0;
};

// The eight grips around a yellow note's frame (any coordinates the frame
// is given in): Dott, DottNS, DottWE, DottU1 .. DottU5.
struct GripPlacement {
  std::array<double, 8> Left{}, Top{};
};
GripPlacement PlaceResizeGrips(double left, double top, double width, double height);

// The handle bar above a text note's box: the menu square at its left end,
// the move handle the rest.
struct TextNoteHandles {
  double MenuLeft = 0, MenuTop = 0, MenuSize = 0;
  double MoveLeft = 0, MoveTop = 0, MoveWidth = 0, MoveHeight = 0;
};
TextNoteHandles PlaceTextNoteHandles(double boxLeft, double boxTop, double boxWidth, double zoom);
// The box's place for a move handle at (moveLeft, moveTop) of height moveHeight.
std::pair<double, double> TextNoteBoxForHandle(double moveLeft, double moveTop, double moveHeight, double zoom);

// A grip dragged to a new frame size: the size the frame takes, each
// direction changing only while it stays above its limit.
std::pair<double, double> ResizedNoteFrame(NoteGrip grip, double width, double height, double proposedWidth,
                                           double proposedHeight);

// A yellow note's top-left corner kept on the page, so the whole note is
// seen and printed: any units, the page `pageWidth` x `pageHeight` from 0.
// A note larger than the page keeps its top-left corner on it.
std::pair<double, double> KeepNoteOnPage(double left, double top, double width, double height, double pageWidth,
                                         double pageHeight);

// Freezing placed with the fix lines, committed by a click on the page.
struct FixLineCommit {
  double FrozenRows = 0;     // page twips
  double FrozenColumns = 0;
  bool Cancelled = false;    // either value under 1: no freezing, buttons released
  bool Redraw = false;
};
FixLineCommit CommitFixLines(bool verticalShown, double verticalX, bool horizontalShown, double horizontalY,
                             double zoom, double frozenRows, double frozenColumns);

// A column handle dropped at `ghostLeft` (surface units) commits the move
// of the $ variable named `name`: without keys that variable alone, with
// Shift every $ variable at or right of its old position. True when the
// page is to be drawn again.
bool CommitColumnDrag(ReportVariables& variables, const std::string& name, double ghostLeft, double zoom,
                      int shift);

// What the canvas asks of the window. Every member does nothing by default.
class CanvasView {
 public:
  virtual ~CanvasView() = default;
  // Draws the current page again, clearing it first; the marks come with it.
  virtual void RedrawPage() {}
  virtual void ShowSelectionDots(const DotPlacement& dots) {}
  virtual void HideSelectionDots() {}
  // Modal menus: the chosen item has been handled when these return.
  virtual void PopupMarkMenu() {}
  virtual void PopupPageMenu() {}
  // The tool buttons 5..11 and 15 of the annotation toolbar: `index` pressed.
  virtual void SelectToolButton(int index) {}
  // The tool items of the Edit menu and the page menu checked by the tool.
  virtual void UpdateToolMenuChecks(std::string_view tool) {}
  // The page picture's pointer; an empty file keeps the icon it has.
  virtual void SetPointer(PointerShape shape, const std::string& iconFile) {}
  // The note controls of the page, after every drawing of it.
  virtual void LayOutNotes(const PageAnnotationLayout& layout) {}
  // A note just placed: shown empty where the layout says, its text given the focus.
  virtual void ShowNewNote(const NoteLayout& note) {}
  virtual void ShowResizeGrips(int32_t frame) {}
  virtual void HideResizeGrips() {}
  virtual void ShowTextNoteHandles(int32_t box) {}
  virtual void HideTextNoteHandles() {}
  virtual void SetUndoRedoEnabled(bool undo, bool redo) {}
  // The coordinates box of design mode.
  virtual void ShowCoordinates(const std::string& text) {}
  virtual std::string StatusText() { return {}; }
  virtual void SetStatusText(const std::string& text) {}
  // The progress bar a save of the marks moves as it reads the report and
  // its copy back; none by default.
  virtual ProgressSink* Progress() { return nullptr; }
  // Marks hidden: the visibility button up, the mark tools disabled, the hand pressed.
  virtual void ShowMarksHidden() {}
  // The toolbar shows palette colour `number` on the tool's buttons.
  virtual void ShowToolColour(ColourTarget target, int number) {}
};

// Packs the annotated copy to a destination. It shows nothing: why a pack
// failed is left in `Failure`, in the user's words, for the one box that
// tells it and asks what to do.
class ReportPacker {
 public:
  virtual ~ReportPacker() = default;
  virtual bool PackReport(const std::string& source, const std::string& destination,
                          const std::string& baseFolder) = 0;
  // Where a copy of the report with its marks goes when the report at
  // `destination` cannot take them: a free name beside it; "" when the
  // user chose none.
  virtual std::string CopyPlace(const std::string& destination);
  // Set before a pack over the file the report was read from: the file the
  // destination must still be as the pack takes its place.
  std::optional<FileIdentity> Replaces;
  // After a pack: the file it is, when the packer knows.
  std::optional<FileIdentity> Placed;
  std::string Failure;
  // Told how far the pack has come, and may stop it; none when null.
  ProgressSink* Progress = nullptr;
  // The last pack was stopped by the user, its destination left as it was.
  bool Cancelled = false;
  // Why the report cannot take marks at all (one on the web), said before
  // a copy is offered; "" when it may.
  std::string Refusal;
  // The question offering a copy at CopyPlace, and what is said once it is
  // kept there (its name follows): language entries.
  int CopyQuestion;
  int CopyKept;

  ReportPacker();
};

class PageCanvas : public AnnotationHooks {
 public:
  // Hooks itself into `session`, which must outlive it.
  PageCanvas(ReportSession& session, CanvasView& view, YellowNoteDefaults& noteDefaults,
             const std::string& programFolder, const std::string& workFolder);
  ~PageCanvas() override;
  PageCanvas(const PageCanvas&) = delete;
  PageCanvas& operator=(const PageCanvas&) = delete;

  AnnotationTable Table;
  UndoHistory History;
  AnnotationReader Reader;
  CheckPictureCache Pictures;

  // Tool cursors and the check picture of new check marks (full paths).
  std::string MarkerCursorFile, CheckCursorFile, CheckPictureFile, LoadedCursorFile;
  int AnnotationToolsHidden = 0;  // start-up option: no marks can be made
  int ActiveCharset = 0;  // new notes' text is typed in it
  // Notes painted into the page picture, where no window lays its note
  // boxes over it (pictures of pages made without a window).
  bool PaintNotes = false;

  // Note selection.
  int32_t CurrentNoteBox = 0;
  int32_t CurrentTextNote = 0;
  int32_t LastTextNoteIndex = 0;
  int ResizeGripsPending = 0;

  // The marker stroke being painted.
  int MarkerStrokeActive = 0;
  double MarkerStrokeY = -1;
  double MarkerStrokeLeft = kNoStrokeLeft;
  double MarkerStrokeRight = 0;
  int32_t MarkerStrokePage = 0;

  // AnnotationHooks: the report's own marks read at load, drawn with every page.
  void BeginReadingAnnotations() override;
  void ReadAnnotationCommand(AnnotationCommandKind kind, const std::string& command) override;
  void EndReadingAnnotations() override;
  void KeepReadingPoint() override { readPoint_ = Reader.Keep(Table); }
  void BackToReadingPoint() override { Reader.Back(Table, readPoint_); }
  std::vector<MarkerBand> PageMarkerBands(double lineSpacing) override;
  void DrawPageAnnotations() override;

  // Page picture events; x and y in the page picture's drawing coordinates.
  void MouseUp(int button, int shift, double x, double y);
  void MouseMove(int button, int shift, double x, double y);
  // The pointer left the page: a stroke still open ends there.
  void MouseLeft() { EndMarkerStroke(); }
  void KeyUp(int keyCode, int shift);
  // "Delete this mark", "Delete this note": the selected mark goes.
  void DeleteSelected() { KeyUp(kDeleteKeyCode, 0); }
  // "hide all marks", and the visibility button pressed again.
  void HideAllMarks();
  void ShowAllMarks();
  // "Delete all": asks first; true when the marks went.
  bool DeleteAllAsked();
  void DeleteAllAnnotations();
  void UndoAnnotationChange();
  void RedoAnnotationChange();
  // After every change already applied to the table.
  void RecordAnnotationChange();

  // Tools and their colours.
  void ChooseTool(std::string_view tool, ToolSource source);
  static int ToolButtonIndex(std::string_view tool);
  void ChooseColour(ColourTarget target, int number);
  // The palette number the colour dialog frames on opening; 0 for none.
  int FramedSwatch(ColourTarget target) const;

  // Yellow notes, by frame index; positions are offsets from the page
  // picture's corner, in surface units.
  void YellowNoteFocused(int32_t frame);
  void YellowNoteClicked(int32_t frame, bool textArea);
  // The note's text as typed (UTF-8), kept in a character set that holds
  // every letter of it: the set it is kept in, or nothing when no set a
  // report can name holds them together; the note then keeps its text and
  // the user is told which letters could not be kept.
  std::optional<int32_t> YellowNoteTextChanged(int32_t frame, std::string_view typed);
  void YellowNoteLeft(int32_t frame);
  // A drag of the title strip ended with the frame at (left, top).
  void YellowNoteMoved(int32_t frame, double left, double top);
  // A grip gave the frame this size (already within limits).
  void YellowNoteResized(int32_t frame, NoteGrip grip, double width, double height);
  void GripLeft() { RecordAnnotationChange(); }

  // Text notes, by box index; positions in the page picture's drawing coordinates.
  void TextNoteFocused(int32_t box);
  void TextNoteClicked(int32_t box);
  // The box's width once the character `key` is typed after `text` (the box
  // never narrows but for Backspace); the entry's width follows Backspace
  // here and a letter once it is kept.
  double TextNoteKeyPress(int32_t box, const std::string& text, int key, double boxWidth);
  // As YellowNoteTextChanged; line breaks become blanks. With `boxWidth`,
  // the box's width in drawing units: whatever changed the text (a key, a
  // paste, a cut, an undo, a drop, an input method), a text no shorter than
  // before widens the box to hold it and one "W" more, so that all of it
  // shows; the box narrows only by Backspace (TextNoteKeyPress). The
  // entry's width follows.
  std::optional<int32_t> TextNoteTextChanged(int32_t box, std::string_view typed, double* boxWidth = nullptr);
  void TextNoteLeft(int32_t box);
  // The box dragged by its handle to (left, top); `released` ends the drag.
  void TextNoteMoved(int32_t box, double left, double top, bool released);

  // The note menu's font and colour items on the selected note; the dialog's
  // answer (its preset again when cancelled).
  int32_t NoteColourPreset(bool background) const;
  void SetNoteColour(bool background, int32_t colour);
  void SetNoteFont(const std::string& name, double size, bool bold, bool italic);

  // The report with its marks written into the annotated copy of
  // `currentReportFile`; with `pack`, packed to `destination` through
  // `packer`, after which the marks count as saved. False when it failed,
  // the user told why; the marks stay as they are. A pack that may not
  // replace `destination` (the copy does not show what the window shows,
  // another program changed the file since it was read, the file cannot be
  // written, the packer's Refusal) leaves it as it is and asks, in one box
  // that says why: Yes keeps the marks in a copy where the packer's
  // CopyPlace says, No goes on without them (`givenUp` is then set),
  // Cancel goes back. The copy is checked as the save is; marks it has no
  // place for are named in the box and left out of it, and where no copy
  // can show the report as the window does, none is offered.
  bool WriteAnnotatedReport(const std::string& currentReportFile, const std::string& destination,
                            const std::string& baseFolder, bool pack, ReportPacker* packer,
                            bool* givenUp = nullptr);

  double Zoom() const;
  int32_t CurrentPage() const;

 private:
  // Keeps the stroke being painted as one marker on its page.
  void EndMarkerStroke();
  // Selects the mark at the click, or places what the tool places.
  void ClickAt(int button, int shift, double x, double y);
  int32_t NewSlotOrTell();
  // `typed` in bytes of a set that holds it for the note in `slot`, which
  // takes them; nothing, the user told, when no set holds them.
  std::optional<int32_t> KeepTypedText(int32_t slot, std::string typed);
  // The width of `text` (bytes of the note's character set) in the font of
  // the text note in `slot`, at the zoom.
  double TextNoteTextWidth(int32_t slot, const std::string& text);
  void Tell(int entry, const std::string& detail = "");
  // The box of a save the report cannot take, opening with `intro`; true
  // when the user kept the copy `written`.
  bool OfferCopy(const std::string& intro, AnnotatedCopyResult written, const std::string& destination,
                 const std::string& baseFolder, ReportPacker& packer, bool* givenUp);
  // Names the marks a save that went through could not write, when any.
  void TellLeftOut(const AnnotatedCopyResult& written);
  // The report as the user named it, for the texts of a refused save.
  std::string ReportName() const;
  void ClearSelection();
  // The note of `control` and `kind` on the page shown, set to (left, top)
  // of the page picture; false when the page has no such note.
  bool MoveNote(int32_t control, std::string_view kind, double left, double top);
  // Undo or redo one step of `History`.
  void StepHistory(bool (UndoHistory::*step)(AnnotationTable&, std::string*));
  void PaintStroke(double x1, double x2);
  void SetToolPointer(PointerShape shape, const std::string& file);
  void PlaceTextNote(double x, double y);
  void PlaceYellowNote(double x, double y);
  void PlaceCheckMark(double x, double y);
  void SetDrawingTextNotes(bool on) { drawingTextNotes_ = on; }

  ReportSession& session_;
  CanvasView& view_;
  YellowNoteDefaults& defaults_;
  std::string programFolder_;
  std::string workFolder_;
  AnnotationReader::Point readPoint_;
  bool drawingTextNotes_ = false;
  bool undoFailureTold_ = false;
};

}  // namespace kex
