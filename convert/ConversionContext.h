#pragma once
// What the converters work with: the folders, the downloader, the message
// boxes and texts, the clock, the window's part, and the state they keep
// between calls (the data file last merged, the template bar's list, the
// measurements of the last text conversion). One object per viewer or
// control; a test builds a fresh one.
#include <functional>
#include <string>
#include <vector>

#include "document/ReportLoader.h"
#include "interp/InterpreterContext.h"

namespace kex {

class Clock;
class Downloader;
class MessageBoxes;
class Surface;
struct Folders;
struct LanguageTable;

// The viewer lists several templates on its template bar and adds the
// default printer to merged named-value reports; the control library does
// neither.
enum class ConversionHost { Viewer, Control };

// The templates a data file names, as the template bar lists them.
constexpr int kMaxTemplateBarEntries = 101;

struct TemplateBarList {
  std::vector<std::string> Titles;         // the entries, each a REPORT_TITLE ("" when none)
  std::vector<std::string> TemplatePaths;  // the resolved template of each entry
  std::string ShownText;                   // the first title, or its path when it has none
};

// The window's part in the conversions. Every call has a do-nothing default.
class ConversionUi {
 public:
  virtual ~ConversionUi() = default;
  // Shows the template bar at once (as ZULCMDTEMPLATEBAR=1 does) with its
  // combo listing `list`; a pick there goes to
  // ReportConverter::MergeWithListedTemplate.
  virtual void ShowTemplateBar(const TemplateBarList& list) {}
  // Hides it (as ZULCMDTEMPLATEBAR=0 does).
  virtual void HideTemplateBar() {}
  // Enables "Save template" and "Save template as..." of the save button.
  virtual void SetTemplateSaveEnabled(bool enabled) {}
};

struct ConversionState {
  std::string CurrentDataFile;  // the section-data file last merged (viewer)
  std::string ChosenTemplate;   // the first template of the bar's list
  // An entry the user picked on the template bar: the next listing of the
  // same data file chooses it instead of the first (-1: none).
  int PickedTemplate = -1;
  TemplateBarList TemplateBar;
  std::string DefaultKtpVersion = "2";  // KTPVER of KEX.INI, read when a template has none
  std::string KdnPrinter;               // KDN_PRINTER of KEX.INI
  // Of the last text conversion: the width of 50 "=" in the text font on
  // the page picture, and a value that is not 0 for a converted text.
  double TextFitWidth = 0;
  double TextFitExcess = 0;
};

struct ConversionContext {
  ConversionContext(const Folders& folders, Downloader& downloader, MessageBoxes& boxes,
                    const LanguageTable& language, char& showInterpreterErrors, Clock& clock,
                    ConversionUi& ui, ConversionHost host = ConversionHost::Viewer)
      : Dirs(folders), Net(downloader), Boxes(boxes), Language(language),
        ShowInterpreterErrors(showInterpreterErrors), Time(clock), Ui(ui), Host(host) {}

  const Folders& Dirs;
  Downloader& Net;
  MessageBoxes& Boxes;
  const LanguageTable& Language;
  char& ShowInterpreterErrors;  // the report error boxes' switch
  Clock& Time;
  ConversionUi& Ui;
  ConversionHost Host;
  // Surfaces text conversion measures its font on: the page picture and
  // the default printer; either may be missing (no printer installed).
  Surface* PagePicture = nullptr;
  Surface* Printer = nullptr;

  ConversionState State;
  // Where a table that cannot be loaded is told; null: the report error box.
  std::function<void(const std::string&)> TellTableFault;

  ReportErrorBoxes ErrorBoxes() { return {Boxes, Language, ShowInterpreterErrors}; }
};

}  // namespace kex
