#pragma once
// The viewer's process-wide state, gathered in one object that start-up fills
// and the main window reads and writes. A test builds a fresh one.
#include <cstdint>
#include <string>

#include "common/Folders.h"
#include "common/Instances.h"
#include "common/LanguageTable.h"
#include "common/StartupFiles.h"
#include "common/StartupOptions.h"
#include "document/Find.h"

namespace kex {

// The text CurrentReportFile holds while no report is loaded.
constexpr const char* kNoReportFile = ".kex";
// The help page in the program folder, opened with the desktop's handler.
constexpr const char* kHelpFileName = "kex.html";
// The site logo in the data folder, shown on the main toolbar when present.
constexpr const char* kLogoPictureFile = "distsml.bmp";

struct ViewerFlags {
  // 1 while a modal window of the viewer is open: the activation that
  // follows its closing must not load the report again.
  int ActivateGuard = 0;
  // 1 asks the next load to repaint only.
  int SearchRequested = 0;
  // 1 lets the draw pass run EXEC commands; a toolbar click sets it, a zoom clears it.
  int ExecEnabled = 0;
  // 1 while the hand tool drags the page: the scroll bars then move nothing.
  int PanInProgress = 0;
  // 1 once the user reloaded or opened a report during this run.
  int ReportReopened = 0;
  // Above 0 while a report loads: the window paints itself and shows the
  // load's progress, but draws no page and does not close until it has ended.
  int Loading = 0;
};

// What start-up sets for the page canvas and the annotations; that layer
// takes these values over when it is built.
struct AnnotationStartState {
  std::string MarkerCursorFile;
  std::string CheckCursorFile;
  std::string CheckPictureFile;
  std::string ToolCursorFile;
  std::string YellowNoteColours = "0,0,0,255,255,128";
  std::string TextNoteColours = "0,0,0,224,224,224";
  int UndoStep = 0;
  int32_t MarkableColour0 = 0xFFFFFF;
  int MarkableCount = 0;
  int PrintMarks = 1;
  int32_t MarkerColour = 0;
  std::string CurrentTool;
  int AnnotationsVisible = 0;
  double MarkerStrokeLeft = 100000;  // no marker stroke open
};

// Held while a modal window of the viewer is open. In the original flow the
// activation after the window closes consumes both flags; loads here are
// explicit calls, so the guard consumes them itself when the window closes,
// and a flag left behind can never turn a later load into a repaint.
class ModalDialogGuard {
 public:
  explicit ModalDialogGuard(ViewerFlags& flags) : flags_(flags) { flags_.ActivateGuard = 1; }
  ~ModalDialogGuard() {
    flags_.ActivateGuard = 0;
    flags_.SearchRequested = 0;
  }
  ModalDialogGuard(const ModalDialogGuard&) = delete;
  ModalDialogGuard& operator=(const ModalDialogGuard&) = delete;

 private:
  ViewerFlags& flags_;
};

// What the find dialog and the find commands leave for the next search.
struct SearchDialogState {
  std::string SearchText;  // UTF-8 as typed; "" until a text was given
  int MatchCase = 0;
  int SearchFromStart = 0;  // 1: the next search starts at page 1; the search consumes it
  FindMode Mode = FindMode::Normal;
  // The dialog's two boxes as the user last left them.
  int MatchCaseBox = 0;
  int FromStartBox = 0;
};

struct ViewerContext {
  Folders folders;
  LanguageTable language;
  StartupFiles files;  // command line, logo command, note defaults, KEX.INI
  StartupOptions options;
  BarHeights bars;
  ViewerFlags flags;
  AnnotationStartState annotations;
  SearchDialogState search;
  InstanceLock instanceLock;

  std::string CurrentReportFile = kNoReportFile;
  std::string LastFolder;
  int RefreshDownloads = 0;
  char TrimFlag = 'Y';
  std::string HelpFile;
  char OpenDelimiter = '{';
  char CloseDelimiter = '}';
  int PrintRegion = 1;
  int ShowNonPrinting = 1;
  double ZoomFactor = 1;

  bool exitDone = false;  // the exit routine has run
};

}  // namespace kex
