#pragma once
// What every Kex in one process shares: the folders, the page limit, the
// language texts, the print settings, the last print arguments and options,
// the printer object and the print job with its line store. The library
// keeps one for its hosts (Shared); a test builds a fresh one.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/Folders.h"
#include "common/LanguageTable.h"
#include "control/ControlPrinter.h"
#include "control/PrintSettings.h"
#include "platform/net/Downloader.h"

namespace kex {

class Clock;
class MessageBoxes;
class QtSurface;
class PrintSetupDialog;
struct PrintJob;

enum class BoxIcon;

// A box the library could not show that asks a question: in a host without
// a display the call that needed its answer ends with the box's text as its
// error. A box that only informs becomes a note instead (ControlProcess::Note).
class BoxNotShown : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fields of the expert-mode string of the running call.
struct ExpertFields {
  std::string ExpertModeText;
  std::string ExpertPrinter;
  std::string ExpertPageRange;
  // The copies field: none when it is empty, so the report's own COPIES
  // count; its leading number; NaN when it begins with none.
  std::optional<double> ExpertCopies;
  std::string ExpertCopiesText;  // as given
  double ExpertCollate = 0;
  double ExpertEvenPages = 0;
  double ExpertOddPages = 0;
  std::string ExpertSection;
  std::string ExpertZoom;
};

// The print options the driver works from; kept from one job to the next.
struct ControlPrintOptions {
  std::string PrinterName;
  double Copies = 1;
  int Collate = 0;
  int EvenPages = 1;
  int OddPages = 1;
  int PrintAllPages = 1;
  std::string PageRange;
  std::string PrintSection;
  std::string PrintZoom = "100";
  std::string PrintMarks = "1";  // "1": annotations are printed
  int FitPage = 0;
  int PrintConfirmed = 0;
  int PrintOutcome = 0;  // 0 printed or queued, 6 cancelled
};

// What PrintReport keeps for the print driver and the print interpreter.
struct PrintRequest {
  char TrimFlag = 'Y';
  int16_t ShowNonPrinting = 0;
  int16_t RefreshDownloads = 0;
  int16_t PromptForPrinter = 0;
  int16_t AllowReportPrograms = 0;
  std::string CurrentReportFile;
  std::string ReportAddress;
  std::string PictureBaseFolder;
  // The report came from the web or out of a pack: the files it names
  // itself are confined to its own folder.
  bool Confined = false;
  // The report printed was merged or converted from the file named: its
  // line numbers are not that file's.
  bool Derived = false;
  ExpertFields Expert;
  // The files the call reads: the report named, what it was unpacked or
  // converted from, its template, its includes. No PDF file replaces one.
  SourceFiles Sources;
  // What the call made in the work folder; nothing of it stays after the call.
  std::vector<std::string> MadeFiles;
  std::vector<std::string> MadeFolders;
};

// What one call makes in the work folder goes when it ends, however it ends.
class CallWorkFiles {
 public:
  explicit CallWorkFiles(PrintRequest& request);
  ~CallWorkFiles();
  CallWorkFiles(const CallWorkFiles&) = delete;
  CallWorkFiles& operator=(const CallWorkFiles&) = delete;

 private:
  PrintRequest& request_;
};

// Notes kept for one call; a report that repeats a bad value on every line
// says so this many times at most.
constexpr size_t kMaxNotes = 100;

struct ControlProcess {
 private:
  // First, so the services below can refer to them.
  std::unique_ptr<PrinterDirectory> ownCatalog_;
  std::unique_ptr<MessageBoxes> ownBoxes_;
  std::unique_ptr<Clock> ownClock_;

 public:
  // Services left null get the library's own: the printers CUPS offers,
  // Qt message boxes when a widget application shows windows (else none: a
  // box that informs becomes a note, one that asks ends the call with its
  // text, see BoxNotShown), the system clock.
  explicit ControlProcess(PrinterDirectory* catalog = nullptr, MessageBoxes* boxes = nullptr,
                          Clock* clock = nullptr);
  ~ControlProcess();
  ControlProcess(const ControlProcess&) = delete;
  ControlProcess& operator=(const ControlProcess&) = delete;

  // The library's own, for the hosts' Kex objects. Makes a Qt application
  // (offscreen when there is no display) when the host has none.
  static ControlProcess& Shared();

  // False in a host without a display (or on Qt's offscreen platform): no
  // box or dialog can be shown, a call that needs one fails with its text.
  const bool CanShowWindows;
  // Shows a message where a box can be shown; the caller ends its call with
  // the same text either way.
  void Tell(const std::string& text, const std::string& title, BoxIcon icon);

  // What informing boxes said in the running call where none could be
  // shown: the call goes on, and its host reads them in LastError. A note
  // made while a report line is read names the report and the line. Each
  // note once; past kMaxNotes only counted, but while EveryNoteKept is set:
  // the notes of what the pages cut name a line each, and every one is told.
  void Note(const std::string& text);
  void ClearNotes();
  std::vector<std::string> Notes;
  int NotesLeftOut = 0;  // beyond kMaxNotes
  bool EveryNoteKept = false;
  std::string NoteReport;
  const std::string* NoteLine = nullptr;
  // The report as the program that started this one shows it, when that
  // program hands over a work copy of it: notes and failures name this.
  std::string ShownReportName;

  Folders Dirs;
  std::string FolderError;  // why the work folder could not be made; "" when it was
  LanguageTable Language;
  // That the texts are the English ones for want of the language asked
  // for, said once: in the notes of the first call after the texts loaded.
  std::string LanguageNote;
  ControlPrintSettings PrintSettings;
  PrintRequest Request;
  ControlPrintOptions Options;

  MessageBoxes& Boxes;
  Clock& Time;
  Downloader Net;
  ControlPrinter Printer;
  // The print dialog PrintReport shows; null: the library's own.
  PrintSetupDialog* Dialog = nullptr;

  // The measuring box: a hidden picture at screen resolution.
  QtSurface& MeasuringBox();
  // The job of the last PrintReport: its line store stays open until the
  // next one.
  PrintJob& Job();

 private:
  std::unique_ptr<QtSurface> measuringBox_;
  std::unique_ptr<PrintJob> job_;
  std::unordered_set<std::string> noted_;  // the notes kept
};

// The folder of the library's own file (the program folder of the control).
std::string ControlProgramFolder();

// The control's work folder: TEMP, else TMP, with "/Kex" added (cut at a
// ";"); else the viewer's DefaultWorkFolder.
std::string ControlWorkFolder();

// A fresh folder of the work folder's Temp for one call's conversions: two
// calls converting files of the same name never share one. It goes with the
// call's work files. "" with `error` set when it cannot be made.
std::string MakeCallFolder(ControlProcess& p, std::string& error);

// The instance start: folders, page limit, work folders, language texts.
// The message of a language file that cannot be read; "" when all is well.
std::string InitializeControlProcess(ControlProcess& process);

}  // namespace kex
