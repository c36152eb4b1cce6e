#pragma once
// Loading a report: the one routine through which the viewer loads or
// reloads, turning a path or web address into a shown report. Each stage
// works on copies until the report has passed every check, so a refused
// report leaves the one shown before, and its marks, as they were.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/Includes.h"
#include "document/ReportSession.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBoxes.h"

namespace kex {

class BusyPointer;
class Downloader;
struct DownloadState;
struct Folders;
struct StartupOptions;
struct BarHeights;
struct ViewerSettings;
struct TextInputProfile;

// The report's own settings, as the settings block gives them.
struct ReportSettings {
  std::string MailTo;
  double LeftMargin = 0;   // LM, stored negated: the page origin
  double TopMargin = 0;    // TM, stored negated
  std::string ReportTitle;
  int32_t Copies = 1;
  std::string PrintTechnique = "AUTOMATIC";
  int16_t PrintZoom = 100;
  std::string PrinterName;
  int ReportOrientation = 1;
  std::string SaveAllowed = "Y", SendAllowed = "Y", PrintAllowed = "Y", ExportAllowed = "Y";
  int32_t PaperCode = 0;
  double WidthScale = 100;  // DES, per cent
  std::string ReportViewerOptions;
  double FrozenRows = 0;     // FIXEDHOR
  double FrozenColumns = 0;  // FIXEDVER
  std::string DecimalPoint;
  bool DeleteAfter = false;
};

// What a data merge needs to know of the load that asks for it.
struct MergeRequest {
  std::string ReportAddress;  // relative template names are looked for beside it
  bool Refresh = true;        // fetch a web template again although a copy is cached
};

// What a plain-text conversion measured of its text font: the width of a
// run of 50 "=" on the page picture, and a value that is not 0 for a
// converted text. Both 0 for every other report.
struct TextFit {
  double TextFitWidth = 0;
  double TextFitExcess = 0;
};

// Plain-text conversion, data merges and character tables. The converters
// are a later addition; until they exist these refuse with a message.
class ConversionServices {
 public:
  virtual ~ConversionServices() = default;
  // Each returns false when it cannot produce `target`, with `error` set,
  // or with `error` empty when it has told the user itself.
  virtual bool MergeRecordsIntoTemplate(const std::string& data, const std::string& target,
                                        const MergeRequest& request, std::string& templateFile,
                                        std::string& error);
  virtual bool MergeVariablesIntoTemplate(const std::string& data, const std::string& target,
                                          const MergeRequest& request, std::string& templateFile,
                                          std::string& error);
  virtual bool ConvertTextToReport(const std::string& input, const std::string& target,
                                   const TextInputProfile& profile, TextFit& fit, std::string& error);
  // Rewrites `report` in place through the table `table`, which the
  // report names `written`.
  virtual bool ApplyConversionTable(const std::string& report, const std::string& table, const std::string& written,
                                    std::string& error);
};

// What loading tells the window, beyond the page loops.
class LoaderUi : public ReportUi {
 public:
  virtual void ReleaseFreezeButtons() {}
  virtual void ApplyViewerOptions() {}
  // Zoom box: the nine steps, showing `zoomFactor`.
  virtual void ShowZoom(double zoomFactor) {}
  virtual void SetPdfButtonVisible(bool visible) {}
  virtual void Repaint() {}
  virtual void SetAddressText(const std::string& address) {}
  virtual void SetEditMenu(const std::string& reportAddress, const std::string& templateFile) {}
  virtual void SetTemplateSaveEnabled(bool enabled) {}
  // The template bar of a data file naming several templates: the titles in
  // order and the text the combo shows; hidden when a report has none.
  virtual void ShowTemplateBar(const std::vector<std::string>& titles, const std::string& shown) {}
  virtual void HideTemplateBar() {}
  virtual void ShowStartPanel(bool visible) {}
  virtual void SetStatusText(const std::string& text) {}
  virtual void SetCaption(const std::string& caption) {}
  virtual void SetAutoSaveAllowed(bool allowed) {}
  virtual void SetReloadButtonsVisible(bool visible) {}
  virtual void SetFreezeButtons(bool rows, bool columns) {}
  // The page picture: its size in surface units and that it is shown.
  virtual void SizePagePicture(double width, double height) {}
  // Page 1 as the load draws it first, before the pages are counted: the
  // surface to draw it on, `width` x `height` in surface units at 100 per
  // cent; none when nothing shows it. FirstLookDrawn: it is drawn.
  virtual Surface* FirstLookSurface(double width, double height) { return nullptr; }
  virtual void FirstLookDrawn() {}
  virtual void EnableReportButtons() {}
  virtual ProgressSink* Progress() { return nullptr; }
  // A download runs (or, once `running` is false, has ended): the window
  // shows how far it got and keeps answering; false asks to stop it.
  virtual bool ShowDownload(const DownloadState& state) { return true; }
  // What a load has to tell of the report (a value its page left out):
  // shown in `boxes` at once unless the window holds it until the first
  // page stands.
  virtual void LoadNotice(MessageBoxes& boxes, const std::string& text, const std::string& title) {
    boxes.Show(text, title, BoxIcon::Exclamation, BoxButtons::Ok);
  }
};

// The folder relative names in a report at `reportAddress` resolve against:
// the folder of a local address (the current folder when it has none),
// without a "/" at its end unless it is "/"; the web folder of a web
// address, with its "/".
std::string ReportBaseFolder(const std::string& reportAddress);

enum class ActivationOutcome {
  Guarded,    // a dialog had just closed: nothing reloaded
  Repainted,  // a repaint was asked for, nothing loaded
  Loaded,
  NoReport,   // nothing to show: the start panel
  Refused,    // the report was refused with a message; what was shown stays
};

class ReportLoader {
 public:
  ReportLoader(ReportSession& session, LoaderUi& ui, const Folders& folders,
               ViewerSettings& settings, StartupOptions& options, BarHeights& bars,
               Downloader& downloader, ConversionServices& conversions, BusyPointer& busy);

  // The load protocol: whoever wants a load sets CurrentReportFile (a
  // reload: ReportAddress), ActivateGuard 0, and calls it.
  ActivationOutcome Form_activate();

  // Where the relative picture and sound names of the report shown are
  // found, on screen, on paper and in packs alike: the folder its pack was
  // unpacked into, else ReportBaseFolder of its address.
  std::string ResourceFolder() const;
  // The same as a local folder ending in "/": for a report from the web the
  // download cache, where what was fetched for it lies (a relative name is
  // never fetched).
  std::string PictureFolder() const;

  // The files the report shown was made from: its copy, the file or
  // address it was opened from, its template (unless left out), its
  // includes. No output of it may take the place of one of them.
  SourceFiles ReportSources(bool withTemplate = true) const;

  // Loads the report file `file` into `other` as this loader loads for the
  // window, apart from the report shown and quietly: `ui` hears what a
  // load tells, boxes go to `other`'s, no viewer command runs, no address
  // enters the history, nothing is deleted or converted again. Gives the
  // outcome and the work copy `other` shows, which the caller discards
  // (DiscardReportCopies) once done with it.
  struct AsideLoad {
    ActivationOutcome Outcome = ActivationOutcome::Refused;
    std::string WorkCopy;
    std::vector<std::string> Folders;  // a pack's, taken out
    // The work files of the load: its copies and folders.
    void Discard() const;
  };
  AsideLoad LoadAside(ReportSession& other, LoaderUi& ui, const std::string& file) const;

  // The user's file the report shown was read from, as it was before it
  // was read; none for a report from the web. A save over it goes only
  // while it is still that file: other programs rewrite reports.
  struct FileRead {
    std::string Path;
    FileIdentity Identity;
  };
  std::optional<FileRead> LoadedFile;
  // Whether a load keeps LoadedFile: a load aside, never saved over, does not.
  bool KeepsFileRead = true;
  // The file a save to `path` must find there: the one read, when `path`
  // names it (under that name or, as a link does, under another).
  std::optional<FileIdentity> FileReadAt(const std::string& path) const;
  // Why a save may not replace `path` any more, in plain words naming it:
  // it is the file read and another program changed it, put another file
  // in its place or removed it since. "" when it may.
  std::string ChangedSinceRead(const std::string& path) const;
  // A save put `placed` at `path`: when that is the file read, the report
  // shown is now read from it.
  void SavedOver(const std::string& path, const FileIdentity& placed);

  // State of the protocol.
  std::string CurrentReportFile = ".kex";  // ".kex" alone: no report
  std::string ReportAddress;
  std::string CurrentTemplateFile;
  int ActivateGuard = 0;
  int SearchRequested = 0;
  int RefreshDownloads = 1;
  int LoadedFromPack = 0;
  // The folder a pack shown was unpacked into, its pictures and sounds
  // beside its report; empty for a report not from a pack.
  std::string PackFolder;
  int ReportReopened = 0;
  int InteractiveLoad = 0;
  bool PdfConverterFound = false;
  std::string MailAsPdf = "N";
  bool ReportShown = false;
  // Of the report shown when it was converted from plain text, else zeros.
  TextFit ConvertedTextFit;

  ReportSettings Report;
  // EXECUTE= lines of the last load, in order, as handed to the window.
  std::vector<std::string> ExecutedCommands;
  // The time of day the next work files are named from; tests fix it.
  int Hour = -1, Minute = -1, Second = -1;
  // The most the includes of a report may add to its copy, and the most
  // lines the copy may hold; tests make them small.
  int64_t MaxCopyBytes = kMaxExpandedCopyBytes;
  int64_t MaxCopyLines = kMaxReportLines;

 private:
  struct Candidate;
  ActivationOutcome LoadCurrentReportFile();
  bool ResolveAddress(Candidate& c);
  bool DispatchByKind(Candidate& c);
  bool FileTests(Candidate& c);
  bool ExpandIncludes(Candidate& c);
  bool CheckStructure(Candidate& c);
  void ApplyConversionLine(Candidate& c);
  void CopySettingsBlock(Candidate& c);
  void LoadReportVariables(Candidate& c);
  void ApplyReportSettings(Candidate& c);
  void SizePagePicture();
  bool WriteStoreAndShowFirstPage(Candidate& c);
  void Refuse(int message, const std::string& detail = "");
  // A conversion that failed: its error under `message`, or nothing more
  // when it has told the user itself.
  void RefuseConversion(int message, const std::string& error);
  // The start panel unless a report is shown; with a message, box 138 and
  // `cause`, which names the file.
  void ShowNoReport(bool withMessage, const std::string& cause = "");
  // How a refusal names the report: the address it was opened by.
  std::string ShownName() const;
  // The address bar and the caption name the report being read, however
  // long the read or its download takes; a refused one gives them back.
  void ShowAddressBeingRead();
  std::string WorkName(const std::string& extension);
  // Hour, Minute and Second, or the time of day when they are not fixed.
  void WorkTime(int& hour, int& minute, int& second) const;
  std::string Setting(const std::string& file, const char* key);

  // The expanded copy of the report shown, whose work files a load replacing
  // it deletes.
  std::string shownCopy_;
  // The work file the last merge or conversion wrote.
  std::string mergeFile_;
  // The files the includes of the report shown were read from.
  std::vector<std::string> includedFiles_;
  // Every other file the load of the report shown read (tables).
  SourceFiles read_;

  ReportSession& s_;
  LoaderUi& ui_;
  const Folders& folders_;
  ViewerSettings& settings_;
  StartupOptions& options_;
  BarHeights& bars_;
  Downloader& downloader_;
  ConversionServices& conversions_;
  BusyPointer& busy_;
  // What a refused load returns to: the file, address and template of the
  // report shown.
  std::string shownFile_ = ".kex";
  std::string shownAddress_;
  std::string shownTemplate_;
  std::string shownPackFolder_;
  // The folders the report shown was taken out of a pack into, which a
  // load replacing it deletes.
  std::vector<std::string> shownFolders_;
};

}  // namespace kex
