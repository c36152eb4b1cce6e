/*
 * Loads a report into another session through a second loader, built on copies of this one's
 * settings, options and bar heights. The result names the work copy and folders that load used,
 * for the caller to give up through Discard.
 */
#include "common/StartupOptions.h"
#include "common/ViewerSettings.h"
#include "document/ReportLoader.h"
#include "document/WorkFileUse.h"
#include "platform/Desktop.h"

namespace kex {

ReportLoader::AsideLoad ReportLoader::LoadAside(ReportSession& other, LoaderUi& ui, const std::string& file) const {
  // The load may change what it is given: the window's own stay as they are.
  ViewerSettings settings = settings_;
  StartupOptions options = options_;
  options.NoHistory = 1;
  options.KeepReportFile = 1;
  BarHeights bars = bars_;
  RecordingBusyPointer busy;
  ReportLoader aside(other, ui, folders_, settings, options, bars, downloader_, conversions_, busy);
  aside.CurrentReportFile = file;
  aside.ReportAddress = file;
  aside.ReportReopened = 1;
  aside.KeepsFileRead = false;
  aside.RefreshDownloads = 0;
  aside.MaxCopyBytes = MaxCopyBytes;
  aside.MaxCopyLines = MaxCopyLines;
  aside.Hour = Hour, aside.Minute = Minute, aside.Second = Second;
  AsideLoad load;
  load.Outcome = aside.Form_activate();
  if (load.Outcome == ActivationOutcome::Loaded) load.WorkCopy = aside.CurrentReportFile;
  // Taken whatever the outcome, so that Discard can also reach the folders of a load that did not
  // end in Loaded.
  load.Folders = std::move(aside.shownFolders_);
  return load;
}

void ReportLoader::AsideLoad::Discard() const {
  DiscardReportCopies(WorkCopy);
  for (const std::string& folder : Folders) DiscardWorkFolder(folder);
}

}  // namespace kex
