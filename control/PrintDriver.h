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
struct RemotePrintRequest;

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

// Why a copy holding a line too long is refused, told in a box where one
// can be shown: the line and the file it stands in (`shown` for the
// report, with no line number when it was `derived` from another file).
std::string LongLineRefusal(ControlProcess& process, const ReportWorkCopy& copy, const std::string& shown,
                            bool derived);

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

// Queues what `request` prints of the job's report for `printer`
// (QueueRemotePrint), all of its jobs or none. NothingPrinted when it names
// no page of the report, Failed when a job cannot be made; `error` says why.
PrintStatus QueueRemoteChoice(ControlProcess& process, PrintJob& job, const RemotePrinter& printer,
                              const RemotePrintRequest& request, std::string& error);

// The folder relative picture and sound names of the report being printed
// resolve against: the report's own, or the cache for a web report.
std::string PrintedReportBaseFolder(ControlProcess& process);

}  // namespace kex
