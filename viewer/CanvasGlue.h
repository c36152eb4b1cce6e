#pragma once
// The page canvas wired to the window: the canvas is built on the report
// session, the page picture's mouse and keys and the annotation toolbar,
// the mark menu and the tool entries of the menus are handed to it, and
// what it asks to be shown goes to the note controls, the bars and the
// page picture (the canvas's CanvasView). Saving the report with its marks
// starts here too.
#include <QCursor>
#include <QIcon>
#include <QObject>
#include <QPointF>
#include <memory>
#include <string>
#include <string_view>

#include "annot/PageCanvas.h"
#include "viewer/SaveWatch.h"
#include "viewer/ToolCursors.h"
#include "viewer/WindowServices.h"

class QMenu;

namespace kex {

class AnnotatedReportWriter;
class CanvasPage;
class ColumnHandles;
class FrozenBands;
class NoteControls;
class OutsidePrograms;
class PageView;
class ReportCommands;
class WindowBars;

// The parts of the window the canvas works with.
struct CanvasParts {
  WindowBars& bars;
  PageView& view;
  FrozenBands& frozen;
  ReportCommands& commands;
  CanvasPage& page;
  NoteControls& notes;
  ColumnHandles& columns;
  OutsidePrograms& programs;
};

class CanvasGlue : public QObject, public CanvasView {
 public:
  CanvasGlue(const WindowServices& services, const CanvasParts& parts);
  ~CanvasGlue() override;

  // The marks of the report shown; null when the engine keeps no marks.
  PageCanvas* Canvas() const;
  // The report with its marks, for the output paths.
  AnnotatedReportWriter& AnnotationWriter();

  // The page picture's mouse in its own pixels: buttons and keys as the
  // canvas compares them (1 left, 2 right, 4 middle; 1 Shift, 2 Ctrl, 4 Alt).
  void p1_MouseMove(int button, int shift, QPointF at);
  void p1_MouseUp(int button, int shift, QPointF at);
  void p1_Click();
  void p1_DblClick();
  void p1_Leave();
  void p1_KeyUp(int keyCode, int shift);
  // The annotation toolbar, by the button's key; `checked` is a check
  // button's new state.
  void Toolbar5_ButtonClick(const std::string& key, bool checked);
  // The colour chooser for the marker or the check mark, modal.
  void ShowColourChooser(ColourTarget target);
  // The options in force applied to the canvas.
  void ApplyOptions();
  // The mark tools as the marks' visibility has them: a report loaded while
  // the marks are hidden leaves them off.
  void KeepMarkToolsAsShown();

  // A new page surface: the canvas goes on with it, the column guides come.
  void PageSurfaceKept();
  bool AnnotationsChanged() const;
  // Selection dots, grips and handles hidden; the next load empties the table.
  void ClearAnnotations();
  // No report: no marks, no page.
  void ResetForNoReport();
  // The report with its marks, packed or not; see the window's command target.
  bool WriteAnnotatedReport(const std::string& destination, bool pack);
  // Says again, once the next load has shown its page, that a report kept
  // as plain text was packed by the last save.
  void RepeatPackedNotice();
  // The controls go before the canvas their events call.
  void TearDown();

  QMenu* contextmenu = nullptr;  // the mark menu

  // CanvasView
  void RedrawPage() override;
  void ShowSelectionDots(const DotPlacement& dots) override;
  void HideSelectionDots() override;
  void PopupMarkMenu() override;
  void PopupPageMenu() override;
  void SelectToolButton(int index) override;
  void UpdateToolMenuChecks(std::string_view tool) override;
  void SetPointer(PointerShape shape, const std::string& iconFile) override;
  void LayOutNotes(const PageAnnotationLayout& layout) override;
  void ShowNewNote(const NoteLayout& note) override;
  void ShowResizeGrips(int32_t frame) override;
  void HideResizeGrips() override;
  void ShowTextNoteHandles(int32_t box) override;
  void HideTextNoteHandles() override;
  void SetUndoRedoEnabled(bool undo, bool redo) override;
  void ShowCoordinates(const std::string& text) override;
  std::string StatusText() override;
  void SetStatusText(const std::string& text) override;
  ProgressSink* Progress() override;
  void ShowMarksHidden() override;
  void ShowToolColour(ColourTarget target, int number) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class MarksPacker;
  class MarksWriter;
  void BuildMenus();
  bool CanvasReady() const;
  void SetMarkToolsEnabled(bool enabled, bool textNote);

  const WindowServices services_;
  CanvasParts parts_;
  std::unique_ptr<MarksWriter> writer_;
  SaveWatch saveWatch_;
  std::string packedNotice_;  // for the load that follows the save
  ToolCursors cursors_;
  QCursor loadedIcon_;
  QIcon markerIcon_, checkIcon_, colourIcon_, shownIcon_, hiddenIcon_;
};

}  // namespace kex
