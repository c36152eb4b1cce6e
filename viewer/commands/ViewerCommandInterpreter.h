#pragma once
// RunViewerCommand: the one entry through which reports, links, the logo,
// the address bar, the menus and the toolbars make the viewer do something.
// A viewer command ("KEXCMD..." or "ZULCMD...") acts on the window and the
// report through a ViewerCommandTarget; any other text goes to the launch
// gate. A command runs to completion before it returns, and commands nest.
#include <cstdint>
#include <functional>
#include <string>

#include "viewer/commands/LaunchGate.h"
#include "viewer/commands/PrintSetup.h"
#include "viewer/commands/ViewerCommand.h"
#include "viewer/commands/ViewerCommandTarget.h"

namespace kex {

class Clock;
class EventPump;
class MessageBoxes;
struct BarHeights;
struct Folders;
struct LanguageTable;
struct StartupOptions;

// CurrentReportFile while no report is loaded.
constexpr const char* kNoReportMarker = ".kex";
// The viewer program in the program folder, for a second viewer.
constexpr const char* kViewerProgramName = "kex";
// WAIT never lasts longer than this; a count that long is a mistake.
constexpr double kMaxWaitSeconds = 3600;
// Commands that call commands (a command run by a command, a wait whose
// events run commands) stop at this depth.
constexpr int kMaxCommandNesting = 32;
// The zoom box's left edge with and without the page buttons in front of it.
constexpr int32_t kZoomBoxLeft = 2625;
constexpr int32_t kZoomBoxLeftWithoutPageButtons = 800;
// Heights of the bars that have a fixed one, in twips.
constexpr int32_t kMainToolbarHeight = 360;
constexpr int32_t kStatusBarHeight = 390;
constexpr int32_t kScrollBarThickness = 255;
// What the window's own furniture takes of its height when the scroll step
// is worked out.
constexpr double kScrollWindowAllowance = 1800;

// What the commands use besides the window: boxes, texts, the clock and the
// event loop for WAIT, the folders, and the shared bar and option state.
struct ViewerCommandServices {
  MessageBoxes& Boxes;
  const LanguageTable& Language;
  Clock& Time;
  EventPump& Events;
  const Folders& Paths;
  BarHeights& Bars;
  StartupOptions& Options;  // bar flags, HandPanEnabled, AutoSave
};

// Returns after the clock's second has changed `count` times, letting window
// events run all the while. A count of 0 or less makes one pass; a fraction
// counts as the next whole second; kMaxWaitSeconds at most. `stop` ends the
// wait early (the program is ending).
void WaitSeconds(double count, Clock& clock, EventPump& events,
                 const std::function<bool()>& stop = {});

// Before a reload, an open or an exit: changed marks are written into the
// report without asking under AutoSave, else the user is asked (Yes, No,
// Cancel). A report that forbids saving takes none: the user is told the
// marks go (OK, Cancel). False when the user cancelled or writing failed:
// the caller then stops and the marks stay.
bool SettleChangedAnnotations(ViewerCommandTarget& target, const StartupOptions& options,
                              MessageBoxes& boxes, const LanguageTable& language);

class ViewerCommandInterpreter {
 public:
  ViewerCommandInterpreter(ViewerCommandTarget& target, ViewerCommandServices services);

  void RunViewerCommand(const std::string& text, CommandOrigin origin);
  // At every load: launches are asked about afresh.
  void ResetForNewReport() { gate_.Forget(); }

  // Kept between prints; the loader seeds copies, zoom and printer from the
  // report, the print dialog replaces them.
  PrintOptions Print;

 private:
  struct Word;
  static const Word kWords[];

  void Dispatch(const ViewerCommand& c, CommandOrigin origin);
  void Exit();
  void Refresh(const ViewerCommand& c);
  void LoadReport(const ViewerCommand& c);
  void NewViewer(const ViewerCommand& c, CommandOrigin origin);
  void PrintSetup();
  void Zoom(const ViewerCommand& c);
  void Scroll(const ViewerCommand& c);
  void Find(const ViewerCommand& c);
  void Wait(const ViewerCommand& c);
  void PromptExit();
  // `group` from 0 in the order of the button words: REFRESHBUTTON,
  // DIRBUTTONS, SIZEBUTTONS, FINDBUTTONS, PRINTBUTTON, PRINTSETUPBUTTON,
  // MAILBUTTON, OPENBUTTON, SAVEBUTTON, EXPORTBUTTON.
  void ButtonWord(int group, const ViewerCommand& c);
  void BarWord(ViewerBar bar, const ViewerCommand& c);
  void ResizeWindow(const ViewerCommand& c);
  void MoveWindow(const ViewerCommand& c);
  bool Ending() const;

  ViewerCommandTarget& target_;
  ViewerCommandServices s_;
  LaunchGate gate_;
  int depth_ = 0;
  bool ending_ = false;
};

}  // namespace kex
