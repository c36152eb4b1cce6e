#pragma once
// The control's print driver: a local report file prepared (conversion
// table, includes, variables, settings, line store, pages) and printed with
// the options of the dialog, the expert-mode fields or the defaults.
#include <cstdint>
#include <string>
#include <vector>

#include "control/PrintJob.h"
#include "document/ReportCopy.h"

namespace kex {

class Downloader;
struct ControlProcess;
struct RemotePrinter;

// Language entries of the driver.
constexpr int kTextLineTooLongTitle = 42;
constexpr int kTextIncludeUnreadable = 98;
constexpr int kTextPrinterNotFound = 133;
constexpr int kTextPrinterNotFoundTitle = 122;
constexpr int kTextLineTooLong = 145;

// Whether `text` is a print string of the print dialog ("#EXPERTMODE|...",
// any case, blanks before it).
bool IsExpertModeString(const std::string& text);

// Where the files that a report's include lines name are found for the
// control.
struct IncludeNames {
  // Relative names not found from the current folder are looked for here.
  std::string ReportFolder;
  // Web addresses are fetched into the cache folder; null: not fetched.
  Downloader* Net = nullptr;
  std::string CacheFolder;
  // A report from the web or out of a pack: it may not pull in files of
  // this machine, only names without a folder beside it, or web addresses.
  bool Confined = false;
  // The web folder a confined report came from; its relative names are
  // fetched from there.
  std::string WebBase;
};

// The rules of the document layer's include pass for a work copy named
// from `workBase`, with the control's names and error line.
ReportCopyRules ControlCopyRules(ControlProcess& process, const IncludeNames& names, const std::string& workBase);

// Notes, for the host, each include of `report` that gave the error line
// in its place.
void NoteUnreadIncludes(ControlProcess& process, const std::string& report, const ReportWorkCopy& copy);

// The file of the character table a report's CONVERSION line names, for
// the report in `reportFolder`; "" with `error` set when it cannot be had.
// A web table is fetched into a work file of the call.
std::string ControlConversionTable(ControlProcess& process, const std::string& name, const std::string& reportFolder,
                                   std::string& error);

// Prints `report`; the job stays in the process state.
PrintStatus PrintReportFile(ControlProcess& process, const std::string& report);

// Queues `report` for a printer at another site: a copy whose first line
// names the remote printer, packed with its pictures and sounds into the
// work folder's E-Queue as stamp.data, and stamp.Printjob beside it.
// The files of the job are added to `queued` when given.
bool QueueControlPrintJob(ControlProcess& process, const RemotePrinter& printer, const std::string& report,
                          const std::string& baseFolder, std::string& error,
                          std::vector<std::string>* queued = nullptr);

// What a print asks a printer at another site for: the whole report, one
// section, or the pages of a page list.
struct RemoteChoice {
  bool Whole = true;
  std::string Section;
  std::string Pages;
};

// Queues `choice` of the job's report for `printer`: one job for the whole
// report or the section, or one for each run of the page list, so that no
// page between the runs goes; pages past the report's end are left out.
// All the jobs of the print are queued or none. NothingPrinted when the
// choice names no page of the report, Failed when a job cannot be made;
// `error` says why.
PrintStatus QueueRemoteChoice(ControlProcess& process, PrintJob& job, const RemotePrinter& printer,
                              const RemoteChoice& choice, std::string& error);

// The folder relative picture and sound names of the report being printed
// resolve against: the report's own, or the cache for a web report.
std::string PrintedReportBaseFolder(ControlProcess& process);

}  // namespace kex
