/*
 * Joins the page canvas to the window in both directions. Mouse, key, menu and toolbar events come
 * in here, are turned into page units or tool names and are handed to the canvas inside a
 * CanvasPage::Scope. What the canvas wants shown comes back through the CanvasView methods and is
 * passed to the bars, the note controls and the page picture. The canvas exists only when the
 * engine has a session, so handlers look it up afresh and cope with null. Saving goes through
 * WriteAnnotatedReport, which picks the destination and gives the canvas a MarksPacker to do the
 * packing.
 */
#include "viewer/CanvasGlue.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "annot/AnnotatedReport.h"
#include "common/Fields.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "document/PackFile.h"
#include "document/ReportLoader.h"
#include "output/PackReport.h"
#include "platform/Desktop.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBoxes.h"
#include "platform/net/Downloader.h"
#include "platform/qt/Encoding.h"
#include "viewer/ApplicationIcon.h"
#include "viewer/CanvasPage.h"
#include "viewer/CanvasWidgets.h"
#include "viewer/ColumnHandles.h"
#include "viewer/FrozenBands.h"
#include "viewer/MarksDestination.h"
#include "viewer/NoteControls.h"
#include "viewer/OutputActions.h"
#include "viewer/OutsidePrograms.h"
#include "viewer/PagePicture.h"
#include "viewer/PageView.h"
#include "viewer/ReportCommands.h"
#include "viewer/ReportEngine.h"
#include "viewer/ViewerContext.h"
#include "viewer/ViewerOptionEffects.h"
#include "viewer/WindowBars.h"
#include "viewer/changecolors.h"

namespace kex {
namespace {

// Language entries of the mark menu and of saving the marks.
constexpr int kMessageTitle = 0;
constexpr int kReplaceQuestion = 165;
constexpr int kDeleteMarkText = 462;
constexpr int kHideMarksText = 463;
constexpr int kMarksOnWebText = 418;
constexpr int kCopyNamedQuestion = 414;
constexpr int kSaveAsTitle = 164;
constexpr int kSaveAsFilter = 287;
constexpr int kMarksBesideText = 475;
constexpr int kNowPackedText = 476;

// Tool buttons of the annotation toolbar.
constexpr int kHandButton = 5;
// SelectToolButton walks the positions from 5 to 11 as one range, so the hand, the marks and their
// colour buttons have to stay inside it. The eraser at 15 lies outside and is handled there by
// itself.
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

// One row for each tool, with its entry in the page menu, its entry in the edit menu and the
// canvas's name for it. Wiring, check marks and enabling loop over these rows and use the menu
// entries without a null test, so a new row needs both entries to exist in WindowBars first.
constexpr struct {
  const char* use;
  const char* menu;
  std::string_view tool;
} kToolItems[] = {{"use_hand", "menu_hand", kHandTool},
                  {"use_marker", "menu_marker", kMarkerTool},
                  {"use_check", "menu_check", kCheckTool},
                  {"use_yellownote", "menu_yellownote", kYellowNoteTool},
                  {"use_textnote", "menu_textnote", kTextNoteTool}};

// A tool button's picture with the tool's colour along its foot.
QIcon WithColourFoot(const QIcon& base, const QColor& colour) {
  // An icon without a picture gives a null pixmap, which cannot be painted on. A transparent one
  // takes its place, so the colour still shows.
  QPixmap picture = base.pixmap(16, 16);
  if (picture.isNull()) {
    picture = QPixmap(16, 16);
    picture.fill(Qt::transparent);
  }
  QPainter painter(&picture);
  // The strip is three pixels high: in a picture 16 high it covers rows 13 to 15.
  painter.fillRect(QRect(0, picture.height() - 3, picture.width(), 3), colour);
  return QIcon(picture);
}

// Draws a red stroke from the lower left to the upper right. An icon without a picture comes back
// unchanged, as there is nothing to paint on.
QIcon Crossed(const QIcon& base) {
  QPixmap picture = base.pixmap(16, 16);
  if (picture.isNull()) return base;
  QPainter painter(&picture);
  painter.setPen(QPen(QColor(190, 40, 40), 2));
  painter.drawLine(2, 14, 14, 2);
  return QIcon(picture);
}

}  // namespace

// The annotated copy packed into its destination by the output layer. A
// copy whose place the user names is asked for in the save dialog, and
// never put over a file the report is made from.
class CanvasGlue::MarksPacker : public ReportPacker {
 public:
  explicit MarksPacker(CanvasGlue& glue, bool namedByUser = false) : glue_(glue), namedByUser_(namedByUser) {}
  // Builds the output context anew from the session and loader of the moment and runs the output
  // layer's packer with this object's Replaces and Progress. The outcome is left in members:
  // Cancelled in either case, Failure when nothing was packed, Placed when it was.
  bool PackReport(const std::string& source, const std::string& destination, const std::string&) override {
    ReportSession* session = glue_.services_.engine.Session();
    ReportLoader* loader = glue_.services_.engine.Loader();
    if (!session || !loader) return false;
    ViewerContext& ctx = glue_.services_.ctx;
    OutputUi ui;
    OutputContext out{*session, *loader, ctx.folders, ui, glue_.AnnotationWriter(), ctx.LastFolder};
    PackOptions options = ShownReportPackOptions(out);
    options.Replaces = Replaces;
    options.Progress = Progress;
    // The report's own source files are handed over only when the user chose the place, here or
    // through CopyPlace, since only then could the path be one of them.
    if (namedByUser_ || copyNamed_) options.Sources = out.Sources();
    const PackResult result = kex::PackReport(source, destination, loader->ResourceFolder(), options);
    KeepOnlyLastRewrittenReport(result);
    // Set before the status is tested, because a cancelled pack also returns false and the caller
    // can tell the two apart only by this flag.
    Cancelled = result.status == PackStatus::Cancelled;
    if (result.status != PackStatus::Packed) {
      Failure = PackFailureCause(out, result);
      return false;
    }
    Placed = result.Placed;
    return true;
  }
  // Finds where a copy goes when the report itself cannot be replaced. The place beside the report
  // is taken if WhyNotWritable gives no reason against it, otherwise the user is asked. An empty
  // result means there is no place: no session, a closed dialog, an unwritable choice or a refused
  // replacement.
  std::string CopyPlace(const std::string& destination) override {
    // A folder that takes no new file takes no copy beside the report.
    if (!namedByUser_)
      if (std::string beside = ReportPacker::CopyPlace(destination); WhyNotWritable(beside).empty()) return beside;
    // Remembered for a later PackReport, which then also passes the source files.
    copyNamed_ = true;
    ReportSession* session = glue_.services_.engine.Session();
    ReportLoader* loader = glue_.services_.engine.Loader();
    if (!session || !loader) return {};
    ViewerContext& ctx = glue_.services_.ctx;
    OutputUi ui;
    OutputContext out{*session, *loader, ctx.folders, ui, glue_.AnnotationWriter(), ctx.LastFolder};
    // The pack kind of the save dialog alone: the copy is the report with its marks.
    SaveDialogRequest request;
    request.Title = ctx.language(kSaveAsTitle);
    const std::string filters = ctx.language(kSaveAsFilter);
    // The language entry is cut at its bars and only fields 1 and 2 are put together again, so the
    // dialog offers a single kind of file.
    request.Filter = NthField(filters, 1, "|") + "|" + NthField(filters, 2, "|") + "|";
    request.ExtensionOnlyWhenNone = true;
    const SourceFiles sources = out.Sources();
    const std::optional<SaveChoice> choice =
        AskSavePath(&glue_.services_.window, ctx, request, loader->ReportAddress, &sources);
    if (!choice) return {};
    std::string error;
    // Writability is tested before the replace question, so the user is not asked about a file
    // that could not be written anyway.
    if (!CanWriteFile(choice->Path, error, &sources)) {
      ShowOutputError(out, outtext::kSaveFailed, error);
      return {};
    }
    return ConfirmReplace(out, choice->Path, outtext::kBoxTitle) ? choice->Path : std::string();
  }

 private:
  CanvasGlue& glue_;
  bool namedByUser_;
  bool copyNamed_ = false;  // the copy's place was asked for
};

// The face of the canvas that the output paths see. It holds only the glue and looks the canvas up
// on each call, so it stays usable when the canvas is replaced or gone.
class CanvasGlue::MarksWriter : public AnnotatedReportWriter {
 public:
  explicit MarksWriter(CanvasGlue& glue) : glue_(glue) {}
  bool AnnotationsChanged() const override { return glue_.AnnotationsChanged(); }
  // The result tells the caller which file to go on with. Without a canvas or a report it is the
  // current file itself, after a failed write it is empty, and otherwise it is the current name
  // with kAnnotatedCopySuffix added.
  std::string WriteAnnotatedCopy(const std::string& currentReportFile) override {
    PageCanvas* canvas = glue_.Canvas();
    if (!canvas || !glue_.services_.engine.HasReport()) return currentReportFile;
    if (!canvas->WriteAnnotatedReport(currentReportFile, "", "", false, nullptr)) return {};
    return currentReportFile + kAnnotatedCopySuffix;
  }
  void MarkPacked() override {
    // AnnotationsChanged compares this field with 1, so setting it to 0 makes the marks count as
    // saved.
    if (PageCanvas* canvas = glue_.Canvas()) canvas->Table.AnnotationsChanged = 0;
  }

 private:
  CanvasGlue& glue_;
};

// The writer receives this object before it is fully built, which works because its constructor
// only keeps the reference. Menus and icons come first and do not need a session. The canvas and
// the mouse callbacks follow only if there is one.
CanvasGlue::CanvasGlue(const WindowServices& services, const CanvasParts& parts)
    : services_(services),
      parts_(parts),
      writer_(std::make_unique<MarksWriter>(*this)),
      saveWatch_(&services.window, parts.bars, services.ctx.language) {
  // Must come before the canvas is set up: SetUndoRedoEnabled below looks up menu entries, and the
  // mark menu has to exist even when no canvas is made.
  BuildMenus();
  const std::string icons = services_.ctx.folders.ProgramFolder + "/icons/";
  markerIcon_ = OwnIcon(icons + "MARKER.png");
  checkIcon_ = OwnIcon(icons + "TILDE.png");
  colourIcon_ = OwnIcon(icons + "changecolor.png");
  shownIcon_ = OwnIcon(icons + "SEEORNOT.png");
  hiddenIcon_ = Crossed(shownIcon_);
  PagePicture* p1 = parts_.view.p1;
  // Key releases reach the glue through eventFilter, while the mouse uses the callbacks set
  // further down.
  p1->installEventFilter(this);
  ReportSession* session = services_.engine.Session();
  // Without a session the canvas stays null. The menu handlers and CanvasReady test for that, so
  // the events then do nothing.
  if (!session) return;
  ViewerContext& ctx = services_.ctx;
  parts_.page.SetCanvas(std::make_unique<PageCanvas>(*session, *this, ctx.files.notes, ctx.folders.ProgramFolder,
                                                     ctx.folders.WorkFolder));
  PageCanvas* canvas = Canvas();
  canvas->AnnotationToolsHidden = ctx.options.NoAnnotationTools;
  // The buttons start with the colours the canvas has framed, so bar and canvas agree before the
  // first choice.
  ShowToolColour(ColourTarget::Marker, canvas->FramedSwatch(ColourTarget::Marker));
  ShowToolColour(ColourTarget::Check, canvas->FramedSwatch(ColourTarget::Check));
  SetUndoRedoEnabled(false, false);
  // Until a tool is chosen the page shows the ordinary arrow, with the
  // hand's picture ready for a drag.
  loadedIcon_ = cursors_.Get(canvas->LoadedCursorFile);

  p1->OnMouseMove = [this](QMouseEvent* e) {
    // A move reports the buttons still held, which may be several or none. A release below reports
    // the single button let go, as Qt no longer counts it among the held ones.
    p1_MouseMove(MouseButtonsValue(e->buttons()), ShiftValue(e->modifiers()), e->position());
  };
  p1->OnMouseUp = [this](QMouseEvent* e) {
    p1_MouseUp(MouseButtonsValue(e->button()), ShiftValue(e->modifiers()), e->position());
  };
  p1->OnDoubleClick = [this](QMouseEvent*) { p1_DblClick(); };
  p1->OnPointerLeft = [this] { p1_Leave(); };
}

CanvasGlue::~CanvasGlue() = default;

PageCanvas* CanvasGlue::Canvas() const { return parts_.page.Canvas(); }

AnnotatedReportWriter& CanvasGlue::AnnotationWriter() { return *writer_; }

// The order matters: the note controls go first, then the picture's callbacks, and the canvas
// last, so no event can arrive for a canvas already destroyed.
void CanvasGlue::TearDown() {
  parts_.notes.TearDown();
  PagePicture* p1 = parts_.view.p1;
  p1->OnMouseMove = nullptr;
  p1->OnMouseUp = nullptr;
  p1->OnDoubleClick = nullptr;
  p1->OnPointerLeft = nullptr;
  p1->Clear();
  parts_.page.SetCanvas(nullptr);
}

// Creates the mark menu and connects the menu entries to the canvas. It runs once, from the
// constructor, before there is a canvas, which is why each handler looks for it only when
// triggered.
void CanvasGlue::BuildMenus() {
  WindowBars& bars = parts_.bars;
  contextmenu = new QMenu(&services_.window);
  contextmenu->setObjectName("contextmenu");
  bars.AddMenuEntry(contextmenu, "deletemark", kDeleteMarkText);
  bars.AddMenuEntry(contextmenu, "hidemarks", kHideMarksText);

  auto on = [&](const char* name, auto handler) {
    // Passing this object as the context makes Qt drop the connection when the glue is destroyed.
    connect(bars.MenuEntry(name), &QAction::triggered, this, handler);
  };
  // Wraps a step on the canvas into a menu handler: nothing happens without a canvas, and the step
  // runs inside a Scope so that it paints on the page shown.
  auto withCanvas = [this](auto step) {
    return [this, step] {
      if (!Canvas()) return;
      CanvasPage::Scope scope(parts_.page);
      step(*Canvas());
    };
  };
  on("deletemark", withCanvas([](PageCanvas& c) { c.DeleteSelected(); }));
  on("hidemarks", withCanvas([](PageCanvas& c) { c.HideAllMarks(); }));
  for (const char* name : {"undochanges", "menu_undo"})
    on(name, withCanvas([](PageCanvas& c) { c.UndoAnnotationChange(); }));
  for (const char* name : {"redochanges", "menu_redo"})
    on(name, withCanvas([](PageCanvas& c) { c.RedoAnnotationChange(); }));
  for (const auto& item : kToolItems) {
    // Copied out of the row so that the handlers can capture it by value; they run long after the
    // loop has ended.
    const std::string_view tool = item.tool;
    // QAction ignores setChecked unless it is checkable, so this has to precede the
    // UpdateToolMenuChecks call at the end.
    bars.MenuEntry(item.use)->setCheckable(true);
    bars.MenuEntry(item.menu)->setCheckable(true);
    // The two entries of a tool differ only in the ToolSource they report to the canvas.
    on(item.use, withCanvas([tool](PageCanvas& c) { c.ChooseTool(tool, ToolSource::PageMenu); }));
    on(item.menu, withCanvas([tool](PageCanvas& c) { c.ChooseTool(tool, ToolSource::EditMenu); }));
  }
  UpdateToolMenuChecks(kHandTool);
}

void CanvasGlue::ApplyOptions() {
  if (PageCanvas* canvas = Canvas()) canvas->AnnotationToolsHidden = services_.ctx.options.NoAnnotationTools;
}

void CanvasGlue::KeepMarkToolsAsShown() {
  // Only ever switches the tools off. With the marks visible the buttons are left as they are.
  if (PageCanvas* canvas = Canvas(); canvas && canvas->Table.AnnotationsVisible == 0)
    SetMarkToolsEnabled(false, false);
}

// --- what the canvas asks of the window -------------------------------------------

void CanvasGlue::RedrawPage() { parts_.view.DrawCurrentPage(); }
void CanvasGlue::ShowSelectionDots(const DotPlacement& dots) { parts_.notes.ShowSelectionDots(dots); }
void CanvasGlue::HideSelectionDots() { parts_.notes.HideSelectionDots(); }
// exec blocks until the menu is closed, and the chosen entry's handler runs before it returns.
void CanvasGlue::PopupMarkMenu() { contextmenu->exec(QCursor::pos()); }
void CanvasGlue::PopupPageMenu() { parts_.bars.contextmenu3->exec(QCursor::pos()); }
void CanvasGlue::LayOutNotes(const PageAnnotationLayout& layout) { parts_.notes.LayOut(layout); }
void CanvasGlue::ShowNewNote(const NoteLayout& note) { parts_.notes.ShowNewNote(note); }
void CanvasGlue::ShowResizeGrips(int32_t frame) { parts_.notes.ShowResizeGrips(frame); }
void CanvasGlue::HideResizeGrips() { parts_.notes.HideResizeGrips(); }
void CanvasGlue::ShowTextNoteHandles(int32_t box) { parts_.notes.ShowTextNoteHandles(box); }
void CanvasGlue::HideTextNoteHandles() { parts_.notes.HideTextNoteHandles(); }
// The canvas works with Windows-1252 text and Qt with Unicode, so the text is converted here on
// its way out and in StatusText on its way in.
void CanvasGlue::ShowCoordinates(const std::string& text) { parts_.bars.textxy->setText(FromCp1252(text)); }
std::string CanvasGlue::StatusText() { return ToCp1252(parts_.bars.StatusPanel1->text()); }
void CanvasGlue::SetStatusText(const std::string& text) { parts_.bars.SetStatus(text); }
ProgressSink* CanvasGlue::Progress() { return &saveWatch_; }

void CanvasGlue::PageSurfaceKept() {
  // The canvas's page is switched before the column guides are placed on the new picture.
  parts_.page.PageSurfaceKept();
  parts_.columns.Place();
}

// The common gate of the page events: a canvas, a loaded report, a drawn page and a window that is
// not closing. Handlers that use Canvas() without a null test rely on it.
bool CanvasGlue::CanvasReady() const {
  return Canvas() && services_.engine.HasReport() && parts_.view.PageSurface() && !parts_.commands.Ending();
}

// --- the page picture's events -----------------------------------------------------------

void CanvasGlue::p1_MouseMove(int button, int shift, QPointF px) {
  if (!CanvasReady()) return;
  const ViewerContext& ctx = services_.ctx;
  PageCanvas* canvas = Canvas();
  const QPointF at = parts_.view.PageUnits(px);
  {
    // The braces end the Scope before the view pans or the fix lines move, so the session has its
    // own page back by then.
    CanvasPage::Scope scope(parts_.page);
    canvas->MouseMove(button, shift, at.x(), at.y());
  }
  if (button == 0) {
    // The fix lines follow the pointer until a click puts them.
    parts_.frozen.FollowPointer(px);
    parts_.view.PointerFree();
    return;
  }
  // The value has to be the left button alone: left and right together give 3 and do not pan. Any
  // Shift, Ctrl or Alt also prevents it.
  if (button == kLeftButton && shift == 0 && canvas->Table.CurrentTool == kHandTool &&
      ctx.options.HandPanEnabled != 0)
    parts_.view.Pan(px, loadedIcon_);
}

void CanvasGlue::p1_MouseUp(int button, int shift, QPointF px) {
  if (!CanvasReady()) return;
  const QPointF at = parts_.view.PageUnits(px);
  {
    CanvasPage::Scope scope(parts_.page);
    Canvas()->MouseUp(button, shift, at.x(), at.y());
  }
  // The drag ends with its button: a resize before the pointer moves on
  // places the page by its bars again, not where the drag left it.
  if (button == kLeftButton) parts_.view.PointerFree();
  // Ending is asked again because the canvas has handled the release since CanvasReady looked. A
  // click is made out of every left release, including one that ends a drag.
  if (button == kLeftButton && !parts_.commands.Ending()) p1_Click();
}

void CanvasGlue::p1_Leave() {
  if (!CanvasReady()) return;
  CanvasPage::Scope scope(parts_.page);
  Canvas()->MouseLeft();
}

// Called from p1_MouseUp after the canvas has had the release. It puts away the grips and handles
// of the notes and fixes the lines that followed the pointer.
void CanvasGlue::p1_Click() {
  parts_.notes.HideResizeGrips();
  parts_.notes.HideTextNoteHandles();
  parts_.frozen.PutFixLines();
}

// Turning the page is a command of the window, not of the canvas, so neither CanvasReady nor a
// Scope is needed.
void CanvasGlue::p1_DblClick() {
  if (services_.ctx.options.NoPageButtons == 1 || parts_.commands.Ending()) return;
  parts_.commands.Run("ZULCMDNEXTPAGE");
}

void CanvasGlue::p1_KeyUp(int keyCode, int shift) {
  if (!CanvasReady()) return;
  CanvasPage::Scope scope(parts_.page);
  Canvas()->KeyUp(keyCode, shift);
}

bool CanvasGlue::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parts_.view.p1 && event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // A key held down makes Qt send repeated releases, so only the real one goes on. Delete is the
    // one key passed by its code; any other arrives as 0 with its modifiers.
    if (!key->isAutoRepeat())
      p1_KeyUp(key->key() == Qt::Key_Delete ? kDeleteKeyCode : 0, ShiftValue(key->modifiers()));
    // Repeated releases are swallowed too, so the picture's own handling never sees a key release.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

// --- the annotation toolbar ------------------------------------------------------------

void CanvasGlue::Toolbar5_ButtonClick(const std::string& key, bool checked) {
  parts_.notes.HideResizeGrips();
  parts_.notes.HideTextNoteHandles();
  PageCanvas* canvas = Canvas();
  ViewerContext& ctx = services_.ctx;
  BusyPointer& busy = services_.busy;
  // An index of 0 means the key is not a tool, and the named buttons below are tried.
  if (PageCanvas::ToolButtonIndex(key) != 0) {
    if (canvas) {
      CanvasPage::Scope scope(parts_.page);
      canvas->ChooseTool(key, ToolSource::Toolbar);
    } else {
      // With no canvas to answer through SelectToolButton, the bar is set directly so that the
      // tool buttons still exclude one another.
      SelectToolButton(PageCanvas::ToolButtonIndex(key));
    }
  } else if (key == "changecolor01") {
    ShowColourChooser(ColourTarget::Marker);
  } else if (key == "changecolor02") {
    ShowColourChooser(ColourTarget::Check);
  } else if (key == "SEEORNOT") {
    busy.SetBusy(true);
    if (canvas) {
      CanvasPage::Scope scope(parts_.page);
      if (checked) canvas->ShowAllMarks();
      else canvas->HideAllMarks();
    }
    // The tools follow the button even without a canvas. Only the plain picture is set here; the
    // crossed one is set by ShowMarksHidden.
    if (checked) {
      parts_.bars.Toolbar5Button(kSeeOrNotButton).Action->setIcon(shownIcon_);
      SetMarkToolsEnabled(true, true);
    } else {
      SetMarkToolsEnabled(false, false);
    }
    busy.SetBusy(false);
  } else if (key == "DELETEALL") {
    if (canvas && CanvasReady()) {
      CanvasPage::Scope scope(parts_.page);
      canvas->DeleteAllAsked();
    }
  } else if (key == "UNDO" || key == "REDO") {
    if (canvas && CanvasReady()) {
      CanvasPage::Scope scope(parts_.page);
      if (key == "UNDO") canvas->UndoAnnotationChange();
      else canvas->RedoAnnotationChange();
    }
  } else if (key == "AUTOSAVE") {
    // The user's last choice holds for every later load.
    ctx.options.AutoSaveOff = checked ? 0 : 1;
    // The two options are kept as opposites: checked gives AutoSaveOff 0 and AutoSave 1, unchecked
    // gives 1 and 0. Change them together.
    ctx.options.AutoSave = checked ? 1 : 0;
    parts_.bars.Toolbar5Button(kAutoSavePosition)
        .Action->setToolTip(FromCp1252(ctx.language(checked ? kAutoSaveOnTooltip : kAutoSaveOffTooltip)));
  } else if (key == "fixedver") {
    parts_.frozen.Toggle(FreezeKind::Columns);
  } else if (key == "fixedhor") {
    parts_.frozen.Toggle(FreezeKind::Rows);
  } else if (key == "fixedboth") {
    parts_.frozen.Toggle(FreezeKind::Both);
  } else if (key == "columns") {
    parts_.columns.ShowColumnGuides(checked);
  } else if (key == "noprint") {
    busy.SetBusy(true);
    // Flipped from its present value, not taken from the button's state. The page is drawn again
    // only if the report file is there; otherwise the new value waits for the next drawing.
    ctx.ShowNonPrinting = ctx.ShowNonPrinting == 0 ? 1 : 0;
    if (FileExists(ctx.CurrentReportFile) == 1) RedrawPage();
    busy.SetBusy(false);
  } else if (key == "config") {
    parts_.programs.RunConfiguration();
  } else if (key == "edit") {
    parts_.programs.EditButton();
  } else if (key == "graphaid") {
    parts_.programs.StartChartAid();
  }
}

// Runs the chooser modally with the target's current swatch framed, then gives the choice to the
// canvas. The inner block ends the dialog and its guard before the canvas acts.
void CanvasGlue::ShowColourChooser(ColourTarget target) {
  if (!Canvas()) return;
  int chosen = 0;
  {
    ModalDialogGuard guard(services_.ctx.flags);
    changecolors dialog(services_.ctx.language, Canvas()->FramedSwatch(target), &services_.window);
    // The dialog is a window of its own and is moved in screen coordinates, hence the mapping. The
    // check mark's chooser opens further right than the marker's.
    const QPoint origin = services_.window.mapToGlobal(QPoint(0, 0));
    const double left = target == ColourTarget::Marker ? 1500 : 2300;
    dialog.move(origin + QPoint(Pixels(left), Pixels(1000)));
    dialog.exec();
    chosen = dialog.Chosen();
  }
  // Chosen stays 0 when no colour was picked, and the old colour is then kept. The Scope opens
  // only after this, so it is not held during the dialog's event loop.
  if (chosen == 0) return;
  CanvasPage::Scope scope(parts_.page);
  Canvas()->ChooseColour(target, chosen);
}

// --- the canvas's displays ----------------------------------------------------------------

void CanvasGlue::SelectToolButton(int index) {
  for (int p = kHandButton; p <= kTextNoteButton; ++p) {
    QAction* a = parts_.bars.Toolbar5Button(p).Action;
    // The range also holds the colour buttons, and positions that are not checkable are passed
    // over.
    if (a && a->isCheckable()) a->setChecked(p == index);
  }
  if (QAction* eraser = parts_.bars.Toolbar5Button(kEraserButton).Action)
    eraser->setChecked(index == kEraserButton);
}

// Checks both menu entries of the given tool and clears the rest. A tool without a row in
// kToolItems, such as one found only on the bar, leaves none checked.
void CanvasGlue::UpdateToolMenuChecks(std::string_view tool) {
  for (const auto& item : kToolItems) {
    parts_.bars.MenuEntry(item.use)->setChecked(item.tool == tool);
    parts_.bars.MenuEntry(item.menu)->setChecked(item.tool == tool);
  }
}

void CanvasGlue::SetPointer(PointerShape shape, const std::string& file) {
  // The picture is loaded whatever the shape, because p1_MouseMove hands it to Pan even while the
  // arrow is shown. An empty name keeps the picture loaded before.
  if (!file.empty()) loadedIcon_ = cursors_.Get(file);
  switch (shape) {
    case PointerShape::Arrow:
      parts_.view.p1->SetPagePointer(Qt::ArrowCursor);
      break;
    case PointerShape::IBeam:
      parts_.view.p1->SetPagePointer(Qt::IBeamCursor);
      break;
    case PointerShape::Custom:
      parts_.view.p1->SetPagePointer(loadedIcon_);
      break;
  }
}

// Keeps the two buttons and the four menu entries in step. The canvas calls it as its undo state
// changes, and the constructor starts with both off.
void CanvasGlue::SetUndoRedoEnabled(bool undo, bool redo) {
  parts_.bars.Toolbar5Button(kUndoButton).Action->setEnabled(undo);
  parts_.bars.Toolbar5Button(kRedoButton).Action->setEnabled(redo);
  for (const char* name : {"undochanges", "menu_undo"})
    if (QAction* a = parts_.bars.MenuEntry(name)) a->setEnabled(undo);
  for (const char* name : {"redochanges", "menu_redo"})
    if (QAction* a = parts_.bars.MenuEntry(name)) a->setEnabled(redo);
}

// Shows on the bar that the marks are hidden: crossed picture, mark tools off and the hand
// selected, so that no disabled tool stays checked.
void CanvasGlue::ShowMarksHidden() {
  QAction* see = parts_.bars.Toolbar5Button(kSeeOrNotButton).Action;
  see->setChecked(false);
  see->setIcon(hiddenIcon_);
  SetMarkToolsEnabled(false, false);
  SelectToolButton(kHandButton);
}

void CanvasGlue::ShowToolColour(ColourTarget target, int number) {
  // Numbers outside 1 to 5 leave the buttons as they are.
  if (number < 1 || number > 5) return;
  const QColor colour = ColourOf(PaletteColour(number));
  const bool marker = target == ColourTarget::Marker;
  // The tool's button and the colour button beside it get the same strip: 6 and 7 for the marker,
  // 8 and 9 for the check mark. Both are painted from the plain icons, so an earlier colour does
  // not show through.
  parts_.bars.Toolbar5Button(marker ? kMarkerButton : kCheckButton)
      .Action->setIcon(WithColourFoot(marker ? markerIcon_ : checkIcon_, colour));
  parts_.bars.Toolbar5Button(marker ? kMarkerColourButton : kCheckColourButton)
      .Action->setIcon(WithColourFoot(colourIcon_, colour));
}

// Switches the mark tools on the bar and in both menus. The text note has its own flag so that it
// can differ from the others.
void CanvasGlue::SetMarkToolsEnabled(bool enabled, bool textNote) {
  for (int p : {kMarkerButton, kMarkerColourButton, kCheckButton, kCheckColourButton, kYellowNoteButton})
    parts_.bars.Toolbar5Button(p).Action->setEnabled(enabled);
  parts_.bars.Toolbar5Button(kTextNoteButton).Action->setEnabled(textNote);
  // The menus offer the tools the bar does.
  for (const auto& item : kToolItems) {
    // The hand makes no marks and stays available even when the mark tools are off.
    if (item.tool == kHandTool) continue;
    const bool on = item.tool == kTextNoteTool ? textNote : enabled;
    parts_.bars.MenuEntry(item.use)->setEnabled(on);
    parts_.bars.MenuEntry(item.menu)->setEnabled(on);
  }
}

// --- saving the marks ---------------------------------------------------------------------

bool CanvasGlue::AnnotationsChanged() const {
  const PageCanvas* canvas = Canvas();
  return canvas && services_.engine.HasReport() && canvas->Table.AnnotationsChanged == 1;
}

void CanvasGlue::ClearAnnotations() {
  // The next load empties the table as it reads the report's own marks; a
  // load that is refused leaves the report shown with the marks it has.
  parts_.notes.HideSelectionDots();
  parts_.notes.HideResizeGrips();
  parts_.notes.HideTextNoteHandles();
}

// Empties the table and its state before the controls are laid out with nothing, so that no
// control is left for a mark already freed. The page surface is dropped last.
void CanvasGlue::ResetForNoReport() {
  PageCanvas* canvas = Canvas();
  if (!canvas) return;
  canvas->Table.FreeAll();
  canvas->Table.CurrentAnnotation = 0;
  canvas->Table.AnnotationsChanged = 0;
  parts_.notes.LayOut({});
  ClearAnnotations();
  parts_.view.DropPageSurface();
}

// Saves the report with its marks and returns whether the caller may go on, which is not quite
// whether something was written: a user who gives up the marks also gets true. Unpacked, the
// canvas writes straight to the destination. Packed, MarksDestinationFor decides between refusal,
// a file beside the report and the report's own place.
bool CanvasGlue::WriteAnnotatedReport(const std::string& destination, bool pack) {
  if (!Canvas() || !services_.engine.HasReport()) return false;
  // Kept as a copy, so the source name stays the same throughout the save even if the context's
  // changes.
  const std::string current = services_.ctx.CurrentReportFile;
  MessageBoxes& boxes = services_.boxes;
  if (!pack) return Canvas()->WriteAnnotatedReport(current, destination, "", false, nullptr);
  const MarksDestination target = MarksDestinationFor(destination);
  const LanguageTable& l = services_.ctx.language;
  if (target.Place == MarksPlace::Refused) {
    // Nothing can be written where the report is: the marks may go into a
    // copy under a name of the user's, or be given up.
    MarksPacker packer(*this, true);
    // The packer is given its refusal beforehand and no destination is passed below, so the save
    // goes straight to the question about a named copy.
    packer.Refusal = l(kMarksOnWebText) + " " + RedactAddress(destination);
    packer.CopyQuestion = kCopyNamedQuestion;
    packer.CopyKept = outtext::kWritten;
    bool givenUp = false;
    const bool kept = Canvas()->WriteAnnotatedReport(current, "", "", true, &packer, &givenUp);
    // Giving up is the user's decision and not a failure, so it must not hold back what follows
    // the save.
    return kept || givenUp;
  }
  // Only a file beside the report needs the question, and only if it exists already. Closing the
  // box counts as No: anything but Yes ends the save with nothing written.
  if (target.Place == MarksPlace::Beside && FileExists(target.Path) == 1 &&
      boxes.Show(target.Path + " " + l(kReplaceQuestion), l(kMessageTitle), BoxIcon::Question,
                 BoxButtons::YesNo) != BoxAnswer::Yes)
    return false;
  // A report the user keeps as plain text becomes a pack here: said when it happens.
  const bool packsPlainText = target.Place == MarksPlace::InPlace && FileExists(target.Path) == 1 &&
                              IsPackFile(target.Path) != kIsPackFile;
  MarksPacker packer(*this);
  // A reason returned here means that no new file can be made in that folder. The question then
  // speaks of a copy the user names, matching what MarksPacker::CopyPlace will do.
  if (!WhyNotWritable(FreeNameBeside(target.Path)).empty()) {
    packer.CopyQuestion = kCopyNamedQuestion;
    packer.CopyKept = outtext::kWritten;
  }
  bool givenUp = false;
  const bool written =
      Canvas()->WriteAnnotatedReport(current, target.Path, FolderPart(target.Path), true, &packer, &givenUp);
  // Told the marks cannot be saved there, the user goes on without them.
  if (givenUp) return true;
  // The user asked for the report to be saved and the marks went to another file, so its path is
  // told.
  if (written && target.Place == MarksPlace::Beside)
    boxes.Show(l(kMarksBesideText) + " " + target.Path, l(kMessageTitle), BoxIcon::Information, BoxButtons::Ok);
  // A save refused and kept beside the report leaves the report as it was.
  if (written && packsPlainText && IsPackFile(target.Path) == kIsPackFile) {
    // Shown now and also stored, because the next load writes its own status; RepeatPackedNotice
    // brings it back.
    packedNotice_ = l(kNowPackedText) + " " + target.Path;
    SetStatusText(packedNotice_);
  }
  return written;
}

// Says the notice once and clears it, so later loads do not repeat it.
void CanvasGlue::RepeatPackedNotice() {
  if (packedNotice_.empty()) return;
  SetStatusText(packedNotice_);
  packedNotice_.clear();
}

}  // namespace kex
