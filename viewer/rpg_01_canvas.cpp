// The main window's side of the page canvas: the controls the marks and
// notes need, the page picture's mouse and keys handed to the canvas, the
// tools of the annotation toolbar and menus, and saving the marks.
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFocusEvent>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <cmath>

#include "annot/AnnotatedReport.h"
#include "common/Fields.h"
#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "convert/ColumnOverlay.h"
#include "document/ReportLoader.h"
#include "common/ViewerSettings.h"
#include "output/PackReport.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "platform/net/Downloader.h"
#include "platform/qt/Encoding.h"
#include "platform/qt/QtSurface.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/MarksDestination.h"
#include "viewer/PagePicture.h"
#include "viewer/ReportEngine.h"
#include "viewer/ViewerContext.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/changecolors.h"
#include "viewer/commands/LaunchGate.h"
#include "viewer/rpg_01.h"

namespace kex {
namespace {

// Language entries of the canvas's menus and of saving the marks.
constexpr int kMessageTitle = 0;
constexpr int kReplaceQuestion = 165;
constexpr int kDeleteMarkText = 462;
constexpr int kHideMarksText = 463;
constexpr int kDeleteNoteText = 464;
constexpr int kNoteFontText = 465;
constexpr int kNoteFontColourText = 466;
constexpr int kNoteBackgroundText = 467;
constexpr int kMarksOnWebText = 469;
constexpr int kMarksBesideText = 475;
constexpr int kReloadAfterEditQuestion = 195;
constexpr int kProgramNotInstalled = 483;
constexpr int kProgramNotStarted = 484;

// The outside programs of the annotation toolbar, in the program folder.
constexpr const char* kConfigProgram = "kexconfig";
constexpr const char* kChartAidProgram = "graphaid";
constexpr const char* kReportEditorProgram = "kexedit";
constexpr const char* kReportEditorWord = "KEXEDIT";
constexpr const char* kPdfConverterProgram = "kex2pdf";
constexpr int kEditButton = 24;

// Tool buttons of the annotation toolbar.
constexpr int kHandButton = 5;
// Positions 5 to 11 are walked as one range by SelectToolButtonDisplay, so the hand must stay the
// lowest and the text note the highest of the tool positions. The colour buttons at 7 and 9 lie
// inside that range.
constexpr int kMarkerButton = 6;
constexpr int kMarkerColourButton = 7;
constexpr int kCheckButton = 8;
constexpr int kCheckColourButton = 9;
constexpr int kYellowNoteButton = 10;
constexpr int kTextNoteButton = 11;
constexpr int kSeeOrNotButton = 13;
constexpr int kEraserButton = 15;
constexpr int kUndoButton = 18;
constexpr int kRedoButton = 19;

// Colours of the canvas's controls.
const QColor kDotColour(0, 0, 255);
const QColor kGripColour(0, 0, 192);
const QColor kMoveHandleColour(128, 128, 255);
const QColor kMenuHandleColour(0, 0, 192);
const QColor kColumnHandleColour(0xE0, 0xE0, 0xE0);
const QColor kColumnGhostColour(0x40, 0x40, 0x40);
// Column handles and their ghost, in twips of the page picture.
constexpr double kColumnHandleWidth = 20;
constexpr double kColumnGhostWidth = 50;

// Ties a tool to its entry in the page menu and in the edit menu. BuildCanvasMenus wires both
// entries from this table and UpdateToolMenuChecksDisplay ticks them. Both use what MenuEntry
// returns without a null test, so the names must exist as menu entries before the canvas menus are
// built.
constexpr struct {
  const char* use;
  const char* menu;
  std::string_view tool;
} kToolItems[] = {{"use_hand", "menu_hand", kHandTool},
                  {"use_marker", "menu_marker", kMarkerTool},
                  {"use_check", "menu_check", kCheckTool},
                  {"use_yellownote", "menu_yellownote", kYellowNoteTool},
                  {"use_textnote", "menu_textnote", kTextNoteTool}};


QString Text(const ViewerContext& ctx, int entry) { return FromCp1252(ctx.language(entry)); }

// A size of zero or less becomes 8 points, because QFont::setPointSizeF needs a size above zero.
// The size is used as given in the layout; ApplyNoteFontAndColours, which starts from the stored
// mark, multiplies by the zoom itself.
QFont NoteFont(const SurfaceFont& f) {
  QFont font(FromCp1252(f.name));
  font.setPointSizeF(f.size > 0 ? f.size : 8);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  return font;
}

// A tool button's picture with the tool's colour along its foot.
QIcon WithColourFoot(const QIcon& base, const QColor& colour) {
  QPixmap picture = base.pixmap(16, 16);
  // An icon whose picture could not be loaded gives a null pixmap, and a painter cannot draw on
  // one. A clear 16 by 16 picture takes its place, so the tool's colour still shows.
  if (picture.isNull()) {
    picture = QPixmap(16, 16);
    picture.fill(Qt::transparent);
  }
  QPainter painter(&picture);
  // The colour takes the lowest three rows: in a picture 16 pixels high, rows 13 to 15.
  painter.fillRect(QRect(0, picture.height() - 3, picture.width(), 3), colour);
  return QIcon(picture);
}

// Draws a red stroke from the lower left to the upper right corner, for the icon that says the
// marks are hidden. With no picture to cross out, the icon comes back unchanged.
QIcon Crossed(const QIcon& base) {
  QPixmap picture = base.pixmap(16, 16);
  if (picture.isNull()) return base;
  QPainter painter(&picture);
  painter.setPen(QPen(QColor(190, 40, 40), 2));
  painter.drawLine(2, 14, 14, 2);
  return QIcon(picture);
}

}  // namespace

// --- what the canvas asks of the window -------------------------------------------

class rpg_01::CanvasBridge : public CanvasView {
 public:
  // The canvas knows the window only through the CanvasView interface; the overrides here pass its
  // requests on to the window's own methods and controls. The reference is not owned, so the
  // bridge must not outlive the window.
  explicit CanvasBridge(rpg_01& w) : w_(w) {}
  void RedrawPage() override { w_.DrawCurrentPage(); }
  void ShowSelectionDots(const DotPlacement& dots) override { w_.ShowSelectionDotControls(dots); }
  void HideSelectionDots() override { w_.HideSelectionDotControls(); }
  // exec() runs its own event loop until the menu closes, so the chosen entry's handler runs
  // inside the canvas call that opened the menu. That is one way CanvasScopes come to be nested.
  void PopupMarkMenu() override { w_.contextmenu->exec(QCursor::pos()); }
  void PopupPageMenu() override { w_.contextmenu3->exec(QCursor::pos()); }
  void SelectToolButton(int index) override { w_.SelectToolButtonDisplay(index); }
  void UpdateToolMenuChecks(std::string_view tool) override { w_.UpdateToolMenuChecksDisplay(tool); }
  void SetPointer(PointerShape shape, const std::string& iconFile) override { w_.SetPagePointer(shape, iconFile); }
  void LayOutNotes(const PageAnnotationLayout& layout) override { w_.LayOutNoteControls(layout); }
  void ShowNewNote(const NoteLayout& note) override { w_.ShowNewNoteControl(note); }
  void ShowResizeGrips(int32_t frame) override { w_.ShowResizeGripControls(frame); }
  void HideResizeGrips() override { w_.HideResizeGripControls(); }
  void ShowTextNoteHandles(int32_t box) override { w_.ShowTextNoteHandleControls(box); }
  void HideTextNoteHandles() override { w_.HideTextNoteHandleControls(); }
  void SetUndoRedoEnabled(bool undo, bool redo) override { w_.SetUndoRedoEnabled(undo, redo); }
  void ShowCoordinates(const std::string& text) override { w_.textxy->setText(FromCp1252(text)); }
  std::string StatusText() override { return ToCp1252(w_.StatusPanel1->text()); }
  void SetStatusText(const std::string& text) override {
    w_.StatusPanel1->setText(FromCp1252(text));
    // repaint() draws the panel at once, so the text is seen even if the work under way keeps the
    // event loop from running.
    w_.StatusPanel1->repaint();
  }
  void ShowMarksHidden() override { w_.ShowMarksHiddenDisplay(); }
  void ShowToolColour(ColourTarget target, int number) override { w_.ShowToolColourDisplay(target, number); }

 private:
  rpg_01& w_;
};

// While the canvas handles an event it paints on the page picture shown;
// between events the engine's session keeps its own page.
class rpg_01::CanvasScope {
 public:
  // Scopes can be nested, and canvasDepth_ counts them. Only the outermost one, which finds a
  // depth of 0, keeps the session's own page in idleSurface_; an inner one would otherwise store
  // the shown picture there and the session's page would be lost.
  explicit CanvasScope(rpg_01& w) : w_(w), session_(w.engine_.Session()) {
    if (!session_) return;
    if (w_.canvasDepth_++ == 0) w_.idleSurface_ = session_->Interp.Page;
    // With no page picture yet, the session keeps the surface it has.
    if (QtSurface* page = w_.view_->PageSurface()) session_->Interp.Page = page;
  }
  ~CanvasScope() {
    // A scope opened without a session counted nothing, so it must not lower the depth here
    // either.
    if (!session_) return;
    // A page drawn meanwhile replaced the picture: the outer handler goes
    // on with the new one.
    QtSurface* page = w_.view_->PageSurface();
    // Going from depth 2 to 1, the outer handler is still at work and gets the page picture as it
    // is now. Going from 1 to 0, the session gets its idle surface back.
    session_->Interp.Page = --w_.canvasDepth_ > 0 && page ? page : w_.idleSurface_;
    // The canvas painted into the picture's surface; this asks the widget to show the result.
    w_.p1->update();
  }
  // A copy would run the destructor a second time and lower canvasDepth_ once too often.
  CanvasScope(const CanvasScope&) = delete;
  CanvasScope& operator=(const CanvasScope&) = delete;

 private:
  rpg_01& w_;
  ReportSession* session_;
};

// The annotated copy packed into its destination by the output layer.
class rpg_01::MarksPacker : public ReportPacker {
 public:
  explicit MarksPacker(rpg_01& w) : w_(w) {}
  bool PackReport(const std::string& source, const std::string& destination, const std::string&) override {
    ReportSession* session = w_.engine_.Session();
    ReportLoader* loader = w_.engine_.Loader();
    // OutputContext is built from references to both, so neither may be missing.
    if (!session || !loader) return false;
    OutputUi ui;
    OutputContext out{*session, *loader, w_.ctx_.folders, ui, w_.AnnotationWriter(), w_.ctx_.LastFolder};
    const PackResult result =
        kex::PackReport(source, destination, ReportBaseFolder(loader->ReportAddress), ShownReportPackOptions(out));
    // The failure is told here, so the canvas and WriteAnnotatedReport only need to pass the false
    // result on.
    if (result.status != PackStatus::Packed) {
      ShowPackFailure(out, result);
      return false;
    }
    return true;
  }

 private:
  rpg_01& w_;
};

class rpg_01::MarksWriter : public AnnotatedReportWriter {
 public:
  explicit MarksWriter(rpg_01& w) : w_(w) {}
  bool AnnotationsChanged() const override { return w_.AnnotationsChanged(); }
  std::string WriteAnnotatedCopy(const std::string& currentReportFile) override {
    // Without a canvas or a report there are no marks to add, so the caller is given the plain
    // report file to work with.
    if (!w_.canvas_ || !w_.engine_.HasReport()) return currentReportFile;
    // An empty result tells the caller that the copy could not be written, unlike the case above,
    // where the report's own name is a usable answer.
    if (!w_.canvas_->WriteAnnotatedReport(currentReportFile, "", "", false, nullptr)) return {};
    return currentReportFile + kAnnotatedCopySuffix;
  }
  void MarkPacked() override {
    // Clearing the flag makes AnnotationsChanged answer false until the next change, so marks that
    // have just been packed no longer count as unsaved.
    if (w_.canvas_) w_.canvas_->Table.AnnotationsChanged = 0;
  }

 private:
  rpg_01& w_;
};

// Holds the bridge and the writer together so that the window's class needs only their names and
// not their definitions. The canvas is built on View, so this object has to live as long as the
// canvas does.
struct rpg_01::CanvasParts {
  explicit CanvasParts(rpg_01& w) : View(w), Writer(w) {}
  CanvasBridge View;
  MarksWriter Writer;
};

// Defined here because CanvasParts is complete in this place; deleting it where it is only
// declared would not run its destructor properly.
void rpg_01::CanvasPartsDeleter::operator()(CanvasParts* parts) const { delete parts; }

// Reads canvasParts_ without a test, so it may be called only once BuildCanvas has made the parts.
AnnotatedReportWriter& rpg_01::AnnotationWriter() { return canvasParts_->Writer; }

void rpg_01::TearDownCanvas() {
  // The note controls go before the canvas their events call.
  for (QWidget* w : frames_) delete w;
  for (QWidget* w : textNotes_) delete w;
  for (QWidget* w : grips_) delete w;
  // The lists are emptied along with the controls, so a later walk over them meets no deleted
  // widget.
  frames_.clear();
  textNotes_.clear();
  grips_.clear();
  // The handlers call into the canvas, so they are taken off the page picture before the canvas is
  // destroyed at the end.
  p1->OnMouseMove = nullptr;
  p1->OnMouseUp = nullptr;
  p1->OnDoubleClick = nullptr;
  p1->Clear();
  canvas_.reset();
}

// --- building ------------------------------------------------------------------------

void rpg_01::BuildCanvas() {
  // The order matters: the canvas is given the bridge as its view, and its displays reach for the
  // controls and menu entries. Parts, controls and menus therefore exist before the canvas is
  // made.
  canvasParts_.reset(new CanvasParts(*this));
  BuildCanvasControls();
  BuildCanvasMenus();
  const std::string icons = ctx_.folders.ProgramFolder + "/icons/";
  markerIcon_ = QIcon(PathToQt(icons + "MARKER.png"));
  checkIcon_ = QIcon(PathToQt(icons + "TILDE.png"));
  colourIcon_ = QIcon(PathToQt(icons + "changecolor.png"));
  shownIcon_ = QIcon(PathToQt(icons + "SEEORNOT.png"));
  hiddenIcon_ = Crossed(shownIcon_);
  ReportSession* session = engine_.Session();
  // Without a session the window keeps its controls and menus but has no canvas, and the page
  // picture's mouse handlers stay unset. That is why the handlers in this file test canvas_ before
  // using it.
  if (!session) return;
  canvas_ = std::make_unique<PageCanvas>(*session, canvasParts_->View, ctx_.files.notes, ctx_.folders.ProgramFolder,
                                         ctx_.folders.WorkFolder);
  canvas_->AnnotationToolsHidden = ctx_.options.NoAnnotationTools;
  // The tool buttons start out with the colours the canvas holds for marker and check, before the
  // user has chosen one.
  ShowToolColourDisplay(ColourTarget::Marker, canvas_->FramedSwatch(ColourTarget::Marker));
  ShowToolColourDisplay(ColourTarget::Check, canvas_->FramedSwatch(ColourTarget::Check));
  SetUndoRedoEnabled(false, false);
  // Until a tool is chosen the page shows the ordinary arrow, with the
  // hand's picture ready for a drag.
  loadedIcon_ = cursors_.Get(canvas_->LoadedCursorFile);

  p1->OnMouseMove = [this](QMouseEvent* e) {
    p1_MouseMove(MouseButtonsValue(e->buttons()), ShiftValue(e->modifiers()), e->position());
  };
  p1->OnMouseUp = [this](QMouseEvent* e) {
    // A release is described by button(), the one let go, since buttons() no longer contains it by
    // then. A move uses buttons(), the ones held down.
    p1_MouseUp(MouseButtonsValue(e->button()), ShiftValue(e->modifiers()), e->position());
  };
  p1->OnDoubleClick = [this](QMouseEvent*) { p1_DblClick(); };
}

void rpg_01::BuildCanvasControls() {
  // Slot 0 stays unused, so dots 1 to 4 are found under their own numbers. The dots themselves are
  // made when a selection is first shown.
  dots_.assign(5, nullptr);
  // Frames and text boxes are likewise kept under the note's control index from 1. The slots start
  // out null, and EnsureFrame and EnsureTextNote fill them when a page needs them.
  frames_.assign(kMaxYellowNotesOnPage + 1, nullptr);
  textNotes_.assign(kMaxTextNotesOnPage + 1, nullptr);
  grips_.clear();
  const char* gripNames[] = {"Dott", "DottNS", "DottWE", "DottU1", "DottU2", "DottU3", "DottU4", "DottU5"};
  const Qt::CursorShape gripPointers[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeHorCursor};
  // Grips 0, 1 and 2 resize the note by its corner, its bottom and its right side; NoteGripMoved
  // relies on these numbers. The other five get no handlers and only mark the outline.
  for (int i = 0; i < 8; ++i) {
    // The grips share the yellow frames' parent, so the positions worked out from a frame in
    // PlaceResizeGripsAround apply to them unchanged.
    auto* grip = new DotWidget(kGripColour, PageAreaWidget);
    grip->setObjectName(gripNames[i]);
    if (i < 3) {
      grip->setCursor(gripPointers[i]);
      // A grip that had the focus records the resize when it loses it.
      grip->setFocusPolicy(Qt::ClickFocus);
      grip->OnPress = [this, i](QMouseEvent* e) {
        // Keeps the grip's number, the point inside the grip where it was pressed, and that
        // nothing has moved yet.
        gripDrag_ = {i, e->position(), false};
      };
      grip->OnMove = [this, i](QMouseEvent* e) { NoteGripMoved(i, e); };
      grip->OnRelease = [this](QMouseEvent*) {
        // Every grip shows again around the note's new size.
        if (gripDrag_.Moved && gripFrame_ != 0) ShowResizeGripControls(gripFrame_);
        gripDrag_ = {};
      };
      grip->OnFocusOut = [this] {
        // Laying out the notes moves the focus about by itself. Without the flag that would be
        // taken for the user leaving the grip and would reach the canvas as a finished resize.
        if (canvas_ && !layingOutNotes_) {
          CanvasScope scope(*this);
          canvas_->GripLeft();
        }
      };
    }
    grips_.push_back(grip);
  }

  // The move and menu handles are children of the page picture, like the text boxes they belong
  // to, so all of them share coordinates and move along when the picture moves.
  DotMoveTextNote = new DotWidget(kMoveHandleColour, p1);
  DotMoveTextNote->setObjectName("DotMoveTextNote");
  DotMoveTextNote->setCursor(Qt::SizeAllCursor);
  // The note is fixed at the press, so the drag stays with it even if the current note changes.
  // Index 0 means no note, and OnMove then does nothing.
  DotMoveTextNote->OnPress = [this](QMouseEvent* e) { handleDrag_ = {canvas_ ? canvas_->CurrentTextNote : 0, e->position(), false}; };
  DotMoveTextNote->OnMove = [this](QMouseEvent* e) {
    if (MouseButtonsValue(e->buttons()) != kLeftButton || !canvas_ || handleDrag_.Index == 0) return;
    TextNoteBox* box = TextNote(handleDrag_.Index);
    if (!box) return;
    // The position is relative to the handle, which moves along with the pointer, so the
    // difference is just the step still to be made. Pressed at x 3 and now at x 8, the handle
    // moves 5 pixels, and the pointer is at 3 again.
    const QPointF delta = e->position() - handleDrag_.Anchor;
    const double z = canvas_->Zoom();
    DotMoveTextNote->move(DotMoveTextNote->pos() + delta.toPoint());
    const int menuSide = ControlExtent(kGripSize * z);
    // The menu square stays directly left of the move handle, and the box starts at the square's
    // left edge just below the handle. Both are placed from the handle's new position, so the
    // group cannot drift apart.
    DotMenuTextNote->move(DotMoveTextNote->x() - menuSide, DotMoveTextNote->y());
    box->move(DotMoveTextNote->x() - menuSide, DotMoveTextNote->y() + DotMoveTextNote->height());
    handleDrag_.Moved = true;
    const QPointF at = view_->PageUnits(box->pos());
    CanvasScope scope(*this);
    // The last argument is false while the drag goes on and true in the call made at the release.
    canvas_->TextNoteMoved(handleDrag_.Index, at.x(), at.y(), false);
  };
  DotMoveTextNote->OnRelease = [this](QMouseEvent*) {
    // A press and release without a move in between reports nothing to the canvas.
    if (canvas_ && handleDrag_.Moved) {
      if (TextNoteBox* box = TextNote(handleDrag_.Index)) {
        const QPointF at = view_->PageUnits(box->pos());
        CanvasScope scope(*this);
        canvas_->TextNoteMoved(handleDrag_.Index, at.x(), at.y(), true);
      }
    }
    handleDrag_ = {};
  };
  DotMenuTextNote = new DotWidget(kMenuHandleColour, p1);
  DotMenuTextNote->setObjectName("DotMenuTextNote");
  DotMenuTextNote->setCursor(Qt::PointingHandCursor);
  DotMenuTextNote->OnRelease = [this](QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) PopupNoteMenu();
  };

  columna = new DotWidget(kColumnGhostColour, p1);
  columna->setObjectName("columna");
  // The ghost lies over the page and the handles while a column is dragged, and must not catch
  // mouse events meant for them.
  columna->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void rpg_01::BuildCanvasMenus() {
  contextmenu = new QMenu(this);
  contextmenu->setObjectName("contextmenu");
  bars_->AddMenuEntry(contextmenu, "deletemark", kDeleteMarkText);
  bars_->AddMenuEntry(contextmenu, "hidemarks", kHideMarksText);
  contextmenu2 = new QMenu(this);
  contextmenu2->setObjectName("contextmenu2");
  bars_->AddMenuEntry(contextmenu2, "deletenote", kDeleteNoteText);
  bars_->AddMenuEntry(contextmenu2, "notesmenu_line", -1);
  bars_->AddMenuEntry(contextmenu2, "notesfonts", kNoteFontText);
  bars_->AddMenuEntry(contextmenu2, "menufontcolor", kNoteFontColourText);
  bars_->AddMenuEntry(contextmenu2, "backgroundcolor", kNoteBackgroundText);

  // Wires a menu entry by name. The entry has to be known to MenuEntry already, which is why the
  // AddMenuEntry calls come first.
  auto on = [&](const char* name, auto handler) {
    connect(MenuEntry(name), &QAction::triggered, this, handler);
  };
  // Turns a step on the canvas into a menu handler that does nothing without a canvas and
  // otherwise runs inside a CanvasScope, so that what the step paints lands on the page shown.
  auto withCanvas = [this](auto step) {
    return [this, step] {
      if (!canvas_) return;
      CanvasScope scope(*this);
      step(*canvas_);
    };
  };
  // Deleting a mark and deleting a note are the same step: the canvas removes whatever is
  // selected, so it matters that the right one is selected before the menu opens.
  on("deletemark", withCanvas([](PageCanvas& c) { c.DeleteSelected(); }));
  on("deletenote", withCanvas([](PageCanvas& c) { c.DeleteSelected(); }));
  on("hidemarks", withCanvas([](PageCanvas& c) { c.HideAllMarks(); }));
  on("notesfonts", [this] { notesfonts_Click(); });
  on("menufontcolor", [this] { menufontcolor_Click(); });
  on("backgroundcolor", [this] { backgroundcolor_Click(); });
  for (const char* name : {"undochanges", "menu_undo"})
    on(name, withCanvas([](PageCanvas& c) { c.UndoAnnotationChange(); }));
  for (const char* name : {"redochanges", "menu_redo"})
    on(name, withCanvas([](PageCanvas& c) { c.RedoAnnotationChange(); }));
  for (const auto& item : kToolItems) {
    const std::string_view tool = item.tool;
    MenuEntry(item.use)->setCheckable(true);
    MenuEntry(item.menu)->setCheckable(true);
    on(item.use, withCanvas([tool](PageCanvas& c) { c.ChooseTool(tool, ToolSource::PageMenu); }));
    on(item.menu, withCanvas([tool](PageCanvas& c) { c.ChooseTool(tool, ToolSource::EditMenu); }));
  }
  // The canvas does not exist yet at this point, so the hand is ticked directly as the starting
  // tool.
  UpdateToolMenuChecksDisplay(kHandTool);
}

// --- coordinates ---------------------------------------------------------------------

void rpg_01::PageSurfaceKept() {
  // A page drawn while the canvas handles an event: it goes on with this one.
  if (canvasDepth_ > 0)
    if (ReportSession* s = engine_.Session()) s->Interp.Page = view_->PageSurface();
  // The column markers are painted into the page's surface and the handles sit on top of it, so a
  // newly drawn page needs both made again.
  PlaceColumnHandles();
}

// Tested before mouse and key events go to the canvas: there must be a canvas, a report and a
// drawn page, and the program must not be on its way out.
bool rpg_01::CanvasReady() const {
  return canvas_ && engine_.HasReport() && view_->PageSurface() && !ProgramEnding();
}

// --- the page picture's events -----------------------------------------------------------

void rpg_01::p1_MouseMove(int button, int shift, QPointF px) {
  if (!CanvasReady()) return;
  const QPointF at = view_->PageUnits(px);
  {
    // The inner block ends the scope before the fix lines or the pan are handled, so by then the
    // session has its own page back.
    CanvasScope scope(*this);
    canvas_->MouseMove(button, shift, at.x(), at.y());
  }
  if (button == 0) {
    // The fix lines follow the pointer until a click puts them.
    frozen_->FollowPointer(px);
    view_->PointerFree();
    return;
  }
  // The page is dragged only with the left button alone, with the hand tool and with the pan
  // option on. A held Shift or another tool leaves the move to the canvas.
  if (button == kLeftButton && shift == 0 && canvas_->Table.CurrentTool == kHandTool &&
      ctx_.options.HandPanEnabled != 0)
    view_->Pan(px, loadedIcon_);
}

void rpg_01::p1_MouseUp(int button, int shift, QPointF px) {
  if (!CanvasReady()) return;
  const QPointF at = view_->PageUnits(px);
  {
    CanvasScope scope(*this);
    canvas_->MouseUp(button, shift, at.x(), at.y());
  }
  // Asked again because handling the release may itself have started the end of the program, and
  // the click would then work on a window being taken down.
  if (button == kLeftButton && !ProgramEnding()) p1_Click();
}

void rpg_01::p1_Click() {
  // A click on the page puts away the handles of the note worked on so far, then fixes the frozen
  // bands where the lines following the pointer stand.
  HideResizeGripControls();
  HideTextNoteHandleControls();
  frozen_->PutFixLines();
}

void rpg_01::p1_DblClick() {
  if (ctx_.options.NoPageButtons == 1 || ProgramEnding()) return;
  // Goes through the command interpreter rather than turning the page directly, and counts as the
  // user's own click by the default origin.
  RunViewerCommand("ZULCMDNEXTPAGE");
}

void rpg_01::p1_KeyUp(int keyCode, int shift) {
  if (!CanvasReady()) return;
  CanvasScope scope(*this);
  canvas_->KeyUp(keyCode, shift);
}

// --- the annotation toolbar ------------------------------------------------------------

void rpg_01::Toolbar5_ButtonClick(const std::string& key, bool checked) {
  HideResizeGripControls();
  HideTextNoteHandleControls();
  // ToolButtonIndex gives 0 for a key that is not a tool, which leads on to the other buttons
  // below.
  if (PageCanvas::ToolButtonIndex(key) != 0) {
    if (canvas_) {
      CanvasScope scope(*this);
      canvas_->ChooseTool(key, ToolSource::Toolbar);
    } else {
      // With no canvas to report the choice back through SelectToolButton, the button is marked
      // here.
      SelectToolButtonDisplay(PageCanvas::ToolButtonIndex(key));
    }
  } else if (key == "changecolor01") {
    ShowColourChooser(ColourTarget::Marker);
  } else if (key == "changecolor02") {
    ShowColourChooser(ColourTarget::Check);
  } else if (key == "SEEORNOT") {
    busy_.SetBusy(true);
    if (canvas_) {
      CanvasScope scope(*this);
      if (checked) canvas_->ShowAllMarks();
      else canvas_->HideAllMarks();
    }
    if (checked) {
      Toolbar5Button(kSeeOrNotButton).Action->setIcon(shownIcon_);
      SetMarkToolsEnabled(true, true);
    } else {
      // ShowMarksHiddenDisplay leaves the text note tool enabled, while this button switches it
      // off too. The line comes after the canvas has hidden the marks, so this setting is the one
      // that stays.
      SetMarkToolsEnabled(false, false);
    }
    busy_.SetBusy(false);
  } else if (key == "DELETEALL") {
    if (canvas_ && CanvasReady()) {
      CanvasScope scope(*this);
      canvas_->DeleteAllAsked();
    }
  } else if (key == "UNDO" || key == "REDO") {
    if (canvas_ && CanvasReady()) {
      CanvasScope scope(*this);
      if (key == "UNDO") canvas_->UndoAnnotationChange();
      else canvas_->RedoAnnotationChange();
    }
  } else if (key == "AUTOSAVE") {
    // The user's last choice holds for every later load.
    ctx_.options.AutoSaveOff = checked ? 0 : 1;
    // The two options state the same choice in opposite senses and are set together, so that one
    // cannot contradict the other.
    ctx_.options.AutoSave = checked ? 1 : 0;
    Toolbar5Button(kAutoSavePosition)
        .Action->setToolTip(Text(ctx_, checked ? kAutoSaveOnTooltip : kAutoSaveOffTooltip));
  } else if (key == "fixedver") {
    ToggleFreezeColumns();
  } else if (key == "fixedhor") {
    ToggleFreezeRows();
  } else if (key == "fixedboth") {
    ToggleFreezeRowsAndColumns();
  } else if (key == "columns") {
    ShowColumnGuides(checked);
  } else if (key == "noprint") {
    busy_.SetBusy(true);
    ctx_.ShowNonPrinting = ctx_.ShowNonPrinting == 0 ? 1 : 0;
    // The switch is kept even without a report file and applies to the next page drawn; there is
    // simply nothing to draw now.
    if (FileExists(ctx_.CurrentReportFile) == 1) DrawCurrentPage();
    busy_.SetBusy(false);
  } else if (key == "config") {
    RunConfiguration();
  } else if (key == "edit") {
    const ToolbarSlot& edit = Toolbar5Button(kEditButton);
    // The text of the button's second menu entry is opened if there is one, otherwise the report's
    // own address.
    const std::string data = edit.Entry(2) ? ToCp1252(edit.Entry(2)->text()) : std::string();
    OpenInEditor(data.empty() ? engine_.ReportAddress() : data, true);
  } else if (key == "graphaid") {
    // The chart aid is a help only: nothing is said when it cannot start.
    StartProgram(ctx_.folders.ProgramFolder + "/" + kChartAidProgram, {});
  }
}

void rpg_01::Toolbar5_ButtonMenuClick(int entry) {
  const ToolbarSlot& edit = Toolbar5Button(kEditButton);
  if (!edit.Entry(entry)) return;
  // The first entry shows the address without its login; the editor gets it whole.
  const std::string text = entry == 1 ? engine_.ReportAddress() : ToCp1252(edit.Entry(entry)->text());
  OpenInEditor(text, false);
}

bool rpg_01::StartOutsideProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 int32_t* pid) {
  const LanguageTable& l = ctx_.language;
  // Only a name with a path can be looked up as a file. A bare command name goes straight to
  // StartProgram, which reports for itself whether it could be started.
  if (program.find('/') != std::string::npos && FileExists(program) != 1) {
    boxes_.Show(l(kProgramNotInstalled) + " " + program, l(kMessageTitle), BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
  }
  std::string error;
  const int32_t started = StartProgram(program, arguments, &error);
  // A positive result is the process number; zero or below means the start failed, with the reason
  // in error if one was given.
  if (started <= 0) {
    boxes_.Show(l(kProgramNotStarted) + " " + program + (error.empty() ? "" : "\n" + error), l(kMessageTitle),
                BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
  }
  // Callers that do not wait for the program pass null. RunConfiguration needs the number to know
  // when the settings can be read again.
  if (pid) *pid = started;
  return true;
}

void rpg_01::RunConfiguration() {
  int32_t pid = 0;
  if (!StartOutsideProgram(ctx_.folders.ProgramFolder + "/" + kConfigProgram, {}, &pid)) return;
  // The window keeps working while the settings are edited; they are read
  // again once the program has ended.
  WaitForProcess(pid, events_);
  // Looked up again on each run, because the reloaded settings depend on whether the PDF converter
  // is present.
  const bool converter = FileExists(ctx_.folders.ProgramFolder + "/" + kPdfConverterProgram) == 1;
  ReloadViewerSettings(ctx_.folders.DataFolder, ctx_.files.settings, ctx_.language, ctx_.files.connection,
                       converter, boxes_);
}

void rpg_01::OpenInEditor(const std::string& text, bool interactive) {
  if (TrimBlanks(text).empty()) return;
  bool started = false;
  const std::string upper = Upper(text);
  // The word is found in an upper-case copy, so its spelling does not matter, but the target is
  // cut from the original text, whose case must be kept. For "KexEdit my list.kdn" the word is at
  // 0 and has 7 letters, so the one argument is "my list.kdn".
  const size_t word = upper.find(kReportEditorWord);
  if (word != std::string::npos) {
    // The report editor with the template, which may hold blanks: one argument.
    const std::string target = TrimBlanks(text.substr(word + std::string(kReportEditorWord).size()));
    std::vector<std::string> arguments;
    if (!target.empty()) arguments.push_back(target);
    started = StartOutsideProgram(ctx_.folders.ProgramFolder + "/" + kReportEditorProgram, arguments, nullptr);
  } else {
    // The setting may hold arguments as well as the program. From "ed -n" and the file "/r/a.txt"
    // come the program "ed" and the arguments "-n" and "/r/a.txt": the file goes last, as one
    // argument even if it holds blanks.
    std::vector<std::string> command = SplitCommandLine(ctx_.files.settings.DefaultEditor);
    // An empty setting falls back to the editor found for the system; if that is empty too,
    // nothing is opened and nothing is asked.
    if (command.empty()) command = SplitCommandLine(ResolveDefaultEditor(""));
    if (command.empty()) return;
    const std::string program = command.front();
    command.erase(command.begin());
    command.push_back(text);
    started = StartOutsideProgram(program, command, nullptr);
  }
  // The question about reloading makes sense only if an editor was started. The start is not
  // waited for, so the box stands open while the user edits and is answered when the report is to
  // be read again.
  if (!started) return;
  const LanguageTable& l = ctx_.language;
  if (boxes_.Show(l(kReloadAfterEditQuestion), l(kMessageTitle), BoxIcon::Question, BoxButtons::YesNo) !=
      BoxAnswer::Yes)
    return;
  // Set for the toolbar button but not for an entry picked from its menu, and before the refresh
  // command, so that the reload it causes finds the flag.
  if (interactive) ctx_.flags.ReportReopened = 1;
  RunViewerCommand("ZulCmdRefresh");
}

// The text note tool has its own switch because hiding the marks from the menu leaves it usable,
// while hiding them with the toolbar button does not.
void rpg_01::SetMarkToolsEnabled(bool enabled, bool textNote) {
  for (int p : {kMarkerButton, kMarkerColourButton, kCheckButton, kCheckColourButton, kYellowNoteButton})
    Toolbar5Button(p).Action->setEnabled(enabled);
  Toolbar5Button(kTextNoteButton).Action->setEnabled(textNote);
}

void rpg_01::ShowColourChooser(ColourTarget target) {
  if (!canvas_) return;
  // 0 stands for no choice, so closing the dialog without picking leaves the colour as it was.
  int chosen = 0;
  {
    // The guard covers just the time the dialog is open. It is gone before ChooseColour runs, so
    // the canvas works with the flags back in their normal state.
    ModalDialogGuard guard(ctx_.flags);
    changecolors dialog(ctx_.language, canvas_->FramedSwatch(target), this);
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    const double left = target == ColourTarget::Marker ? 1500 : 2300;
    // Placed from the window's upper left corner, 1000 twips down and 1500 or 2300 twips to the
    // right, so that the marker's and the check's choosers open at different places.
    dialog.move(origin + QPoint(Pixels(left), Pixels(1000)));
    dialog.exec();
    chosen = dialog.Chosen();
  }
  if (chosen == 0) return;
  CanvasScope scope(*this);
  canvas_->ChooseColour(target, chosen);
}

// --- the canvas's displays ----------------------------------------------------------------

void rpg_01::SelectToolButtonDisplay(int index) {
  // Checks the button at index and clears the others in the range; buttons that cannot be checked
  // are passed over. The eraser lies outside the range and is handled separately: index 15 clears
  // the tools at 5 to 11 and checks the eraser.
  for (int p = kHandButton; p <= kTextNoteButton; ++p) {
    QAction* a = Toolbar5Button(p).Action;
    if (a && a->isCheckable()) a->setChecked(p == index);
  }
  if (QAction* eraser = Toolbar5Button(kEraserButton).Action) eraser->setChecked(index == kEraserButton);
}

void rpg_01::UpdateToolMenuChecksDisplay(std::string_view tool) {
  for (const auto& item : kToolItems) {
    MenuEntry(item.use)->setChecked(item.tool == tool);
    MenuEntry(item.menu)->setChecked(item.tool == tool);
  }
}

void rpg_01::SetPagePointer(PointerShape shape, const std::string& file) {
  // The picture is loaded whatever the shape is, so an arrow pointer can come with the picture
  // that a later pan will show. An empty name keeps the picture loaded before.
  if (!file.empty()) loadedIcon_ = cursors_.Get(file);
  switch (shape) {
    case PointerShape::Arrow:
      p1->SetPagePointer(Qt::ArrowCursor);
      break;
    case PointerShape::IBeam:
      p1->SetPagePointer(Qt::IBeamCursor);
      break;
    case PointerShape::Custom:
      p1->SetPagePointer(loadedIcon_);
      break;
  }
}

void rpg_01::SetUndoRedoEnabled(bool undo, bool redo) {
  Toolbar5Button(kUndoButton).Action->setEnabled(undo);
  Toolbar5Button(kRedoButton).Action->setEnabled(redo);
  for (const char* name : {"undochanges", "menu_undo"})
    if (QAction* a = MenuEntry(name)) a->setEnabled(undo);
  for (const char* name : {"redochanges", "menu_redo"})
    if (QAction* a = MenuEntry(name)) a->setEnabled(redo);
}

void rpg_01::ShowMarksHiddenDisplay() {
  QAction* see = Toolbar5Button(kSeeOrNotButton).Action;
  see->setChecked(false);
  see->setIcon(hiddenIcon_);
  SetMarkToolsEnabled(false, true);
  // The marking tools have just been switched off, so the hand is shown as the tool in use.
  SelectToolButtonDisplay(kHandButton);
}

void rpg_01::ShowToolColourDisplay(ColourTarget target, int number) {
  // The palette has the numbers 1 to 5; another number leaves the buttons as they are.
  if (number < 1 || number > 5) return;
  const QColor colour = ColourOf(PaletteColour(number));
  const bool marker = target == ColourTarget::Marker;
  // The icon is built from the plain picture each time, so a new colour replaces the old foot.
  Toolbar5Button(marker ? kMarkerButton : kCheckButton)
      .Action->setIcon(WithColourFoot(marker ? markerIcon_ : checkIcon_, colour));
  Toolbar5Button(marker ? kMarkerColourButton : kCheckColourButton)
      .Action->setIcon(WithColourFoot(colourIcon_, colour));
}

void rpg_01::ShowSelectionDotControls(const DotPlacement& d) {
  const int side = ControlExtent(d.Size);
  for (int i = 1; i <= 4; ++i) {
    // A dot is made the first time it is needed and reused from then on; HideSelectionDotControls
    // only hides it.
    if (!dots_[static_cast<size_t>(i)]) {
      auto* dot = new DotWidget(kDotColour, p1);
      dot->setObjectName(QString("dotmarker%1").arg(i));
      // Clicks pass through the dots to the page picture, so a mark can still be clicked under its
      // own selection dots.
      dot->setAttribute(Qt::WA_TransparentForMouseEvents);
      dots_[static_cast<size_t>(i)] = dot;
    }
    // The placement's arrays count from 0 and the dots from 1, so dot 1 takes entry 0.
    const QPointF at = view_->PagePixels(d.Left[static_cast<size_t>(i - 1)], d.Top[static_cast<size_t>(i - 1)]);
    DotWidget* dot = dots_[static_cast<size_t>(i)];
    dot->setGeometry(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())), side, side);
    dot->show();
    dot->raise();
  }
}

void rpg_01::HideSelectionDotControls() {
  for (DotWidget* dot : dots_)
    if (dot) dot->hide();
}

DotWidget* rpg_01::dotmarker(int i) const {
  // Slot 0 is unused and gives null, as does a number beyond 4 or a dot not shown so far.
  return i >= 1 && i <= 4 ? dots_[static_cast<size_t>(i)] : nullptr;
}

DotWidget* rpg_01::ResizeGrip(int i) const {
  return i >= 0 && i < static_cast<int>(grips_.size()) ? grips_[static_cast<size_t>(i)] : nullptr;
}

// --- notes -----------------------------------------------------------------------------

YellowNoteFrame* rpg_01::commentbox(int k) const {
  return k >= 1 && k <= kMaxYellowNotesOnPage ? frames_[static_cast<size_t>(k)] : nullptr;
}

TextNoteBox* rpg_01::TextNote(int n) const {
  return n >= 1 && n <= kMaxTextNotesOnPage ? textNotes_[static_cast<size_t>(n)] : nullptr;
}

YellowNoteFrame* rpg_01::EnsureFrame(int k) {
  if (k < 1 || k > kMaxYellowNotesOnPage) return nullptr;
  // A reference to the slot, so the new frame is stored in the list as it is made. The handlers
  // below capture f by value and thus hold the pointer itself, not the slot.
  YellowNoteFrame*& f = frames_[static_cast<size_t>(k)];
  if (f) return f;
  f = new YellowNoteFrame(k, PageAreaWidget);
  NoteTextArea* text = f->textocommentbox;
  text->OnFocusIn = [this, k] {
    // The layout shifts the focus and sets texts by itself; the flag keeps such changes from
    // reaching the canvas as if the user had made them.
    if (!canvas_ || layingOutNotes_) return;
    CanvasScope scope(*this);
    canvas_->YellowNoteFocused(k);
  };
  text->OnFocusOut = [this, k] {
    if (!canvas_ || layingOutNotes_) return;
    CanvasScope scope(*this);
    canvas_->YellowNoteLeft(k);
  };
  text->OnClick = [this, k] {
    if (!canvas_) return;
    CanvasScope scope(*this);
    // True tells the canvas the click was in the note's text; the strip's release passes false.
    canvas_->YellowNoteClicked(k, true);
  };
  connect(text, &QPlainTextEdit::textChanged, this, [this, k, f] {
    // SetNoteText also raises textChanged, so without the flag, filling a note during the layout
    // would count as an edit and mark the report as changed.
    if (!canvas_ || layingOutNotes_) return;
    canvas_->YellowNoteTextChanged(k, f->NoteText());
  });

  DotWidget* strip = f->labelcommentbox;
  strip->OnPress = [this, k](QMouseEvent* e) {
    if (!canvas_ || e->button() != Qt::LeftButton) return;
    noteDrag_ = {k, e->position(), false};
    CanvasScope scope(*this);
    canvas_->YellowNoteFocused(k);
  };
  strip->OnMove = [this, k, f](QMouseEvent* e) {
    // The drag must have begun on this note's strip; a move that reaches another strip is ignored.
    if (MouseButtonsValue(e->buttons()) != kLeftButton || noteDrag_.Index != k) return;
    if (!noteDrag_.Moved) HideResizeGripControls();
    QPoint to = f->pos() + (e->position() - noteDrag_.Anchor).toPoint();
    // A note is not taken above the page's top edge: it stops under the bars.
    if (to.y() < p1->y()) to.setY(0);
    f->move(to);
    // The offset is measured from the page picture, so PlaceNotes can put the note back in the
    // same spot of the page after the picture has moved.
    f->Offset = QPointF(to - p1->pos());
    noteDrag_.Moved = true;
  };
  strip->OnRelease = [this, k, f](QMouseEvent* e) {
    if (!canvas_ || e->button() != Qt::LeftButton) return;
    // Read before the drag is reset in the next step, since the reset clears both values.
    const bool moved = noteDrag_.Moved && noteDrag_.Index == k;
    noteDrag_ = {};
    CanvasScope scope(*this);
    if (moved) {
      // The move is kept as soon as the button is let go.
      canvas_->YellowNoteMoved(k, f->Offset.x() * kTwipsPerPixel, f->Offset.y() * kTwipsPerPixel);
      f->textocommentbox->setFocus(Qt::MouseFocusReason);
    } else {
      canvas_->YellowNoteClicked(k, false);
    }
  };
  f->notes_menu->OnRelease = [this, k](QMouseEvent* e) {
    if (!canvas_ || e->button() != Qt::LeftButton) return;
    {
      // The note is selected first, so that the menu's entries act on it. The scope ends before
      // the menu opens, as the menu stays open as long as the user likes.
      CanvasScope scope(*this);
      canvas_->YellowNoteFocused(k);
    }
    PopupNoteMenu();
  };
  return f;
}

TextNoteBox* rpg_01::EnsureTextNote(int n) {
  if (n < 1 || n > kMaxTextNotesOnPage) return nullptr;
  TextNoteBox*& b = textNotes_[static_cast<size_t>(n)];
  if (b) return b;
  // A text box is a child of the page picture and moves with it. A yellow frame belongs to the
  // page area instead, so PlaceNotes has to move it.
  b = new TextNoteBox(n, p1);
  b->OnFocusIn = [this, n] {
    if (!canvas_ || layingOutNotes_) return;
    CanvasScope scope(*this);
    canvas_->TextNoteFocused(n);
  };
  b->OnFocusOut = [this, n] {
    if (!canvas_ || layingOutNotes_) return;
    CanvasScope scope(*this);
    canvas_->TextNoteLeft(n);
  };
  b->OnClick = [this, n] {
    if (!canvas_) return;
    CanvasScope scope(*this);
    canvas_->TextNoteClicked(n);
  };
  b->OnKeyPress = [this, n, b](QKeyEvent* e) {
    if (!canvas_) return;
    int key = 0;
    if (e->key() == Qt::Key_Backspace) {
      key = 8;
    } else {
      const std::string typed = ToCp1252(e->text());
      // Only a single character of code 32 or above counts as typing: "A" gives 65, while Enter
      // and the arrow keys leave 0 and are ignored. The cast keeps accented letters positive, so
      // "é" is 233 and not a negative number.
      if (typed.size() == 1 && static_cast<unsigned char>(typed[0]) >= 32) key = static_cast<unsigned char>(typed[0]);
    }
    if (key == 0) return;
    double width = 0;
    {
      CanvasScope scope(*this);
      width = canvas_->TextNoteKeyPress(n, ToCp1252(b->text()), key, b->width() * kTwipsPerPixel);
    }
    // The canvas answers with the width the box needs; the height stays as it is.
    b->resize(ControlExtent(width), b->height());
    // The move handle spans the box's width less the menu square, so it is stretched along with
    // the box, to no less than one pixel.
    if (DotMoveTextNote->isVisible() && canvas_->CurrentTextNote == n)
      DotMoveTextNote->resize(std::max(1, b->width() - ControlExtent(kGripSize * canvas_->Zoom())),
                              DotMoveTextNote->height());
  };
  // QLineEdit sends textEdited for the user's typing but not for setText, so filling the box
  // during the layout needs no guard here.
  connect(b, &QLineEdit::textEdited, this, [this, n](const QString& text) {
    if (canvas_) canvas_->TextNoteTextChanged(n, ToCp1252(text));
  });
  return b;
}

bool rpg_01::LeaveFocusedNote() {
  // A note whose control is about to go records its last change first,
  // unless the note itself is gone.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !canvas_) return false;
  const int32_t page = canvas_->CurrentPage();
  for (int k = 1; k <= kMaxYellowNotesOnPage; ++k) {
    YellowNoteFrame* f = commentbox(k);
    // A hidden frame belongs to an earlier layout and has no note on this page to record.
    if (!f || f->isHidden() || (focus != f->textocommentbox && focus != f->labelcommentbox)) continue;
    // FindAnnotation gives 0 once the note has been deleted. Nothing is recorded then, but the
    // result is still true, so that the caller takes the focus off the control.
    if (canvas_->Table.FindAnnotation(page, k, kYellowNoteKind) != 0) canvas_->YellowNoteLeft(k);
    return true;
  }
  for (int n = 1; n <= kMaxTextNotesOnPage; ++n) {
    TextNoteBox* b = TextNote(n);
    if (!b || b->isHidden() || focus != b) continue;
    if (canvas_->Table.FindAnnotation(page, n, kTextNoteKind) != 0) canvas_->TextNoteLeft(n);
    return true;
  }
  return false;
}

void rpg_01::SetNoteControl(const NoteLayout& n) {
  const QColor back = ColourOf(n.BackColour), fore = ColourOf(n.ForeColour);
  if (n.Yellow) {
    YellowNoteFrame* f = EnsureFrame(n.ControlIndex);
    // An index outside the range has no control, so that note is left out of the display.
    if (!f) return;
    f->Offset = QPointF(n.Left / kTwipsPerPixel, n.Top / kTwipsPerPixel);
    f->resize(ControlExtent(n.Width), ControlExtent(n.Height));
    // The frame's parent is the page area, so the picture's own position is added to the offset.
    // The text box below sits inside the picture and takes its position directly.
    f->move((QPointF(p1->pos()) + f->Offset).toPoint());
    f->Arrange();
    f->textocommentbox->setFont(NoteFont(n.Font));
    f->SetColours(back, fore);
    f->SetNoteText(n.Text);
    f->show();
    f->raise();
    return;
  }
  TextNoteBox* b = EnsureTextNote(n.ControlIndex);
  if (!b) return;
  const QPointF at = view_->PagePixels(n.Left, n.Top);
  b->setFont(NoteFont(n.Font));
  b->SetColours(back, fore);
  b->setText(FromCp1252(n.Text));
  b->setGeometry(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())), ControlExtent(n.Width),
                 ControlExtent(n.Height));
  b->show();
  b->raise();
}

void rpg_01::LayOutNoteControls(const PageAnnotationLayout& layout) {
  // Done before the flag is raised, because the last change has to reach the canvas; the focus and
  // text events after it must not.
  const bool noteHadFocus = LeaveFocusedNote();
  layingOutNotes_ = true;
  // The focus goes to the page picture before the controls are hidden; otherwise Qt would pick the
  // next widget to receive it.
  if (noteHadFocus) p1->setFocus(Qt::OtherFocusReason);
  // The controls are reused from page to page: all are hidden first, and SetNoteControl shows
  // those that the new layout names.
  for (YellowNoteFrame* f : frames_)
    if (f) f->hide();
  for (TextNoteBox* b : textNotes_)
    if (b) b->hide();
  for (const NoteLayout& n : layout.Notes) SetNoteControl(n);
  layingOutNotes_ = false;
}

void rpg_01::ShowNewNoteControl(const NoteLayout& note) {
  layingOutNotes_ = true;
  NoteLayout empty = note;
  // The box opens empty whatever text the layout carries, and the flag keeps this from counting as
  // an edit.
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
  // The text control is the timer's context, so the call is dropped if the control is deleted
  // before the event loop gets to it.
  if (text) QTimer::singleShot(0, text, [text] { text->setFocus(Qt::MouseFocusReason); });
}

void rpg_01::PlaceNotes() {
  for (YellowNoteFrame* f : frames_)
    if (f && !f->isHidden()) f->move((QPointF(p1->pos()) + f->Offset).toPoint());
  // gripFrame_ keeps its number after the grips are hidden, so whether they are in use is read
  // from the first grip.
  if (gripFrame_ != 0 && grips_[0]->isVisible()) PlaceResizeGripsAround(gripFrame_);
}

void rpg_01::PlaceResizeGripsAround(int frame) {
  YellowNoteFrame* f = commentbox(frame);
  if (!f) return;
  // The placement is worked out in twips and turned back into pixels for the widgets. The grips'
  // own size does not follow the zoom, unlike that of the text note handles.
  const GripPlacement g = PlaceResizeGrips(f->x() * kTwipsPerPixel, f->y() * kTwipsPerPixel,
                                           f->width() * kTwipsPerPixel, f->height() * kTwipsPerPixel);
  const int side = ControlExtent(kGripSize);
  for (size_t i = 0; i < grips_.size(); ++i)
    grips_[i]->setGeometry(Pixels(g.Left[i]), Pixels(g.Top[i]), side, side);
}

void rpg_01::ShowResizeGripControls(int frame) {
  YellowNoteFrame* f = commentbox(frame);
  if (!f || f->isHidden()) return;
  gripFrame_ = frame;
  PlaceResizeGripsAround(frame);
  for (DotWidget* g : grips_) {
    g->show();
    g->raise();
  }
}

void rpg_01::HideResizeGripControls() {
  // Only hides them; gripFrame_ keeps the last frame.
  for (DotWidget* g : grips_) g->hide();
}

void rpg_01::NoteGripMoved(int grip, QMouseEvent* e) {
  // The drag must have started on this same grip with the left button held, or the anchor would
  // belong to another one.
  if (MouseButtonsValue(e->buttons()) != kLeftButton || !canvas_ || gripDrag_.Index != grip) return;
  YellowNoteFrame* f = commentbox(gripFrame_);
  if (!f) return;
  const NoteGrip kind = grip == 0 ? NoteGrip::Corner : grip == 1 ? NoteGrip::Bottom : NoteGrip::Right;
  if (!gripDrag_.Moved && kind == NoteGrip::Corner) {
    // Only the corner shows while it is dragged.
    for (size_t i = 1; i < grips_.size(); ++i) grips_[i]->hide();
  }
  gripDrag_.Moved = true;
  const QPointF delta = e->position() - gripDrag_.Anchor;
  DotWidget* g = grips_[static_cast<size_t>(grip)];
  // The proposed size runs from the frame's corner to where the grip would now be. With the frame
  // at x 100, the grip at 298 and a step of 12 to the right, the width is 210 pixels, then turned
  // into twips. ResizedNoteFrame decides what to take from it for the grip used.
  const double proposedWidth = (g->x() + delta.x() - f->x()) * kTwipsPerPixel;
  const double proposedHeight = (g->y() + delta.y() - f->y()) * kTwipsPerPixel;
  const auto [width, height] = ResizedNoteFrame(kind, f->width() * kTwipsPerPixel, f->height() * kTwipsPerPixel,
                                                proposedWidth, proposedHeight);
  const QSize size(ControlExtent(width), ControlExtent(height));
  // A move too small to change the size in pixels is not passed on, so the canvas hears only of
  // real changes.
  if (size == f->size()) return;
  f->resize(size);
  f->Arrange();
  // The grip is put back at the frame's edge, so the next step is again measured from the anchor
  // inside it.
  PlaceResizeGripsAround(gripFrame_);
  CanvasScope scope(*this);
  // The size is read back from the frame, so the mark records what is shown after rounding to
  // whole pixels.
  canvas_->YellowNoteResized(gripFrame_, kind, f->Offset.x() * kTwipsPerPixel, f->Offset.y() * kTwipsPerPixel,
                             f->width() * kTwipsPerPixel, f->height() * kTwipsPerPixel);
}

void rpg_01::ShowTextNoteHandleControls(int box) {
  TextNoteBox* b = TextNote(box);
  if (!b || !canvas_) return;
  const TextNoteHandles h = PlaceTextNoteHandles(b->x() * kTwipsPerPixel, b->y() * kTwipsPerPixel,
                                                 b->width() * kTwipsPerPixel, canvas_->Zoom());
  DotMenuTextNote->setGeometry(Pixels(h.MenuLeft), Pixels(h.MenuTop), ControlExtent(h.MenuSize), ControlExtent(h.MenuSize));
  // The move handle is given at least 15 twips, so a very narrow box can still be taken hold of.
  DotMoveTextNote->setGeometry(Pixels(h.MoveLeft), Pixels(h.MoveTop), ControlExtent(std::max(h.MoveWidth, 15.0)),
                               ControlExtent(h.MoveHeight));
  for (DotWidget* w : {DotMenuTextNote, DotMoveTextNote}) {
    w->show();
    w->raise();
  }
}

void rpg_01::HideTextNoteHandleControls() {
  DotMoveTextNote->hide();
  DotMenuTextNote->hide();
}

// --- the note menu ----------------------------------------------------------------------

void rpg_01::PopupNoteMenu() { contextmenu2->exec(QCursor::pos()); }

void rpg_01::ApplyNoteFontAndColours(int32_t slot) {
  // Slot 0 means that no mark is current.
  if (!canvas_ || slot == 0) return;
  const AnnotationEntry& e = canvas_->Table.Slot(slot);
  const double z = canvas_->Zoom();
  QFont font(FromCp1252(e.FontName));
  // The stored size is unzoomed: 10 points at zoom 1.5 give 15. A missing size counts as 8, and
  // the result is at least 1 point, so 8 at zoom 0.1 gives 1 rather than 0.8.
  font.setPointSizeF(std::max(1.0, z * (e.FontSize > 0 ? e.FontSize : 8)));
  font.setBold(e.Bold);
  font.setItalic(e.Italic);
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

void rpg_01::notesfonts_Click() {
  if (!canvas_) return;
  // Kept before the dialog opens, because its event loop can change which mark is current; the
  // control updated at the end is that of this slot.
  const int32_t slot = canvas_->Table.CurrentAnnotation;
  // A copy, not a reference: the preset stays whole whatever happens to the table while the dialog
  // is open.
  const AnnotationEntry e = canvas_->Table.Slot(slot);
  if (e.Kind != kYellowNoteKind && e.Kind != kTextNoteKind) return;
  QFont preset(FromCp1252(e.FontName));
  preset.setPointSizeF(e.FontSize > 0 ? e.FontSize : 8);
  preset.setBold(e.Bold);
  preset.setItalic(e.Italic);
  bool ok = false;
  QFont chosen;
  {
    ModalDialogGuard guard(ctx_.flags);
    chosen = QFontDialog::getFont(&ok, preset, this);
  }
  // A cancelled dialog gives back what it was opened with.
  if (!ok) chosen = preset;
  {
    CanvasScope scope(*this);
    canvas_->SetNoteFont(ToCp1252(chosen.family()), chosen.pointSizeF(), chosen.bold(), chosen.italic());
  }
  // The canvas has stored the new font in the mark; this brings the note's control in line without
  // drawing the page again.
  ApplyNoteFontAndColours(slot);
}

void rpg_01::menufontcolor_Click() {
  if (!canvas_) return;
  const int32_t slot = canvas_->Table.CurrentAnnotation;
  const int32_t preset = canvas_->NoteColourPreset(false);
  QColor chosen;
  {
    ModalDialogGuard guard(ctx_.flags);
    chosen = QColorDialog::getColor(ColourOf(preset), this);
  }
  {
    CanvasScope scope(*this);
    // A cancelled dialog returns an invalid colour, and the preset is then set again, so the note
    // keeps the colour it was opened with. False stands for the text colour, true for the
    // background.
    canvas_->SetNoteColour(false, chosen.isValid() ? ColourNumber(chosen) : preset);
  }
  ApplyNoteFontAndColours(slot);
}

void rpg_01::backgroundcolor_Click() {
  if (!canvas_) return;
  const int32_t slot = canvas_->Table.CurrentAnnotation;
  const int32_t preset = canvas_->NoteColourPreset(true);
  QColor chosen;
  {
    ModalDialogGuard guard(ctx_.flags);
    chosen = QColorDialog::getColor(ColourOf(preset), this);
  }
  {
    CanvasScope scope(*this);
    // Works as in menufontcolor_Click, with true selecting the note's background.
    canvas_->SetNoteColour(true, chosen.isValid() ? ColourNumber(chosen) : preset);
  }
  ApplyNoteFontAndColours(slot);
}

// --- column guides ----------------------------------------------------------------------

void rpg_01::ShowColumnGuides(bool on) {
  ColumnMode = on ? 1 : 0;
  if (!on) {
    for (auto& [slot, handle] : columnHandles_) handle->deleteLater();
    columnHandles_.clear();
    columnNames_.clear();
    columna->hide();
  }
  // The column markers are painted into the page itself, so they appear or go only when the page
  // is drawn again.
  DrawCurrentPage();
}

DotWidget* rpg_01::ColumnHandle(int slot) const {
  // Looked up with find, since the map's index operator would add an empty entry for an unknown
  // slot.
  auto it = columnHandles_.find(slot);
  return it == columnHandles_.end() ? nullptr : it->second;
}

void rpg_01::PlaceColumnHandles() {
  // Deletion is put off until the event loop runs again, so a handle whose own handler led to this
  // redraw is not destroyed under it.
  for (auto& [slot, handle] : columnHandles_) handle->deleteLater();
  columnHandles_.clear();
  columnNames_.clear();
  ReportSession* session = engine_.Session();
  if (ColumnMode != 1 || !session || !view_->PageSurface()) return;
  const PageGeometry page = engine_.Geometry();
  const ColumnOverlay overlay =
      BuildColumnOverlay(session->Interp.Variables, page.PageWidth, page.PageLength, engine_.LineSpacing(),
                         ctx_.ZoomFactor, ctx_.options.DesignMode == 1);
  DrawColumnMarkers(*view_->PageSurface(), overlay);
  for (const ColumnMarker& m : overlay.Markers) {
    // A marker without a handle position is still drawn on the page but cannot be dragged.
    if (!m.HandleLeft) continue;
    auto* handle = new DotWidget(kColumnHandleColour, p1);
    handle->setObjectName(QString("column%1").arg(m.Slot));
    handle->setCursor(Qt::SizeHorCursor);
    handle->setToolTip(FromCp1252(m.Tooltip));
    const QPointF at = view_->PagePixels(*m.HandleLeft, 0);
    handle->setGeometry(static_cast<int>(std::lround(at.x())), 0, ControlExtent(kColumnHandleWidth), p1->height());
    // Copied for the handlers, because m is gone when the loop ends.
    const int slot = m.Slot;
    handle->OnPress = [this, slot, handle](QMouseEvent* e) {
      if (e->button() != Qt::LeftButton) return;
      columnDrag_ = {slot, e->position(), false};
      columnDragStart_ = handle->x();
    };
    handle->OnMove = [this, slot, handle](QMouseEvent* e) {
      if (MouseButtonsValue(e->buttons()) != kLeftButton || columnDrag_.Index != slot) return;
      // The first move only blanks the handle and shows the ghost in its place; following moves
      // shift the ghost.
      if (!columnDrag_.Moved) {
        handle->SetBlank(true);
        columna->setGeometry(handle->x(), 0, ControlExtent(kColumnGhostWidth), p1->height());
        columna->show();
        columna->raise();
        columnDrag_.Moved = true;
        return;
      }
      // The handle stays where it is during the drag, so the pointer's position is still measured
      // from the starting place: a handle at 200 with the pointer at 35 puts the ghost at 235.
      columna->move(static_cast<int>(std::lround(columnDragStart_ + e->position().x())), 0);
    };
    handle->OnRelease = [this, slot, handle](QMouseEvent* e) {
      if (columnDrag_.Index != slot) return;
      const bool moved = columnDrag_.Moved;
      columnDrag_ = {};
      if (!moved) return;
      // The column is put where the ghost was let go.
      columna->hide();
      handle->SetBlank(false);
      handle->move(columna->x(), 0);
      ReportSession* s = engine_.Session();
      const QPointF at = view_->PageUnits(QPointF(columna->x(), 0));
      // The ghost's place is converted to page units and stored in the column's variable, with the
      // zoom and the modifier keys taken into account. The redraw is queued because it replaces
      // the handles, and this code is still running in one of them.
      if (s && CommitColumnDrag(s->Interp.Variables, columnNames_[slot], at.x(), ctx_.ZoomFactor,
                                ShiftValue(e->modifiers())))
        QTimer::singleShot(0, this, [this] { DrawCurrentPage(); });
    };
    handle->show();
    handle->raise();
    columnHandles_[slot] = handle;
    // The variable's name is read from the part of the tooltip before "=", so a change to the
    // tooltip's form would also change which variable a drag is committed to.
    columnNames_[slot] = TrimBlanks(NthField(m.Tooltip, 1, "="));
  }
}

// --- saving the marks ---------------------------------------------------------------------

bool rpg_01::AnnotationsChanged() const {
  // The flag counts only with a canvas and a report present, so an empty window does not ask for
  // marks to be saved.
  return canvas_ && engine_.HasReport() && canvas_->Table.AnnotationsChanged == 1;
}

void rpg_01::ClearAnnotations() {
  // The next load empties the table as it reads the report's own marks; a
  // load that is refused leaves the report shown with the marks it has.
  HideSelectionDotControls();
  HideResizeGripControls();
  HideTextNoteHandleControls();
}

void rpg_01::ResetCanvasForNoReport() {
  if (!canvas_) return;
  // The table is emptied before the layout below runs, so a note that still has the focus finds no
  // mark left and records nothing.
  canvas_->Table.FreeAll();
  canvas_->Table.CurrentAnnotation = 0;
  canvas_->Table.AnnotationsChanged = 0;
  // An empty layout hides the notes' controls and moves the focus off them.
  LayOutNoteControls({});
  ClearAnnotations();
  view_->DropPageSurface();
}

bool rpg_01::WriteAnnotatedReport(const std::string& destination, const std::string&, bool pack) {
  if (!canvas_ || !engine_.HasReport()) return false;
  const std::string current = ctx_.CurrentReportFile;
  // A plain write goes straight to the destination, without the check, the questions or the packer
  // used below.
  if (!pack) return canvas_->WriteAnnotatedReport(current, destination, "", false, nullptr);
  const MarksDestination target = MarksDestinationFor(destination);
  const LanguageTable& l = ctx_.language;
  if (target.Place == MarksPlace::Refused) {
    // The address is shown without its login.
    boxes_.Show(l(kMarksOnWebText) + " " + RedactAddress(destination), l(kMessageTitle), BoxIcon::Exclamation,
                BoxButtons::Ok);
    return false;
  }
  // Only a file beside the original asks before it is replaced, and only if it already exists. A
  // No leaves the file and the marks' changed state alone.
  if (target.Place == MarksPlace::Beside && FileExists(target.Path) == 1 &&
      boxes_.Show(target.Path + " " + l(kReplaceQuestion), l(kMessageTitle), BoxIcon::Question,
                  BoxButtons::YesNo) != BoxAnswer::Yes)
    return false;
  MarksPacker packer(*this);
  // The packer lives on the stack and is lent to the canvas for this call, which writes the
  // annotated copy and has it packed into the target.
  const bool written = canvas_->WriteAnnotatedReport(current, target.Path, FolderPart(target.Path), true, &packer);
  // The user is told the path because the marks did not go back to the address the report came
  // from.
  if (written && target.Place == MarksPlace::Beside)
    boxes_.Show(l(kMarksBesideText) + " " + target.Path, l(kMessageTitle), BoxIcon::Information, BoxButtons::Ok);
  return written;
}

}  // namespace kex
