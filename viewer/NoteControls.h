#pragma once
// The controls of the marks on the page: yellow-note frames on the page
// area, text-note boxes inside the page picture, the resize grips around a
// note, the handles above a text note, the selection dots of a mark, and the
// note menu with its font and colour items. What the user does to them goes
// to the page canvas; where they stand follows the page.
#include <QObject>
#include <QPointF>
#include <cstdint>
#include <vector>

#include "viewer/WindowServices.h"

class QMenu;
class QMouseEvent;

namespace kex {

class CanvasPage;
class DotWidget;
class PageCanvas;
class PageView;
class TextNoteBox;
class WindowBars;
class YellowNoteFrame;
struct DotPlacement;
struct NoteLayout;
struct PageAnnotationLayout;

class NoteControls : public QObject {
 public:
  NoteControls(const WindowServices& services, WindowBars& bars, PageView& view, CanvasPage& page);

  // The note controls of the page, after every drawing of it; a note just
  // placed, shown empty with the focus on its text once the click is over.
  void LayOut(const PageAnnotationLayout& layout);
  void ShowNewNote(const NoteLayout& note);
  // The frames follow the page picture.
  void Place();
  void ShowResizeGrips(int frame);
  void HideResizeGrips();
  void ShowTextNoteHandles(int box);
  void HideTextNoteHandles();
  void ShowSelectionDots(const DotPlacement& dots);
  void HideSelectionDots();
  void PopupNoteMenu();
  // The note controls go, before the canvas their events call.
  void TearDown();

  // The note menu's font and colour items on the selected note.
  void notesfonts_Click();
  void menufontcolor_Click() { ChooseNoteColour(false); }
  void backgroundcolor_Click() { ChooseNoteColour(true); }

  // Frames 1..20, boxes 1..100 (nullptr until first used), selection dots
  // 1..4, the grips (0 Dott, 1 DottNS, 2 DottWE, 3..7 DottU1..DottU5).
  YellowNoteFrame* commentbox(int k) const;
  TextNoteBox* TextNote(int n) const;
  DotWidget* dotmarker(int i) const;
  DotWidget* ResizeGrip(int i) const;
  DotWidget* DotMoveTextNote = nullptr;
  DotWidget* DotMenuTextNote = nullptr;
  QMenu* contextmenu2 = nullptr;  // the note menu

 private:
  void BuildGrips();
  void BuildTextNoteHandles();
  void BuildNoteMenu();
  void SetNoteControl(const NoteLayout& note);
  YellowNoteFrame* EnsureFrame(int k);
  TextNoteBox* EnsureTextNote(int n);
  // Text note n's box, and its move handle when shown, `width` drawing units wide.
  void SizeTextNote(int n, TextNoteBox* b, double width);
  bool LeaveFocusedNote();
  void PlaceResizeGripsAround(int frame);
  void NoteGripMoved(int grip, QMouseEvent* event);
  void ChooseNoteColour(bool background);
  void ApplyNoteFontAndColours(int32_t slot);
  PageCanvas* Canvas() const;

  const WindowServices services_;
  WindowBars& bars_;
  PageView& view_;
  CanvasPage& page_;
  std::vector<YellowNoteFrame*> frames_;  // by frame index, 0 unused
  std::vector<TextNoteBox*> textNotes_;   // by box index, 0 unused
  std::vector<DotWidget*> dots_;          // selection dots 1..4
  std::vector<DotWidget*> grips_;
  int gripFrame_ = 0;
  bool layingOutNotes_ = false;
  struct ControlDrag {
    int Index = 0;
    QPointF Anchor;  // where the button went down, in the control's pixels
    bool Moved = false;
  };
  ControlDrag noteDrag_, gripDrag_, handleDrag_;
};

}  // namespace kex
