/*
 * Runs viewer commands: a text with a known prefix is looked up in one table, whose entry acts on
 * the window through the target, and any other text goes to the launch gate. Commands can nest,
 * because a wait lets events run and one word runs a further command; a depth count and the ending
 * state stop them. Reloading and opening go through SettleChangedAnnotations and give up when it
 * returns false. Printing keeps its options between runs, while the file and page range of a
 * single run live in a copy.
 */
#include "viewer/commands/ViewerCommandInterpreter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "common/Fields.h"
#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "common/Numbers.h"
#include "common/Paths.h"
#include "common/StartupOptions.h"
#include "common/TextFile.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/MessageBoxes.h"
#include "viewer/commands/CommandTexts.h"

namespace kex {
namespace {

// A pass of WAIT lets events run, then rests this long: the wait does not
// spin the processor while nothing happens.
constexpr auto kWaitPassPause = std::chrono::milliseconds(10);

// Zoom compares with these exactly. They are whole numbers, which a double holds without rounding.
constexpr std::array<double, 9> kZoomPerCent{25, 50, 75, 100, 120, 150, 180, 200, 300};

// Falls from 86399 to 0 at midnight, so WaitSeconds tests for a different value and not for a
// larger one.
int SecondOfDay(Clock& clock) {
  LocalDateTime t = clock.Now();
  return t.hour * 3600 + t.minute * 60 + t.second;
}

// The search text and its two flags. A quoted text ends at the next quote
// and may hold commas; the flags then follow the closing quote.
FindRequest ParseFindArgument(const std::string& argument) {
  std::string a = TrimBlanks(argument);
  std::string text, flags;
  if (!a.empty() && a[0] == '"') {
    size_t close = a.find('"', 1);
    // The text starts at index 1, so its length is close - 1: for "ab" in quotes the closing quote
    // is at 3 and the length is 2. Without a closing quote the whole remainder is the text and
    // both flags stay off.
    text = a.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos) flags = a.substr(close + 1);
  } else {
    text = a.substr(0, a.find(','));
    // The whole argument serves as flags here, so field 1 is the text itself. After a closing
    // quote the remainder starts with a comma and field 1 is empty. Either way match case is field
    // 2 and from start is field 3: total,1,0 searches for "total" with match case on.
    flags = a;
  }
  FindRequest r;
  r.Text = text;
  r.MatchCase = NthField(flags, 2, ",") == "1";
  r.FromStart = NthField(flags, 3, ",") == "1";
  return r;
}

}  // namespace

// Counts changes of the clock's second, not elapsed time. A wait of 1 begun late in a second can
// end almost at once, and several seconds spent inside one event pass count as a single change.
void WaitSeconds(double count, Clock& clock, EventPump& events, const std::function<bool()>& stop) {
  int64_t target = 0;
  // The limit is applied before the conversion, since a double too large for int64_t has no
  // defined result. 2.1 becomes 3; a count that is zero, negative or not a number leaves the
  // target at 0.
  if (count >= kMaxWaitSeconds) target = static_cast<int64_t>(kMaxWaitSeconds);
  else if (count > 0) target = static_cast<int64_t>(std::ceil(count));
  int64_t counter = 0;
  int last = SecondOfDay(clock);
  while (true) {
    events.ProcessPendingEvents();
    // Asked straight after the events, because one of them may have ended the program.
    if (stop && stop()) return;
    int now = SecondOfDay(clock);
    if (now != last) {
      last = now;
      ++counter;
    }
    // Tested after the events have run, so a target of 0 still gives them one pass.
    if (counter >= target) return;
    std::this_thread::sleep_for(kWaitPassPause);
  }
}

bool SettleChangedAnnotations(ViewerCommandTarget& target, const StartupOptions& options,
                              MessageBoxes& boxes, const LanguageTable& l) {
  if (target.SaveAllowed() != "Y") {
    // Nothing is written into such a report; its marks go only when the
    // user says they may.
    return !target.AnnotationsChanged() ||
           boxes.Show(l(commandtext::kMarksNotKeptQuestion), l(commandtext::kMessageTitle), BoxIcon::Exclamation,
                      BoxButtons::OkCancel, BoxAnswer::Cancel) == BoxAnswer::Ok;
  }
  // Taken once, so that the destination and the folder passed to the write come from the same
  // address.
  const std::string address = target.ReportAddress();
  auto write = [&] { return target.WriteAnnotatedReport(address, FolderPart(address), true); };
  // A write that returns has settled the marks: saved, or given up by the
  // user when they could not be; asking again would only trap them.
  if (options.AutoSave == 1 && target.AnnotationsChanged()) return write();
  if (!target.AnnotationsChanged()) return true;
  switch (boxes.Show(l(commandtext::kSaveMarksQuestion), l(commandtext::kMessageTitle),
                     BoxIcon::Question, BoxButtons::YesNoCancel)) {
    case BoxAnswer::Yes: return write();
    // Nothing is written and the marks are still in place on return; Refresh clears them itself
    // afterwards.
    case BoxAnswer::No: return true;
    // Cancel, or any answer other than Yes and No, makes the caller stop.
    default: return false;
  }
}

// The words in the order they are tested; each text is distinct, so the
// order decides nothing.
struct ViewerCommandInterpreter::Word {
  // Bits, so that KZ (3) passes the test in Dispatch for K (1) as well as for Z (2).
  enum Forms { K = 1, Z = 2, KZ = 3 };
  const char* Name;
  Forms Prefixes;
  void (*Run)(ViewerCommandInterpreter&, const ViewerCommand&, CommandOrigin);
};

using I = ViewerCommandInterpreter;
using C = const ViewerCommand&;
using O = CommandOrigin;

// Each entry is a lambda without captures, which converts to the plain function pointer Run. Being
// written in the initialiser of a static member, the lambdas may use the interpreter's private
// members. A new word needs its prefixes chosen here, or Dispatch passes it over.
const ViewerCommandInterpreter::Word ViewerCommandInterpreter::kWords[] = {
    {"PRINT", Word::K, [](I& i, C, O) {
       i.target_.SetShowNonPrinting(1);
       i.target_.DrawCurrentPage();
     }},
    {"NOPRINT", Word::K, [](I& i, C, O) {
       i.target_.SetShowNonPrinting(0);
       i.target_.DrawCurrentPage();
     }},
    {"NEWVIEWER", Word::K, [](I& i, C c, O o) { i.NewViewer(c, o); }},
    {"PRINTSETUP", Word::KZ, [](I& i, C, O) { i.PrintSetup(); }},
    {"REFRESH", Word::KZ, [](I& i, C c, O) { i.Refresh(c); }},
    {"MOVEWITHHAND", Word::K, [](I& i, C c, O) {
       OnOff v = ReadOnOff(c);
       // Any argument but 0 or 1, such as MOVEWITHHAND=2, leaves the option as it was.
       if (v != OnOff::Neither) i.s_.Options.HandPanEnabled = v == OnOff::On ? 1 : 0;
     }},
    {"REFRESHBUTTON", Word::KZ, [](I& i, C c, O) { i.ButtonWord(0, c); }},
    {"DIRBUTTONS", Word::KZ, [](I& i, C c, O) { i.ButtonWord(1, c); }},
    {"SIZEBUTTONS", Word::K, [](I& i, C c, O) { i.ButtonWord(2, c); }},
    {"FINDBUTTONS", Word::K, [](I& i, C c, O) { i.ButtonWord(3, c); }},
    {"PRINTBUTTON", Word::K, [](I& i, C c, O) { i.ButtonWord(4, c); }},
    {"PRINTSETUPBUTTON", Word::K, [](I& i, C c, O) { i.ButtonWord(5, c); }},
    {"MAILBUTTON", Word::K, [](I& i, C c, O) { i.ButtonWord(6, c); }},
    {"OPENBUTTON", Word::K, [](I& i, C c, O) { i.ButtonWord(7, c); }},
    {"SAVEBUTTON", Word::K, [](I& i, C c, O) { i.ButtonWord(8, c); }},
    {"EXPORTBUTTON", Word::K, [](I& i, C c, O) { i.ButtonWord(9, c); }},
    {"STATUSBAR", Word::K, [](I& i, C c, O) { i.BarWord(ViewerBar::StatusBar, c); }},
    {"SCROLLBARS", Word::K, [](I& i, C c, O) { i.BarWord(ViewerBar::ScrollBars, c); }},
    {"TOOLBAR", Word::K, [](I& i, C c, O) { i.BarWord(ViewerBar::Toolbars, c); }},
    {"ADDRESSBAR", Word::K, [](I& i, C c, O) { i.BarWord(ViewerBar::AddressBar, c); }},
    {"SECTIONBAR", Word::KZ, [](I& i, C c, O) { i.BarWord(ViewerBar::SectionBar, c); }},
    {"TEMPLATEBAR", Word::KZ, [](I& i, C c, O) { i.BarWord(ViewerBar::TemplateBar, c); }},
    {"MINIMIZE", Word::K, [](I& i, C, O) { i.target_.SetWindowState(kWindowMinimised); }},
    {"MAXIMIZE", Word::K, [](I& i, C, O) { i.target_.SetWindowState(kWindowMaximised); }},
    {"RESIZEWINDOW", Word::K, [](I& i, C c, O) { i.ResizeWindow(c); }},
    {"MOVEWINDOW", Word::K, [](I& i, C c, O) { i.MoveWindow(c); }},
    {"FIRSTPAGE", Word::KZ, [](I& i, C, O) { i.target_.GoToFirstPage(); }},
    {"PREVIOUSPAGE", Word::KZ, [](I& i, C, O) { i.target_.GoToPreviousPage(); }},
    {"NEXTPAGE", Word::KZ, [](I& i, C, O) { i.target_.GoToNextPage(); }},
    {"LASTPAGE", Word::KZ, [](I& i, C, O) { i.target_.GoToLastPage(); }},
    {"GOTOPAGE", Word::KZ, [](I& i, C c, O) { i.target_.GoToPageNumber(ToWhole32(c.Number())); }},
    {"GOTOSECTION", Word::K, [](I& i, C c, O) { i.target_.GoToSection(TrimBlanks(c.Rest)); }},
    {"EXECUTEANDEXIT", Word::K, [](I& i, C c, O o) {
       // Takes Rest and not Argument, so the inner command keeps its own "=":
       // EXECUTEANDEXIT=KEXCMDGOTOPAGE=3 goes to page 3 and then exits. The origin is handed on,
       // so an inner launch is judged by where the outer command came from.
       i.RunViewerCommand(c.Rest, o);
       i.Exit();
     }},
    {"EXITVIEWER", Word::KZ, [](I& i, C, O) { i.Exit(); }},
    {"PROMPTEXITVIEWER", Word::K, [](I& i, C, O) { i.PromptExit(); }},
    {"LOADREPORT", Word::KZ, [](I& i, C c, O) { i.LoadReport(c); }},
    {"SENDBYMAIL", Word::K, [](I& i, C c, O) { i.target_.SendReportByMail(c.Rest); }},
    {"WAIT", Word::K, [](I& i, C c, O) { i.Wait(c); }},
    {"ZOOMIN", Word::K, [](I& i, C, O) { i.target_.Lupas(1); }},
    {"ZOOMOUT", Word::K, [](I& i, C, O) { i.target_.Lupas(2); }},
    {"ZOOM", Word::K, [](I& i, C c, O) { i.Zoom(c); }},
    {"SCROLL", Word::K, [](I& i, C c, O) { i.Scroll(c); }},
    {"SCROLLBOTTOM", Word::K, [](I& i, C, O) { i.target_.SetVScrollValue(i.target_.VScrollMax()); }},
    {"SEARCHDIALOG", Word::K, [](I& i, C, O) { i.target_.ShowFindDialog(); }},
    {"FINDDIALOG", Word::K, [](I& i, C, O) { i.target_.ShowFindDialog(); }},
    {"FIND", Word::K, [](I& i, C c, O) { i.Find(c); }},
    {"SEARCH", Word::K, [](I& i, C c, O) { i.Find(c); }},
};

// Holds references to the target and to everything in `services`, so these must outlive the
// interpreter.
ViewerCommandInterpreter::ViewerCommandInterpreter(ViewerCommandTarget& target,
                                                   ViewerCommandServices services)
    : target_(target), s_(services), gate_(services.Boxes, services.Language) {}

// The program may be ended by a command run here or by the window's own exit routine, so both are
// asked.
bool ViewerCommandInterpreter::Ending() const { return ending_ || target_.ProgramEnding(); }

// Does nothing, and tells nobody, once the program is ending or 32 commands are already running
// inside one another.
void ViewerCommandInterpreter::RunViewerCommand(const std::string& text, CommandOrigin origin) {
  if (Ending() || depth_ >= kMaxCommandNesting) return;
  ++depth_;
  // Lowers the depth on every way out, an exception included; a missed decrement would use up the
  // nesting limit for good.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  // The prefix alone decides. A text with a prefix but an unknown word still goes to Dispatch and
  // is never launched.
  if (auto command = ParseViewerCommand(text)) Dispatch(*command, origin);
  else gate_.Launch(text, origin);
}

// An unknown word, or a known one under the wrong prefix, is ignored without a message.
// ZULCMDZOOM=100 finds ZOOM, but that entry has only K, and 1 & 2 is 0.
void ViewerCommandInterpreter::Dispatch(const ViewerCommand& c, CommandOrigin origin) {
  const int form = c.ViewerPrefix ? Word::Z : Word::K;
  for (const Word& w : kWords) {
    if ((w.Prefixes & form) && c.Word == w.Name) {
      w.Run(*this, c, origin);
      return;
    }
  }
}

void ViewerCommandInterpreter::Exit() {
  // When the user chooses to stay, the flag remains false and later commands still run.
  if (target_.ExitViewer()) ending_ = true;
}

void ViewerCommandInterpreter::PromptExit() {
  BoxAnswer a = s_.Boxes.Show(s_.Language(commandtext::kExitQuestion), target_.WindowCaption(),
                              BoxIcon::Question, BoxButtons::YesNo);
  if (a == BoxAnswer::Yes) Exit();
}

void ViewerCommandInterpreter::Refresh(const ViewerCommand& c) {
  auto settle = [&] {
    return SettleChangedAnnotations(target_, s_.Options, s_.Boxes, s_.Language);
  };
  // A reload with no window to show it in ends the program instead; the
  // viewer's own reload settles the marks first and also drops the frozen
  // rows and columns.
  if (!c.ViewerPrefix && !target_.WindowVisible()) {
    Exit();
    return;
  }
  if (!settle()) return;
  // Comes after settling, which may need the marks in order to write them.
  target_.ClearAnnotations();
  if (c.ViewerPrefix) {
    // Under the viewer's prefix the marks are already settled and cleared when a hidden window
    // leads to the exit.
    if (!target_.WindowVisible()) {
      Exit();
      return;
    }
    target_.ClearFrozenPanes();
  }
  target_.ReloadReport();
}

// Passes Rest, so a web address keeps the "=" signs of its query. An empty one makes the target
// ask for a file.
void ViewerCommandInterpreter::LoadReport(const ViewerCommand& c) {
  if (!SettleChangedAnnotations(target_, s_.Options, s_.Boxes, s_.Language)) return;
  target_.OpenReport(c.Rest);
}

void ViewerCommandInterpreter::NewViewer(const ViewerCommand& c, CommandOrigin origin) {
  std::string folder = s_.Paths.ProgramFolder;
  // "/opt/kex" and "/opt/kex/" lead to the same path. An empty folder gets no slash, which would
  // turn the bare program name into a path at the root.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  gate_.StartOwnProgram(folder + kViewerProgramName, SplitCommandLine(c.Rest), origin);
}

void ViewerCommandInterpreter::PrintSetup() {
  const LanguageTable& l = s_.Language;
  if (target_.CurrentReportFile() == kNoReportMarker) return;
  // Only "Y" permits, as for the print buttons.
  if (Upper(target_.PrintAllowed()) != "Y") {
    s_.Boxes.Show(l(commandtext::kPrintForbidden), l(commandtext::kBoxTitle), BoxIcon::Information,
                  BoxButtons::Ok);
    return;
  }
  // Cleared before the dialog, so what is read afterwards was set by this dialog: one closed
  // without printing leaves PrintConfirmed at 0.
  Print.PrintSection.clear();
  Print.PrintConfirmed = 0;
  Print.PrintToFile.clear();
  target_.ShowPrintDialog(Print);
  target_.RefreshWindow();
  if (Print.PrintConfirmed != 1) return;
  Print.PrintConfirmed = 0;
  // A PDF file chosen serves this print only, not the next quick print.
  const std::string pdf = Print.PrintToFile;
  Print.PrintToFile.clear();

  const std::string base = target_.PictureFolder();
  const std::string file = FileWithShownMarks(target_, target_.CurrentReportFile());
  // No file to print ends the command here without a further message.
  if (file.empty()) return;
  // The PDF name and a filled-in page range go into this copy, so Print does not carry them into
  // the next print.
  PrintOptions options = Print;
  options.PrintToFile = pdf;
  if (options.PageRange.empty()) options.PageRange = WholeDocumentRange(target_.PageCount());
  std::string bad;
  auto arguments = ExpertModeArguments(file, options, base, &bad);
  if (!arguments) {
    // No arguments are built when a field holds a separator; the message shows what was reported
    // in `bad`.
    s_.Boxes.Show(l(commandtext::kPrintFieldHasSeparator) + "\n" + bad, l(commandtext::kBoxTitle),
                  BoxIcon::Exclamation, BoxButtons::Ok);
    return;
  }
  // A PDF file is written while the window waits, so it can say where.
  if (!pdf.empty()) target_.PrintIntoPdf(*arguments, file, pdf);
  else StartPrintProgram(*arguments, file, s_.Paths.ProgramFolder, s_.Boxes, l, target_.ReportAddress());
}

// ZOOM=150 sets the factor to 1.5, and Lupas(0) then applies it. Other values, such as 110 or an
// argument without a number (read as 0), change nothing and bring up the refusal.
void ViewerCommandInterpreter::Zoom(const ViewerCommand& c) {
  double perCent = c.Number();
  for (double step : kZoomPerCent) {
    if (perCent == step) {
      target_.SetZoomFactor(perCent / 100);
      target_.Lupas(0);
      return;
    }
  }
  s_.Boxes.Show(s_.Language(commandtext::kZoomRefused), "", BoxIcon::Critical, BoxButtons::Ok);
}

// Places the page first, then works out the matching bar position. With bars of 360 in total and a
// zoom of 1.5, SCROLL=1000 gives a top of 361 - 1500 = -1139. If the picture is 16000 high, the
// window 9800 and the bar's maximum 100, the step is (16000 - 8000) / 100 = 80, and the bar goes
// to 1499 / 80, about 18.7 before it is made whole.
void ViewerCommandInterpreter::Scroll(const ViewerCommand& c) {
  const BarHeights& b = s_.Bars;
  double bars = static_cast<double>(b.MainToolbarHeight) + b.AddressBarHeight +
                b.SectionBarHeight + b.TemplateBarHeight + b.AnnotationBarHeight;
  double top = bars + 1 - c.Number() * target_.ZoomFactor();
  target_.SetPageTop(top);
  int32_t max = target_.VScrollMax();
  // The step is kept as the text of a single-precision number and read back.
  float step = static_cast<float>(target_.PagePictureHeight() -
                                  (target_.WindowHeight() - kScrollWindowAllowance)) /
               static_cast<float>(max);
  // A maximum of 0 makes the division infinite or not a number; the step then becomes 0 and the
  // bar goes to 0.
  double s = std::isfinite(step) ? NumberFromText(NumberWithDigits(static_cast<double>(step), 7)) : 0;
  // Set before the value, because moving the bar moves the page by this step.
  target_.SetVScrollStep(s);
  // A position beyond the page stops at the ends of the bar.
  int32_t value = 0;
  if (s != 0 && max > 0) {
    double v = (top - bars) / -s;
    value = v <= 0 ? 0 : v >= max ? max : ToWhole32(v);
  }
  target_.SetVScrollValue(value);
}

void ViewerCommandInterpreter::Find(const ViewerCommand& c) {
  // Rest lets the search text hold "=": FIND=a=b,1 looks for "a=b" with match case.
  target_.Find(ParseFindArgument(c.Rest));
}

void ViewerCommandInterpreter::Wait(const ViewerCommand& c) {
  // Shows the page as it stands before the wait begins.
  target_.RepaintPage();
  WaitSeconds(c.Number(), s_.Time, s_.Events, [this] { return Ending(); });
}

}  // namespace kex
